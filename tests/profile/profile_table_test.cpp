// One table of profile cases, reading and writing, run against our own
// service (profile.h) and, in the Windows build, against the system's own
// functions too (GetPrivateProfileStringA and WritePrivateProfileStringA,
// behind SystemProfileRead and SystemProfileWrite). Both
// must give each row's result, which is what Windows 10 gives. Wine is a
// second implementation, not the reference: where its functions give
// another result than Windows (above all, it rewrites the whole file from
// its parsed copy on every write, where Windows keeps every byte it does not
// change) the row names the difference, and under Wine that row is left out
// for the system's functions (the run prints it); our service runs every
// row everywhere.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdio>
#include <optional>
#include <string>

#ifdef _WIN32
#include <windows.h>
#undef DeleteFile
#endif

#include "profile/profile.h"
#include "profile/system_profile.h"
#include "tests/support/support.h"

namespace inicrypt {
namespace {

using testing::Bytes;
using testing::TempFolder;

struct Row {
  const char* name;
  std::optional<std::string> file;  // nullopt: no file
  Text section, key;
  std::optional<Text> write;  // a write row: the value written; else a read row
  std::string expected;       // read: the value, or "(none)"; write: the file afterwards
  const char* wine_differs = nullptr;  // why Wine's functions give another result
};

constexpr char kNone[] = "(none)";

const std::string kLong(10300, 'x');

const Row kRows[] = {
    // --- reading ---
    {"letter case", "[Main]\r\nName=1\r\n", "mAIN", "nAME", {}, "1"},
    {"two-byte names compare exactly", "[\x81\x61]\r\nk=1\r\n", "\x81\x41", "k", {}, kNone},
    {"two-byte names", "[\xB2\xE2]\r\n\xC3\xFB=\xD6\xB5\r\n", "\xB2\xE2", "\xC3\xFB", {}, "\xD6\xB5"},
    {"spaces and tabs in the file", " \t[ \ts \t] \r\n \tk \t= \tv \t\r\n", "s", "k", {}, "v"},
    {"vertical tabs in the file", "\v[\vs\v]\r\n\vk\v=\vv\v\r\n", "s", "k", {}, "v"},
    {"the caller's spaces", "[s]\r\nk=v\r\n", "  s ", " k  ", {}, "v"},
    {"the caller's tab stays", "[s]\r\nk=v\r\n", "s\t", "k", {}, kNone,
     "Wine removes the caller's tabs as well as spaces"},
    {"double quotes", "[s]\r\nk=\"v 1\"\r\n", "s", "k", {}, "v 1"},
    {"single quotes", "[s]\r\nk='v'\r\n", "s", "k", {}, "v"},
    {"a lone quote", "[s]\r\nk=\"v\r\n", "s", "k", {}, "\"v"},
    {"mismatched quotes", "[s]\r\nk='v\"\r\n", "s", "k", {}, "'v\""},
    {"a comment line", "[s]\r\n;k=1\r\nk=2\r\n", "s", "k", {}, "2"},
    {"a semicolon later in a line", "[s]\r\nk=v ;x\r\n", "s", "k", {}, "v ;x"},
    {"a header's trailing text", "[a] ;note\r\nk=1\r\n", "a", "k", {}, "1"},
    {"a header ends at the first ]", "[a]b]\r\nk=1\r\n", "a", "k", {}, "1",
     "Wine's section name runs to the last ]"},
    {"a [ line without ]", "[s]\r\n[t\r\nk=1\r\n", "t", "k", {}, "1",
     "Wine takes a [ line without ] for no header"},
    {"a line without =", "[s]\r\nk\r\nk=3\r\n", "s", "k", {}, "3",
     "Wine takes a line without = for a key"},
    {"lines before the first header", "k=1\r\n[s]\r\nj=2\r\n", "s", "k", {}, kNone},
    {"duplicate keys: the first", "[s]\r\nk=1\r\nk=2\r\n", "s", "k", {}, "1"},
    {"duplicate sections: the first", "[s]\r\nk=1\r\n[t]\r\n[S]\r\nj=3\r\n", "s", "j", {}, kNone},
    {"LF line ends", "[s]\nk=1\nj=2\n", "s", "j", {}, "2"},
    {"CR line ends", "[s]\rk=1\rj=2\r", "s", "j", {}, "2"},
    {"no line end at the end", "[s]\r\nk=1", "s", "k", {}, "1"},
    {"a missing file", std::nullopt, "s", "k", {}, kNone},
    {"a missing section", "[s]\r\nk=1\r\n", "t", "k", {}, kNone},
    {"a missing key", "[s]\r\nk=1\r\n", "s", "j", {}, kNone},
    {"a long value is cut", "[s]\r\nk=" + kLong + "\r\n", "s", "k", {}, kLong.substr(0, 10239)},
    {"a UTF-8 mark is no mark", "\xEF\xBB\xBF[s]\r\nk=1\r\n", "s", "k", {}, kNone,
     "Wine passes over a UTF-8 mark"},
    {"a UTF-16LE mark", Bytes("\xFF\xFE[\0\x4B\x6D]\0\r\0\n\0k\0=\0\x3C\x50\r\0\n\0"), "\xB2\xE2", "k",
     {}, "\xD6\xB5"},

    // --- writing ---
    {"a missing file is created", std::nullopt, "s", "k", "v", "[s]\r\nk=v\r\n"},
    {"an existing key's line only", "; top\r\n[s]\r\n  K = old  \r\nj=1\r\n", "s", "k", "new",
     "; top\r\n[s]\r\nK=new\r\nj=1\r\n"},
    {"a replaced last line gains CR LF", "[s]\r\nk=old", "s", "k", "new", "[s]\r\nk=new\r\n"},
    {"LF lines stay LF", "[s]\nk=old\nj=1\n", "s", "k", "new", "[s]\nk=new\nj=1\n",
     "Wine rewrites the whole file from its parsed copy, with CR LF"},
    {"a new key after the section's last line", "[a]\r\nx=1\r\n\r\n[b]\r\ny=2\r\n", "a", "z", "3",
     "[a]\r\nx=1\r\nz=3\r\n\r\n[b]\r\ny=2\r\n",
     "Wine rewrites the whole file from its parsed copy, without its blank lines"},
    {"a new section at the end", "[a]\r\nx=1", "b", "k", "v", "[a]\r\nx=1\r\n[b]\r\nk=v\r\n"},
    {"values as given", "[a]\r\n", "a", "k", " \"q\" ", "[a]\r\nk= \"q\" \r\n",
     "Wine removes the leading spaces of the value it writes"},
    {"the caller's spaces are removed", "", " s ", " k ", "v", "[s]\r\nk=v\r\n",
     "Wine removes only the leading spaces of the caller's names when it writes"},
    {"two-byte names and values", "[\xB2\xE2]\r\n\xC3\xFB=1\r\n", "\xB2\xE2", "\xC3\xFB", "\xD6\xB5",
     "[\xB2\xE2]\r\n\xC3\xFB=\xD6\xB5\r\n"},
    {"comments stay", "[s]\r\n;c\r\nk=1\r\n", "s", "k", "2", "[s]\r\n;c\r\nk=2\r\n"},
    {"a UTF-16LE file stays UTF-16LE", Bytes("\xFF\xFE[\0s\0]\0\r\0\n\0k\0=\0001\0\r\0\n\0"), "s", "k",
     "\xD6\xB5", Bytes("\xFF\xFE[\0s\0]\0\r\0\n\0k\0=\0\x3C\x50\r\0\n\0")},
};

#ifdef _WIN32
Status SystemWrite(const std::string& path, const Row& row) {
  return SystemProfileWrite(path, row.section, row.key, *row.write);
}
Lookup SystemRead(const std::string& path, const Row& row, Text* value) {
  return SystemProfileRead(path, row.section, row.key, value);
}
#else
Status SystemWrite(const std::string&, const Row&) { return Status::Error("no system service"); }
Lookup SystemRead(const std::string&, const Row&, Text*) { return Lookup::NotFound(); }
#endif

// One row against our own service, or the system's.
std::string RunRow(const Row& row, const std::string& path, bool system) {
  if (row.write) {
    Status status = system ? SystemWrite(path, row)
                           : ProfileWriteString(path, row.section, row.key, *row.write);
    EXPECT_TRUE(status.ok()) << status.message();
    return {};
  }
  Text value;
  const Lookup found = system ? SystemRead(path, row, &value)
                              : ProfileGetString(path, row.section, row.key, &value);
  return found.found() ? value : std::string(kNone);
}

bool UnderWine() {
#ifdef _WIN32
  HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
#else
  return false;
#endif
}

void RunTable(bool system) {
  for (const Row& row : kRows) {
    if (system && row.wine_differs != nullptr && UnderWine()) {
      std::printf("left out under Wine: %s (%s)\n", row.name, row.wine_differs);
      continue;
    }
    SCOPED_TRACE(row.name);
    TempFolder folder;
    if (row.file) folder.Write("t.ini", *row.file);
    const std::string path = folder.Path("t.ini");
    const std::string result = RunRow(row, path, system);
    EXPECT_EQ(row.write ? folder.Read("t.ini") : result, row.expected);
  }
}

TEST(ProfileTableTest, OurService) { RunTable(/*system=*/false); }

TEST(ProfileTableTest, TheSystemsFunctions) {
#ifdef _WIN32
  ASSERT_EQ(GetACP(), 936u) << "the system's functions read files in the ANSI code page";
  RunTable(/*system=*/true);
#else
  GTEST_SKIP() << "the system's profile functions are Windows'";
#endif
}

}  // namespace
}  // namespace inicrypt
