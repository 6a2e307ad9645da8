// What scripts rely on: dump, --json, --env, -q, "--", the line ends set
// writes, texts set refuses, and the encoding guard of encrypt.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "app/convert.h"
#include "cli_test_support.h"

namespace inicrypt::cli::testing {
namespace {

using ::testing::HasSubstr;
using namespace std::string_literals;

class CliScriptsTest : public ::testing::Test {
 protected:
  std::string P(std::string_view name) const { return folder_.Path(name); }
  void WriteEnciphered(std::string_view name, std::string_view plain) {
    folder_.Write(name, Encipher(plain, "pw"));
  }

  TempFolder folder_;
  Cli cli_;
};

// Every pair in file order; get reads the first header of a section and the
// first line of a key: the others are duplicates.
TEST_F(CliScriptsTest, DumpGivesEveryPairAndMarksDuplicates) {
  WriteEnciphered("c.ini",
                  "top=0\r\n[db]\r\nhost=a b\r\n;note\r\nport=1\r\nport=2\r\n[DB]\r\nuser=x\r\n"
                  "[\xCE\xD2]\r\n\xC3\xFB=it's \"q\"\\\r\n");  // [我] 名=...
  const Result lines = cli_.Run({"dump", P("c.ini")});
  EXPECT_EQ(lines.code, 0) << lines.err;
  EXPECT_EQ(lines.out,
            "db\thost\ta b\ndb\tport\t1\ndb\tport\t2\tduplicate\nDB\tuser\tx\tduplicate\n"
            "\xE6\x88\x91\t\xE5\x90\x8D\tit's \"q\"\\\n");
  const Result json = cli_.Run({"dump", "--json", P("c.ini")});
  EXPECT_EQ(json.out,
            "[\n"
            "  {\"section\": \"db\", \"key\": \"host\", \"value\": \"a b\", \"duplicate\": false},\n"
            "  {\"section\": \"db\", \"key\": \"port\", \"value\": \"1\", \"duplicate\": false},\n"
            "  {\"section\": \"db\", \"key\": \"port\", \"value\": \"2\", \"duplicate\": true},\n"
            "  {\"section\": \"DB\", \"key\": \"user\", \"value\": \"x\", \"duplicate\": true},\n"
            "  {\"section\": \"\xE6\x88\x91\", \"key\": \"\xE5\x90\x8D\", \"value\": "
            "\"it's \\\"q\\\"\\\\\", \"duplicate\": false}\n"
            "]\n");
  const Result env = cli_.Run({"dump", "--env", P("c.ini")});
  EXPECT_EQ(env.code, 0);
  EXPECT_EQ(env.out, "DB_HOST='a b'\nDB_PORT='1'\n");
  EXPECT_EQ(env.err, "inicrypt: dump: warning: 1 pair left out: [\xE6\x88\x91] \xE5\x90\x8D (no "
                     "shell variable name)\n");
  // A Chinese configuration: one line counts what is left out and names the
  // first three.
  std::string chinese = "[\xCE\xD2]\r\n";
  for (int i = 0; i < 90; ++i) chinese += "\xC3\xFB" + std::to_string(i) + "=v\r\n";  // 名
  WriteEnciphered("z.ini", chinese);
  const Result many = cli_.Run({"dump", "--env", P("z.ini")});
  EXPECT_EQ(many.code, 0);
  EXPECT_EQ(many.err,
            "inicrypt: dump: warning: 90 pairs left out: [\xE6\x88\x91] \xE5\x90\x8D" "0 (no shell "
            "variable name), [\xE6\x88\x91] \xE5\x90\x8D" "1 (no shell variable name), "
            "[\xE6\x88\x91] \xE5\x90\x8D" "2 (no shell variable name) and 87 more\n");
  const Result both = cli_.Run({"dump", "--env", "--json", P("c.ini")});
  EXPECT_EQ(both.code, 2);
}

TEST_F(CliScriptsTest, ListAndGetInJson) {
  WriteEnciphered("c.ini", "[a]\r\nk=v \"1\"\r\n[\xCE\xD2]\r\nx=\x01\r\n");
  EXPECT_EQ(cli_.Run({"list", "--json", P("c.ini")}).out, "[\"a\", \"\xE6\x88\x91\"]\n");
  EXPECT_EQ(cli_.Run({"list", "--json", P("c.ini"), "a"}).out, "[\"k\"]\n");
  EXPECT_EQ(cli_.Run({"get", "--json", P("c.ini"), "a", "k"}).out,
            "{\"section\": \"a\", \"key\": \"k\", \"value\": \"v \\\"1\\\"\"}\n");
  EXPECT_EQ(cli_.Run({"get", "--json", P("c.ini"), "\xE6\x88\x91", "x"}).out,
            "{\"section\": \"\xE6\x88\x91\", \"key\": \"x\", \"value\": \"\\u0001\"}\n");
}

// A value that starts with "-" follows "--"; -q silences notes only.
TEST_F(CliScriptsTest, DashValuesAndQuiet) {
  const Result unknown = cli_.Run({"set", P("c.ini"), "net", "offset", "-5"});
  EXPECT_EQ(unknown.code, 2);
  EXPECT_EQ(cli_.Run({"set", P("c.ini"), "--", "net", "offset", "-5"}).code, 0);
  EXPECT_EQ(cli_.Run({"get", P("c.ini"), "net", "offset"}).out, "-5\n");
  cli_.environment.clear();
  const Result noted = cli_.Run({"get", P("c.ini"), "net", "offset", "--default-password"});
  EXPECT_EQ(noted.code, 3);  // enciphered under pw, read under the default
  cli_.environment["INICRYPT_PASSWORD"] = "pw";
  folder_.Write("same.ini", Encipher("[s]\r\n", "pw"));
  cli_.environment["INICRYPT_NEW_PASSWORD"] = "pw";
  EXPECT_THAT(cli_.Run({"rekey", P("same.ini")}).err, HasSubstr("is unchanged"));
  EXPECT_EQ(cli_.Run({"rekey", "-q", P("same.ini")}).err, "");
  EXPECT_EQ(cli_.Run({"--quiet", "rekey", P("same.ini")}).err, "");
}

// set writes its line with the file's own line ends; a new file gets CR LF.
TEST_F(CliScriptsTest, SetKeepsTheLineEndsOfTheFile) {
  const struct {
    std::string before, after;
  } cases[] = {
      {"[s]\na=1\n[t]\nb=2\n", "[s]\na=1\nk=v\n[t]\nb=2\n"},
      {"[s]\r\na=1\r\n", "[s]\r\na=1\r\nk=v\r\n"},
      {"[t]\nb=2\n", "[t]\nb=2\n[s]\nk=v\n"},
      {"", "[s]\r\nk=v\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.before);
    std::filesystem::remove(folder_.path() / "c.ini");
    if (!c.before.empty()) WriteEnciphered("c.ini", c.before);
    const Result r = cli_.Run({"set", P("c.ini"), "s", "k", "v"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(Decipher(folder_.Read("c.ini"), "pw"), c.after);

    folder_.Write("p.ini", c.before);
    EXPECT_EQ(cli_.Run({"set", "--plain", P("p.ini"), "s", "k", "v"}).code, 0);
    EXPECT_EQ(folder_.Read("p.ini"), c.after);
  }
}

// A NUL byte or a mark at the start: set, edit and rekey leave the file
// alone; list and get warn.
TEST_F(CliScriptsTest, TextsThatAreNoCodePage936IniText) {
  const struct {
    std::string plain, what;
  } cases[] = {
      {"\xEF\xBB\xBF[s]\r\nk=v\r\n", "starts with a UTF-8 mark"},
      {"\xFF\xFE[\0s\0]\0\r\0\n\0"s, "starts with a UTF-16 mark"},
      {"[s]\r\nk=v\0w\r\n[t]\r\n"s, "holds a NUL byte"},
  };
  cli_.environment["INICRYPT_NEW_PASSWORD"] = "new";
  cli_.environment["VISUAL"] = "true";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteEnciphered("c.ini", c.plain);
    const std::string before = folder_.Read("c.ini");
    const std::string refusal = P("c.ini") + " " + c.what +
                                ": it is not code page 936 INI text, and the INI writer would "
                                "break it; nothing changed\n";
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"set", P("c.ini"), "s", "k", "x"},
          std::vector<std::string>{"edit", P("c.ini"), "--force"},
          std::vector<std::string>{"rekey", P("c.ini")}}) {
      const Result r = cli_.Run(args);
      EXPECT_EQ(r.code, 1) << args[0];
      EXPECT_THAT(r.err, ::testing::EndsWith("inicrypt: " + args[0] + ": " + refusal));
      EXPECT_EQ(folder_.Read("c.ini"), before);
    }
    const Result listed = cli_.Run({"list", P("c.ini")});
    EXPECT_THAT(listed.err, HasSubstr("warning: " + P("c.ini") + " " + c.what +
                                      ": it is not code page 936 INI text; names may be missed"));
  }
}

// encrypt takes plain input as code page 936 only when it cannot be UTF-8
// or UTF-16, or when told.
TEST_F(CliScriptsTest, EncryptAsksWhatAUtf8TextIs) {
  const std::string utf8 = "[s]\nname=\xE4\xB8\xAD\xE6\x96\x87\n";  // 中文
  folder_.Write("u.ini", utf8);
  const Result refused = cli_.Run({"encrypt", P("u.ini"), "-o", P("c.ini")});
  EXPECT_EQ(refused.code, 1);
  EXPECT_EQ(refused.err, "inicrypt: encrypt: " + P("u.ini") +
                             " looks like UTF-8 text: --encoding utf-8 converts it to code page "
                             "936, --encoding cp936 keeps its bytes as they stand\n");
  EXPECT_FALSE(folder_.Exists("c.ini"));

  EXPECT_EQ(cli_.Run({"encrypt", "--encoding", "cp936", P("u.ini"), "-o", P("c.ini")}).code, 0);
  EXPECT_EQ(folder_.Read("c.ini"), Encipher(utf8, "pw"));
  cli_.environment["INICRYPT_ENCODING"] = "utf-8";
  EXPECT_EQ(cli_.Run({"encrypt", P("u.ini"), "-o", P("c.ini")}).code, 0);
  EXPECT_EQ(folder_.Read("c.ini"), Encipher("[s]\nname=\xD6\xD0\xCE\xC4\n", "pw"));
  // A mark is left out of the converted text.
  folder_.Write("m.ini", "\xEF\xBB\xBF" + utf8);
  EXPECT_EQ(cli_.Run({"encrypt", P("m.ini"), "-o", P("c.ini")}).code, 0);
  EXPECT_EQ(folder_.Read("c.ini"), Encipher("[s]\nname=\xD6\xD0\xCE\xC4\n", "pw"));
  cli_.environment["INICRYPT_ENCODING"] = "latin1";
  EXPECT_EQ(cli_.Run({"encrypt", P("u.ini"), "-o", P("c.ini")}).code, 2);
  cli_.environment.erase("INICRYPT_ENCODING");

  // ASCII and code page 936 text pass as they are.
  folder_.Write("g.ini", "[s]\r\nname=\xD6\xD0\xCE\xC4\r\n");
  EXPECT_EQ(cli_.Run({"encrypt", P("g.ini"), "-o", P("c.ini")}).code, 0);
}

}  // namespace
}  // namespace inicrypt::cli::testing
