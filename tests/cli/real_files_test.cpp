// Round trips of awkward INI files as they come from real programs
// (tests/cli/data/real): encrypt and decrypt give back every byte, and set
// changes exactly one line, keeping the file's line ends.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "cli_test_support.h"

namespace inicrypt::cli::testing {
namespace {

using ::testing::HasSubstr;

std::string Fixture(const std::string& name) {
  std::ifstream in(std::string(INICRYPT_TEST_DATA) + "/real/" + name, std::ios::binary);
  EXPECT_TRUE(in) << name;
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end + 1 - start));
    start = end + 1;
  }
  return lines;
}

// The one line that after has in place of, or in addition to, before's;
// empty when they differ by more (or not at all).
std::string OneLineChanged(const std::string& before, const std::string& after) {
  const std::vector<std::string> a = Lines(before);
  const std::vector<std::string> b = Lines(after);
  size_t front = 0;
  while (front < a.size() && front < b.size() && a[front] == b[front]) ++front;
  size_t back = 0;
  while (back < a.size() - front && back < b.size() - front &&
         a[a.size() - 1 - back] == b[b.size() - 1 - back]) {
    ++back;
  }
  const size_t changed_a = a.size() - front - back;
  const size_t changed_b = b.size() - front - back;
  if (changed_b != 1 || changed_a > 1) return {};
  // A last line without its line end that gained one counts as the same line.
  if (changed_a == 1 && a[front].back() != '\n' && b[front].back() == '\n' &&
      front + 1 != b.size()) {
    return {};
  }
  return b[front];
}

struct RealFile {
  std::string name;
  std::vector<std::string> encoding;  // what encrypt and decrypt need ({} for none)
  std::string refusal;                // what encrypt says without it ("" for nothing)
  std::vector<std::string> set;       // SECTION KEY VALUE (typed, UTF-8)
  std::string line;                   // the line set writes, as stored (code page 936)
};

TEST(CliRealFilesTest, RoundTripsAreByteForByteAndSetChangesOneLine) {
  const RealFile files[] = {
      {"php.ini", {}, "", {"Date", "date.timezone", "UTC"}, "date.timezone =UTC\n"},
      {"php.ini", {}, "", {"mail function", "sendmail_path", "/usr/sbin/sendmail -t -i"},
       "sendmail_path=/usr/sbin/sendmail -t -i\n"},
      {"desktop.ini", {}, "", {"ViewState", "\xE5\xA4\x87\xE6\xB3\xA8", "\xE6\x96\xB0"},
       "\xB1\xB8\xD7\xA2=\xD0\xC2\r\n"},  // 备注=新
      {"game.ini", {}, "", {"\xE7\x8E\xA9\xE5\xAE\xB6", "\xE7\xAD\x89\xE7\xBA\xA7", "13"},
       "\xB5\xC8\xBC\xB6=13\r\n"},  // 等级=13: the last line, which had no line end
      {"tox.ini", {}, "", {"testenv:lint", "skip_install", "false"}, "skip_install =false\n"},
      {"gitconfig", {}, "", {"core", "bare", "true"}, "bare=true\n"},
      {"app.service", {}, "", {"Service", "Restart", "always"}, "Restart=always\n"},
      {"notepad3.ini", {"--encoding", "cp936"}, "starts with a UTF-8 mark", {}, ""},
      {"driver.inf", {"--encoding", "utf-16"}, "starts with a UTF-16 mark",
       {"Version", "Class", "Net"}, "Class=Net\r\n"},
      {"driver.inf", {"--encoding", "cp936"}, "starts with a UTF-16 mark", {}, ""},
  };
  TempFolder folder;
  Cli cli;
  const std::string plain = folder.Path("plain");
  const std::string enciphered = folder.Path("enciphered");
  for (const RealFile& f : files) {
    SCOPED_TRACE(f.name + (f.set.empty() ? "" : " " + f.set[1]));
    const std::string original = Fixture(f.name);
    folder.Write("plain", original);
    std::filesystem::remove(folder.path() / "enciphered");
    if (!f.refusal.empty()) {
      const Result refused = cli.Run({"encrypt", plain, "-o", enciphered});
      EXPECT_EQ(refused.code, 1);
      EXPECT_THAT(refused.err, HasSubstr(f.refusal));
      EXPECT_FALSE(folder.Exists("enciphered"));
    }
    std::vector<std::string> encrypt{"encrypt", plain, "-o", enciphered};
    encrypt.insert(encrypt.end(), f.encoding.begin(), f.encoding.end());
    const Result encrypted = cli.Run(encrypt);
    ASSERT_EQ(encrypted.code, 0) << encrypted.err;
    std::vector<std::string> decrypt{"decrypt", enciphered};
    decrypt.insert(decrypt.end(), f.encoding.begin(), f.encoding.end());
    const Result decrypted = cli.Run(decrypt);
    EXPECT_EQ(decrypted.code, 0) << decrypted.err;
    EXPECT_TRUE(decrypted.out == original) << "not byte for byte";

    const std::string before = Decipher(folder.Read("enciphered"), "pw");
    std::vector<std::string> set{"set", enciphered};
    if (f.set.empty()) {
      // A text that starts with a mark is no code page 936 INI text.
      set.insert(set.end(), {"s", "k", "v"});
      const Result refused = cli.Run(set);
      EXPECT_EQ(refused.code, 1);
      EXPECT_THAT(refused.err, HasSubstr(f.refusal + ": it is not code page 936 INI"));
      EXPECT_EQ(Decipher(folder.Read("enciphered"), "pw"), before);
      continue;
    }
    set.insert(set.end(), f.set.begin(), f.set.end());
    const Result changed = cli.Run(set);
    ASSERT_EQ(changed.code, 0) << changed.err;
    EXPECT_EQ(OneLineChanged(before, Decipher(folder.Read("enciphered"), "pw")), f.line);
    const Result got = cli.Run({"get", enciphered, f.set[0], f.set[1]});
    EXPECT_EQ(got.out, f.set[2] + "\n") << got.err;
  }
}

// decrypt --pairs still gives the window's layout of the same files.
TEST(CliRealFilesTest, PairsGiveTheWindowsLayout) {
  TempFolder folder;
  Cli cli;
  folder.Write("plain", Fixture("app.service"));
  ASSERT_EQ(cli.Run({"encrypt", folder.Path("plain"), "-o", folder.Path("c")}).code, 0);
  const Result pairs = cli.Run({"decrypt", "--pairs", folder.Path("c")});
  EXPECT_EQ(pairs.code, 0) << pairs.err;
  EXPECT_THAT(pairs.out, HasSubstr("[Service]\r\nType=simple\r\n"));
  EXPECT_THAT(pairs.out, ::testing::Not(HasSubstr("#")));
}

}  // namespace
}  // namespace inicrypt::cli::testing
