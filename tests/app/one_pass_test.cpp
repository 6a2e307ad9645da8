// The one-pass jobs and the INI engine against the reference they replace
// (the per-pair loops and the INI calls over the numbered store): on many
// generated files, the same outcome, the same counts, the same answers and
// the same bytes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "app/convert.h"
#include "ini/ini.h"
#include "ini/ini_text.h"
#include "tests/support/ini_reference.h"
#include "profile/profile.h"
#include "host/memory_host.h"
#include "tests/support/app_support.h"

namespace inicrypt {
namespace {

// The files live in an in-memory machine: the per-pair loops open them
// thousands of times, and the profile service forces each write to disk.
class OnePassTest : public ::testing::Test {
 protected:
  Text File(std::string_view name) const { return ConcatTexts("/tmp/", name); }
  void WriteFileBytes(const Text& path, std::string_view bytes) {
    ASSERT_TRUE(machine_.WriteWholeFile(path, bytes).ok()) << path;
  }
  std::string ReadFileBytes(const Text& path) {
    std::optional<std::string> bytes = machine_.ReadWholeFile(path);
    EXPECT_TRUE(bytes.has_value()) << path;
    return bytes.value_or("");
  }

 private:
  MemoryHost machine_;
  ScopedHost in_use_{machine_};
};

constexpr std::string_view kPassword = "73580647";

// Pieces the generated lines are made of: letter-case variants, blanks,
// quotes, "=" and brackets in odd places, two-byte names (D5 5C has the
// trail byte 0x5C, B0 A1 is a plain GBK character, 81 5D takes "]" as its
// trail byte) and lone lead bytes.
const std::vector<std::string> kNames = {
    "a", "A", "b", "B", " a ", "a b", "\xD5\x5C", "\xB0\xA1", "\xB0\xA1 ", "k\x81", "\x81",
    "[x", "x]", ";c", "", "  ", "\t", "A\xD5\x5C", "a\xD5\x5C", "\xA1\xA1" "a", "="};
const std::vector<std::string> kValues = {
    "1", "", " two words ", "\"q\"", "'q'", "\"", "x]", "=", "a=b", "\x81", "\xD5\x5C", " ",
    "[v]", "\xB0\xA1", "v\r", "\"a'"};
const std::vector<std::string> kHeaders = {
    "[a]", "[A]", "[ a ]", " [b]", "[b", "[[a]]", "[a]x", "[]", "[ ]", "[a=b]", "[\xD5\x5C]",
    "[\xB0\xA1]", "[\x81]", "[B]", "\t[a]", "[a] ;c", "[\xA1\xA1" "b]"};
const std::vector<std::string> kEnds = {"\r\n", "\r\n", "\r\n", "\n", "\r", "\x81\n", "\r\r\n"};

class Generator {
 public:
  explicit Generator(uint32_t seed) : random_(seed) {}

  template <class T>
  const T& Pick(const std::vector<T>& from) {
    return from[std::uniform_int_distribution<size_t>(0, from.size() - 1)(random_)];
  }
  int Below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }

  // A plain INI text of a few sections and pairs, with whatever a hand-made
  // file may hold.
  std::string Source() {
    std::string text;
    if (Below(10) == 0) text += "\xEF\xBB\xBF";
    const int lines = 1 + Below(30);
    for (int i = 0; i < lines; ++i) {
      switch (Below(10)) {
        case 0:
        case 1:
          text += Pick(kHeaders);
          break;
        case 2:
          text += ";" + Pick(kNames) + "=" + Pick(kValues);  // a comment to the profile service
          break;
        case 3:
          text += Pick(kNames);  // no "="
          break;
        case 4:
          text += Below(2) == 0 ? "" : "  ";
          break;
        default:
          text += Pick(kNames) + (Below(3) == 0 ? " = " : "=") + Pick(kValues);
          break;
      }
      if (i + 1 < lines || Below(3) != 0) text += Pick(kEnds);  // the last line may lack its end
    }
    if (Below(25) == 0) text.insert(static_cast<size_t>(Below(static_cast<int>(text.size()) + 1)),
                                    Below(2) == 0 ? std::string(1, '\0') : std::string("\x1A"));
    return text;
  }

