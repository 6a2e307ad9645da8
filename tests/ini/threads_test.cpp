// The library from several threads at once, as its headers promise: the
// calls over paths on one file, distinct documents on distinct threads, and
// the numbered store's table. tools/test.sh runs this program under
// ThreadSanitizer as well.
#include <gtest/gtest.h>

#include <inicrypt/inicrypt.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "ini/ini.h"
#include "store/file_store.h"
#include "store/lines.h"
#include "tests/support/support.h"

namespace inicrypt {
namespace {

constexpr std::string_view kPassword = "73580647";
constexpr int kThreads = 4;

std::string Key(int thread, int i) { return "k" + std::to_string(thread) + "_" + std::to_string(i); }

// Writers of one file lose no acknowledged write; readers meanwhile see a
// whole file, never a wrong answer. On Windows a file a reader holds open
// cannot be renamed over: a writer that waited in vain for the readers
// fails, and its write is not acknowledged; and a reader may be refused
// the file while it is being replaced. Elsewhere every write and every
// read goes through.
TEST(IniThreads, WritersOfOneFileLoseNothingAndReadersSeeWholeFiles) {
  testing::TempFolder folder;
  const Text path = folder.Path("shared.ini");
  constexpr int kWrites = 25;
  ASSERT_TRUE(ini::WriteValue(path, kPassword, "s0", Key(0, 0), "v").ok());
  std::atomic<int> wrong_reads = 0;
  std::atomic<int> refused_reads = 0;
  std::atomic<bool> writing = true;
  std::vector<std::vector<char>> acknowledged(kThreads, std::vector<char>(kWrites, 0));
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kWrites; ++i) {
        const std::string section = "s" + std::to_string(i % 3);
        const Status status = ini::WriteValue(path, kPassword, section, Key(t, i), "v");
        acknowledged[t][i] = status.ok() ? 1 : 0;
      }
    });
  }
  std::thread reader([&] {
    while (writing) {
      Text value;
      const Lookup read = ini::ReadValue(path, kPassword, "s0", Key(0, 0), &value);
      if (read.failed()) {
        ++refused_reads;
      } else if (!read.found() || value != "v") {
        ++wrong_reads;
      }
      std::this_thread::yield();
    }
  });
  for (std::thread& thread : threads) thread.join();
  writing = false;
  reader.join();
  EXPECT_EQ(wrong_reads, 0);
  int written = 0;
  for (int t = 0; t < kThreads; ++t) {
    for (int i = 0; i < kWrites; ++i) {
      if (!acknowledged[t][i]) continue;
      ++written;
      Text value;
      EXPECT_TRUE(ini::ReadValue(path, kPassword, "s" + std::to_string(i % 3), Key(t, i), &value)
                      .found())
          << Key(t, i);
    }
  }
#ifdef _WIN32
  EXPECT_GT(written, 0);
#else
  EXPECT_EQ(written, kThreads * kWrites);
  EXPECT_EQ(refused_reads, 0);
#endif
}

// Each thread its own document and file: opened, changed, saved, read back.
TEST(IniThreads, DistinctDocumentsOnDistinctThreads) {
  testing::TempFolder folder;
  std::atomic<int> failures = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      const std::string path = folder.Path("own" + std::to_string(t) + ".ini");
      for (int round = 0; round < 10; ++round) {
        IniDocument document;
        const IniOptions options{.missing_is_empty = true};
        Status s = IniDocument::Open(path, kPassword, &document, options);
        for (int i = 0; s.ok() && i < 20; ++i) s = document.Set("s", Key(t, i), std::to_string(round));
        if (s.ok()) s = document.Save();
        std::string value;
        if (!s.ok() || !ReadIniValue(path, kPassword, "s", Key(t, 19), &value).found() ||
            value != std::to_string(round)) {
          ++failures;
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures, 0);
}

// The numbered store: files opened, read and closed on several threads,
// each number used by the thread that opened it.
TEST(IniThreads, TheStoreTableServesSeveralThreads) {
  testing::TempFolder folder;
  std::atomic<int> failures = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      const std::string path = folder.Path("store" + std::to_string(t) + ".ini");
      for (int round = 0; round < 50; ++round) {
        const FileNumber file = OpenFile(path, OpenOrCreateReadWrite, ShareAll, kPassword);
        if (file == 0 || !Seek(file, 0) || !InsertLine(file, "line") || !Seek(file, 0) ||
            ReadLine(file) != "line") {
          ++failures;
        }
        CloseFile(file);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures, 0);
}

}  // namespace
}  // namespace inicrypt