 private:
  std::mt19937 random_;
};

std::string Shown(std::string_view bytes) {
  std::string shown;
  for (unsigned char b : bytes) {
    if (b >= 0x20 && b < 0x7F && b != '\\') {
      shown += static_cast<char>(b);
    } else {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", b);
      shown += hex;
    }
  }
  return shown;
}

constexpr int kRounds = 1500;

TEST_F(OnePassTest, EncryptGivesTheBytesOfThePairLoop) {
  int done = 0;
  for (int round = 0; round < kRounds; ++round) {
    Generator generate(static_cast<uint32_t>(round));
    const std::string source = generate.Source();
    SCOPED_TRACE(::testing::Message() << "round " << round << ": " << Shown(source));
    WriteFileBytes(File("source.ini"), source);
    WriteFileBytes(File("by_pairs.ini"), "old");
    WriteFileBytes(File("one_pass.ini"), "old");
    const ConvertResult by_pairs =
        reference::EncryptConfigByPairs(File("source.ini"), File("by_pairs.ini"), kPassword);
    const ConvertResult one_pass =
        EncryptConfig(File("source.ini"), File("one_pass.ini"), kPassword);
    ASSERT_EQ(one_pass.outcome, by_pairs.outcome);
    ASSERT_EQ(one_pass.sections, by_pairs.sections);
    ASSERT_EQ(one_pass.pairs, by_pairs.pairs);
    ASSERT_EQ(Shown(ReadFileBytes(File("one_pass.ini"))),
              Shown(ReadFileBytes(File("by_pairs.ini"))));
    if (by_pairs.outcome == ConvertOutcome::kDone) ++done;
  }
  EXPECT_GT(done, kRounds / 4);
}

// Names from one generated file, values from another (or the same), set
// into a third that already holds pairs of its own.
TEST_F(OnePassTest, DecryptGivesTheBytesOfThePairLoop) {
  int done = 0;
  for (int round = 0; round < kRounds; ++round) {
    Generator generate(static_cast<uint32_t>(100000 + round));
    const std::string names = generate.Source();
    const bool same = generate.Below(2) == 0;
    const std::string values = same ? names : generate.Source();
    const std::string old_output = generate.Below(4) == 0 ? std::string() : generate.Source();
    SCOPED_TRACE(::testing::Message() << "round " << round << ": names " << Shown(names)
                                      << " values " << Shown(values) << " output "
                                      << Shown(old_output));
    testing::WriteEnciphered(File("names.ini"), kPassword, names);
    testing::WriteEnciphered(File("values.ini"), kPassword, values);
    WriteFileBytes(File("by_pairs.ini"), old_output);
    WriteFileBytes(File("one_pass.ini"), old_output);
    const Text values_file = File(same ? "names.ini" : "values.ini");
    const ConvertResult by_pairs = reference::DecryptConfigByPairs(
        File("names.ini"), values_file, kPassword, File("by_pairs.ini"));
    const ConvertResult one_pass =
        DecryptConfig(File("names.ini"), values_file, kPassword, File("one_pass.ini"));
    ASSERT_EQ(one_pass.outcome, by_pairs.outcome);
    ASSERT_EQ(one_pass.sections, by_pairs.sections);
    ASSERT_EQ(one_pass.pairs, by_pairs.pairs);
    ASSERT_EQ(Shown(ReadFileBytes(File("one_pass.ini"))),
              Shown(ReadFileBytes(File("by_pairs.ini"))));
    if (by_pairs.outcome == ConvertOutcome::kDone && by_pairs.pairs > 0) ++done;
  }
  EXPECT_GT(done, kRounds / 4);
}

// The in-memory profile texts against the file-based service, pair by pair:
// every read and every write of a generated series on a generated file.
// An output the profile service keeps in UTF-16 comes out as the pair loop
// leaves it.
TEST_F(OnePassTest, DecryptIntoAUtf16OutputGivesTheBytesOfThePairLoop) {
  testing::WriteEnciphered(File("names.ini"), kPassword, "[s]\r\nk=v\r\n[t]\r\nx=1\r\n");
  const std::string old_output("\xFF\xFE[\0s\0]\0\r\0\n\0k\0=\0o\0\r\0\n\0", 20);
  WriteFileBytes(File("by_pairs.ini"), old_output);
  WriteFileBytes(File("one_pass.ini"), old_output);
  const ConvertResult by_pairs = DecryptConfigByPairs(File("names.ini"), File("names.ini"),
                                                      kPassword, File("by_pairs.ini"));
  const ConvertResult one_pass =
      DecryptConfig(File("names.ini"), File("names.ini"), kPassword, File("one_pass.ini"));
  ASSERT_EQ(one_pass.outcome, ConvertOutcome::kDone);
  ASSERT_EQ(by_pairs.outcome, ConvertOutcome::kDone);
  EXPECT_EQ(Shown(ReadFileBytes(File("one_pass.ini"))), Shown(ReadFileBytes(File("by_pairs.ini"))));
  EXPECT_TRUE(ReadFileBytes(File("one_pass.ini")).starts_with("\xFF\xFE"));
}

TEST_F(OnePassTest, ProfileTextReadsAndWritesAsTheService) {
  const Text path = File("profile.ini");
  for (int round = 0; round < kRounds; ++round) {
    Generator generate(static_cast<uint32_t>(200000 + round));
    const std::string start = generate.Source();
    SCOPED_TRACE(::testing::Message() << "round " << round << ": " << Shown(start));
    WriteFileBytes(path, start);
    // The read-only form, on the file as it starts.
    ProfileReader reader(start);
    for (int step = 0; step < 8; ++step) {
      const std::string section = generate.Pick(kNames);
      const std::string key = generate.Pick(kNames);
      Text from_file;
      Text in_memory;
      const Lookup file_lookup = ProfileGetString(path, section, key, &from_file);
      ASSERT_EQ(reader.Get(section, key, &in_memory).found(), file_lookup.found()) << step;
      ASSERT_EQ(Shown(in_memory), Shown(from_file)) << step;
    }
    ProfileText text(start);
    for (int step = 0; step < 12; ++step) {
      const std::string section = generate.Pick(kNames);
      const std::string key = generate.Pick(kNames);
      if (generate.Below(2) == 0) {
        Text from_file;
        Text in_memory;
        const Lookup file_lookup = ProfileGetString(path, section, key, &from_file);
        const Lookup memory_lookup = text.Get(section, key, &in_memory);
        ASSERT_EQ(memory_lookup.found(), file_lookup.found()) << step;
        ASSERT_EQ(Shown(in_memory), Shown(from_file)) << step;
      } else {
        const std::string value = generate.Pick(kValues);
        const Status file_write = ProfileWriteString(path, section, key, value);
        const Status memory_write = text.Set(section, key, value);
        ASSERT_EQ(memory_write.ok(), file_write.ok()) << step;
        ASSERT_EQ(Shown(text.Bytes()), Shown(ReadFileBytes(path))) << step;
        ASSERT_EQ(text.size(), text.Bytes().size());
      }
    }
  }
  // A replaced last line that had no line end gains one, as in the file.
  WriteFileBytes(path, "[s]\r\nk=1");
  ProfileText text(std::string("[s]\r\nk=1"));
  ASSERT_TRUE(ProfileWriteString(path, "s", "k", "2").ok());
  ASSERT_TRUE(text.Set("s", "k", "2").ok());
  EXPECT_EQ(ReadFileBytes(path), "[s]\r\nk=2\r\n");
  EXPECT_EQ(text.Bytes(), ReadFileBytes(path));
  EXPECT_EQ(text.size(), text.Bytes().size());
}

// The engine's answers against the reference's on a file holding the same
// text: every section, the keys of listed and generated names, values.
TEST_F(OnePassTest, IniTextReadsAsTheReference) {
  const Text path = File("read.ini");
  for (int round = 0; round < kRounds; ++round) {
    Generator generate(static_cast<uint32_t>(500000 + round));
    std::string text = generate.Source();
    if (round % 3 == 0) text += "\r\n" + generate.Source() + "\r\n" + generate.Source();
    SCOPED_TRACE(::testing::Message() << "round " << round << ": " << Shown(text));
    WriteFileBytes(path, text);
    const ini::IniText index{std::string(text)};
    TextList sections;
    ASSERT_TRUE(reference::ListSections(path, {}, &sections).ok());
    ASSERT_EQ(index.ListSections(), sections);
    std::vector<std::string> names(sections.begin(), sections.end());
    names.push_back(generate.Pick(kNames));
    for (const std::string& section : names) {
      TextList keys;
      TextList memory_keys;
      ASSERT_EQ(index.ListKeys(section, &memory_keys).found(),
                reference::ListKeys(path, {}, section, &keys).found());
      ASSERT_EQ(memory_keys, keys) << Shown(section);
      for (const std::string& key : {std::string(generate.Pick(kNames)), keys.Count() > 0 ? keys.At(1) : ""}) {
        Text value;
        Text memory_value;
        ASSERT_EQ(index.ReadValue(section, key, &memory_value).found(),
                  reference::ReadValue(path, {}, section, key, &value).found());
        ASSERT_EQ(Shown(memory_value), Shown(value)) << Shown(section) << " " << Shown(key);
      }
    }
  }
}

// A series of values set in a whole text in memory against WriteValue on a
// file holding it: generated texts with every oddity (none, for the text
// built from nothing), generated pairs.
TEST_F(OnePassTest, IniTextWritesAsTheReference) {
  const Text path = File("set.ini");
  for (int round = 0; round < kRounds; ++round) {
    Generator generate(static_cast<uint32_t>(400000 + round));
    std::string start = generate.Below(4) == 0 ? std::string() : generate.Source();
    // Long sections too, which the engine indexes rather than walks.
    if (round % 3 == 0) start += generate.Source() + "\r\n" + generate.Source();
    SCOPED_TRACE(::testing::Message() << "round " << round << ": " << Shown(start));
    WriteFileBytes(path, start);
    ini::IniText text{std::string(start)};
    for (int step = 0; step < 20; ++step) {
      const std::string section = generate.Pick(kNames);
      const std::string key = generate.Pick(kNames);
      const std::string value = generate.Pick(kValues);
      const Status file_write = reference::WriteValue(path, {}, section, key, value);
      const Status memory_write = text.Set(section, key, value);
      ASSERT_EQ(memory_write.ok(), file_write.ok()) << step;
      ASSERT_EQ(Shown(text.Bytes()), Shown(ReadFileBytes(path)))
          << step << ": " << Shown(section) << " " << Shown(key) << " " << Shown(value);
      ASSERT_EQ(text.size(), text.Bytes().size());
      // What was set reads back as the reference reads it.
      Text value_read;
      Text memory_read;
      ASSERT_EQ(text.ReadValue(section, key, &memory_read).found(),
                reference::ReadValue(path, {}, section, key, &value_read).found());
      ASSERT_EQ(Shown(memory_read), Shown(value_read));
    }
  }
}

}  // namespace
}  // namespace inicrypt
