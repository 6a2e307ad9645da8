// Writing one value through the profile service: the file's bytes before
// and after.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/faulty_host.h"
#include "host/files.h"
#include "host/host.h"
#include "profile/profile.h"
#include "profile/values.h"
#include "tests/support/support.h"

namespace inicrypt {
namespace {

using testing::Bytes;
using testing::TempFolder;

struct WriteCase {
  std::optional<std::string> before;  // nullopt: no file
  Text section, key, value;
  std::string after;
};

// Each case on a fresh file; with read_back, the value also reads back as given.
void ExpectWrites(const WriteCase* begin, const WriteCase* end, bool read_back) {
  for (const WriteCase* c = begin; c != end; ++c) {
    SCOPED_TRACE("file «" + c->before.value_or("(none)") + "» [" + c->section + "] " + c->key +
                 "=" + c->value);
    TempFolder folder;
    if (c->before) folder.Write("t.ini", *c->before);
    EXPECT_TRUE(WriteProfileValue(folder.Path("t.ini"), c->section, c->key, c->value));
    EXPECT_EQ(folder.Read("t.ini"), c->after);
    EXPECT_EQ(folder.Names().size(), 1u);  // no temporary file left
    if (read_back) {
      EXPECT_EQ(ReadProfileValue(folder.Path("t.ini"), c->section, c->key), c->value);
    }
  }
}

TEST(ProfileWriteTest, NewFileAndExistingKeys) {
  const WriteCase cases[] = {
      {std::nullopt, "s", "k", "v", "[s]\r\nk=v\r\n"},
      {"", "s", "k", "v", "[s]\r\nk=v\r\n"},
      {std::nullopt, " s ", "  k ", "", "[s]\r\nk=\r\n"},
      // Only the key's line changes: the key as it stood, "=", the value.
      {"; top\r\n[s]\r\nk=old\r\nj=1\r\n", "s", "k", "new", "; top\r\n[s]\r\nk=new\r\nj=1\r\n"},
      {"[S]\n  Key = old  \nj=1", "s", "KEY", "new", "[S]\nKey=new\nj=1"},
      {"[s]\rk=old\r", "s", "k", "longer value", "[s]\rk=longer value\r"},
      // A replaced last line gains its line end.
      {"[s]\r\nk=old", "s", "k", "", "[s]\r\nk=\r\n"},
      {"[s]\r\n\vk\t=\vold", "s", "k", "v", "[s]\r\nk=v\r\n"},
      // The first key in the first section of the name.
      {"[s]\r\nk=1\r\nk=2\r\n[s]\r\nk=3\r\n", "s", "k", "9", "[s]\r\nk=9\r\nk=2\r\n[s]\r\nk=3\r\n"},
      // Two-byte characters keep their bytes.
      {"[\xB2\xE2]\r\n\xC3\xFB=1\r\n", "\xB2\xE2", "\xC3\xFB", "\xD6\xB5",  // [测] 名=值
       "[\xB2\xE2]\r\n\xC3\xFB=\xD6\xB5\r\n"},
  };
  ExpectWrites(std::begin(cases), std::end(cases), true);
}

TEST(ProfileWriteTest, NewKeysAndSections) {
  const WriteCase cases[] = {
      // A new key after the section's last non-blank line, before its blank ones.
      {"[a]\r\nx=1\r\n\r\n \r\n[b]\r\ny=2\r\n", "a", "z", "3",
       "[a]\r\nx=1\r\nz=3\r\n\r\n \r\n[b]\r\ny=2\r\n"},
      {"[a]\r\nx=1\r\n;note\r\n\r\n", "a", "z", "3", "[a]\r\nx=1\r\n;note\r\nz=3\r\n\r\n"},
      {"[a]\nx=1\n", "a", "z", "3", "[a]\nx=1\nz=3\r\n"},
      {"[a]\rx=1\r", "a", "z", "3", "[a]\rx=1\rz=3\r\n"},
      {"[a]\r\n\r\n", "a", "z", "3", "[a]\r\nz=3\r\n\r\n"},
      // The last line lacks a line end: one comes first.
      {"[a]", "a", "z", "3", "[a]\r\nz=3\r\n"},
      {"[a]\r\nx=1", "a", "z", "3", "[a]\r\nx=1\r\nz=3\r\n"},
      // A key before the first header is in no section.
      {"z=1\r\n[a]\r\n", "a", "z", "3", "z=1\r\n[a]\r\nz=3\r\n"},
      // New sections go at the end, with no blank line before them.
      {"[a]\r\nx=1\r\n", "b", "k", "v", "[a]\r\nx=1\r\n[b]\r\nk=v\r\n"},
      {"[a]\r\nx=1", "b", "k", "v", "[a]\r\nx=1\r\n[b]\r\nk=v\r\n"},
      {"[a]\r\n\r\n", "b", "k", "v", "[a]\r\n\r\n[b]\r\nk=v\r\n"},
      // A UTF-8 mark is no mark: its bytes are a first line without an end.
      {"\xEF\xBB\xBF", "b", "k", "v", "\xEF\xBB\xBF\r\n[b]\r\nk=v\r\n"},
      // The caller's tabs stay part of the names (never found again).
      {std::nullopt, "s\t", "\tk", "", "[s\t]\r\n\tk=\r\n"},
      // A UTF-16 file stays UTF-16: [测] k=值 added to [a] x=1.
      {Bytes("\xFF\xFE[\0a\0]\0\r\0\n\0x\0=\0001\0\r\0\n\0"), "\xB2\xE2", "k", "\xD6\xB5",
       Bytes("\xFF\xFE[\0a\0]\0\r\0\n\0x\0=\0001\0\r\0\n\0"
                   "[\0\x4B\x6D]\0\r\0\n\0k\0=\0\x3C\x50\r\0\n\0")},
      // Values are written as given.
      {"[a]\r\n", "a", "k", " \"q\" ", "[a]\r\nk= \"q\" \r\n"},
  };
  ExpectWrites(std::begin(cases), std::end(cases), false);
}

TEST(ProfileWriteTest, WriteAgainReplacesWithoutASecondLine) {
  TempFolder folder;
  const std::string path = folder.Path("d.ini");
  ASSERT_TRUE(WriteProfileValue(path, "main", "k", "1"));
  ASSERT_TRUE(WriteProfileValue(path, "main", "j", "2"));
  ASSERT_TRUE(WriteProfileValue(path, "other", "k", "3"));
  ASSERT_TRUE(WriteProfileValue(path, "MAIN", "K", "4"));
  EXPECT_EQ(folder.Read("d.ini"), "[main]\r\nk=4\r\nj=2\r\n[other]\r\nk=3\r\n");
}

// Writes whose new line reads as something else than the pair written: a
// key that makes a header starts a section of its own, one that makes a
// comment is never found, and later writes and reads go by what the lines
// now are. Each step on one file and on one text in memory.
TEST(ProfileWriteTest, NewLinesReadAsTheFileReadsThem) {
  struct Step {
    Text section, key, value;
    std::string after;
  };
  const Step steps[] = {
      {"a", "[c", "3", "[a]\r\nx=1\r\n[c=3\r\n\r\n[b]\r\ny=2\r\n"},
      {"a", "z", "4", "[a]\r\nx=1\r\nz=4\r\n[c=3\r\n\r\n[b]\r\ny=2\r\n"},
      {"c=3", "k", "5", "[a]\r\nx=1\r\nz=4\r\n[c=3\r\nk=5\r\n\r\n[b]\r\ny=2\r\n"},
      {"b", ";y", "6", "[a]\r\nx=1\r\nz=4\r\n[c=3\r\nk=5\r\n\r\n[b]\r\ny=2\r\n;y=6\r\n"},
      {"b", "w", "7",
       "[a]\r\nx=1\r\nz=4\r\n[c=3\r\nk=5\r\n\r\n[b]\r\ny=2\r\n;y=6\r\nw=7\r\n"},
      {"d]e", "[f]", "8",
       "[a]\r\nx=1\r\nz=4\r\n[c=3\r\nk=5\r\n\r\n[b]\r\ny=2\r\n;y=6\r\nw=7\r\n"
       "[d]e]\r\n[f]=8\r\n"},
  };
  const std::string start = "[a]\r\nx=1\r\n\r\n[b]\r\ny=2\r\n";
  TempFolder folder;
  folder.Write("t.ini", start);
  ProfileText text(start);
  for (const Step& step : steps) {
    SCOPED_TRACE("[" + step.section + "] " + step.key);
    EXPECT_TRUE(WriteProfileValue(folder.Path("t.ini"), step.section, step.key, step.value));
    EXPECT_TRUE(text.Set(step.section, step.key, step.value).ok());
    EXPECT_EQ(folder.Read("t.ini"), step.after);
    EXPECT_EQ(text.Bytes(), step.after);
    EXPECT_EQ(text.size(), step.after.size());
  }
  // What the lines now are: [a] x z, [c=3] k, [b] y w (";y" a comment), then
  // [d] and [f], both empty.
  const std::pair<std::pair<const char*, const char*>, const char*> reads[] = {
      {{"a", "z"}, "4"}, {{"c=3", "k"}, "5"}, {{"b", "y"}, "2"}, {{"b", "w"}, "7"},
      {{"b", ";y"}, ""}, {{"a", "[c"}, ""},   {{"d", "[f]"}, ""}, {{"f", "k"}, ""}};
  for (const auto& [name, value] : reads) {
    SCOPED_TRACE(ConcatTexts("[", name.first, "] ", name.second));
    EXPECT_EQ(ReadProfileValue(folder.Path("t.ini"), name.first, name.second), value);
    Text in_memory;
    (void)text.Get(name.first, name.second, &in_memory);
    EXPECT_EQ(in_memory, value);
  }
}

TEST(ProfileWriteTest, EqualValueWritesNothing) {
  TempFolder folder;
  FaultyHost counting;
  ScopedHost in_use(counting);
  const std::pair<const char*, const char*> stored[] = {
      {"k=v", "v"}, {"  K = v \t", "v"}, {"k= v ", " v "}};  // line, value
  for (const auto& [line, value] : stored) {
    const std::string before = ConcatTexts("[s]\r\n", line, "\r\n");
    folder.Write("t.ini", before);
    EXPECT_TRUE(WriteProfileValue(folder.Path("t.ini"), "s", "k", value));
    EXPECT_EQ(folder.Read("t.ini"), before);
  }
  EXPECT_EQ(counting.Calls(HostCall::kWrite), 0);
  EXPECT_EQ(counting.Calls(HostCall::kRename), 0);
  // A value read back the same but spelt otherwise on its line is written.
  EXPECT_TRUE(WriteProfileValue(folder.Path("t.ini"), "s", "k", "\"v\""));
  EXPECT_EQ(folder.Read("t.ini"), "[s]\r\nk=\"v\"\r\n");
}

TEST(ProfileWriteTest, KeepsThePermissionBits) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows files have no permission bits";
#endif
  TempFolder folder;
  folder.Write("t.ini", "[s]\r\n");
  namespace fs = std::filesystem;
  fs::permissions(folder.Path("t.ini"),
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  ASSERT_TRUE(WriteProfileValue(folder.Path("t.ini"), "s", "k", "v"));
  EXPECT_EQ(fs::status(folder.Path("t.ini")).permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST(ProfileWriteTest, FailuresLeaveTheFileWhole) {
  TempFolder folder;
  std::filesystem::create_directory(folder.Path("sub"));
  folder.Write("t.ini", "[s]\r\nk=1\r\n");
  const std::string path = folder.Path("t.ini");
  EXPECT_FALSE(WriteProfileValue(folder.Path("missing/t.ini"), "s", "k", "v"));
  EXPECT_FALSE(WriteProfileValue(folder.Path("sub"), "s", "k", "v"));
  EXPECT_FALSE(WriteProfileValue("", "s", "k", "v"));
  // Names that cannot stand in the file, and texts that would break its lines.
  const Text refused[][3] = {
      {"", "k", "v"},    {"  ", "k", "v"},   {"s", "", "v"},         {"s", " ", "v"},
      {"s\r", "k", "v"}, {"s", "k\nj", "v"}, {"s", "k", "v\r\n[x]"}, {"s", "k", "v\r"},
  };
  for (const auto& r : refused) {
    EXPECT_FALSE(WriteProfileValue(path, r[0], r[1], r[2])) << r[0] << "/" << r[1] << "/" << r[2];
  }
  EXPECT_EQ(folder.Read("t.ini"), "[s]\r\nk=1\r\n");
  EXPECT_TRUE(std::filesystem::is_directory(folder.Path("sub")));
  EXPECT_EQ(folder.Names().size(), 2u);
}

// A file this process may not write (held by another opener that shares it
// for reading only) is refused, as it would be if written in place.
TEST(ProfileWriteTest, FileHeldAgainstWritersIsRefused) {
  TempFolder folder;
  folder.Write("t.ini", "[s]\r\nk=1\r\n");
  std::unique_ptr<HostFile> held;
  ASSERT_TRUE(GetHost()
                  .OpenFile(folder.Path("t.ini"), FileAccess::kRead, FileShare::kDenyWrite,
                            FileCreation::kOpenExisting, &held)
                  .ok());
  EXPECT_FALSE(WriteProfileValue(folder.Path("t.ini"), "s", "k", "2"));
  EXPECT_EQ(ReadProfileValue(folder.Path("t.ini"), "s", "k"), "1");
  held.reset();
  EXPECT_TRUE(WriteProfileValue(folder.Path("t.ini"), "s", "k", "2"));
}

// The permission checks need a user the system does not let through anyway.
TEST(ProfileWriteTest, ReadOnlyFolderOrFile) {
  namespace fs = std::filesystem;
  TempFolder folder;
  fs::create_directory(folder.Path("ro"));
  folder.Write("ro/t.ini", "[s]\r\nk=1\r\n");
  folder.Write("t.ini", "[s]\r\nk=1\r\n");
  fs::permissions(folder.Path("ro"), fs::perms::owner_read | fs::perms::owner_exec);
  fs::permissions(folder.Path("t.ini"), fs::perms::owner_read);
  if (WriteBytesToFile(folder.Path("ro/probe"), {"x"})) {
    GTEST_SKIP() << "permissions are not enforced for this user";
  }
  EXPECT_FALSE(WriteProfileValue(folder.Path("ro/t.ini"), "s", "k", "2"));
  EXPECT_FALSE(WriteProfileValue(folder.Path("t.ini"), "s", "k", "2"));
  EXPECT_EQ(folder.Read("ro/t.ini"), "[s]\r\nk=1\r\n");
  EXPECT_EQ(folder.Read("t.ini"), "[s]\r\nk=1\r\n");
}

// AppendedProfile builds what ProfileText::Set builds from an empty text,
// and refuses exactly the pairs Set would do more than append: after a
// refusal the text goes on with Set, and the bytes stay those of Set alone.
TEST(AppendedProfileTest, BuildsWhatSetBuildsAndRefusesTheRest) {
  struct Pair {
    std::string_view section, key, value;
    bool appended;
  };
  const std::vector<std::vector<Pair>> cases = {
      {{"a", "k", "1", true}, {"a", "j", "2", true}, {"b", "k", "3", true}},
      {{"a", " k ", " 1 ", true}},                       // a key loses its spaces
      {{"a", "k", "1", true}, {" a", "j", "2", false}},  // " a" is section "a" to Set
      {{"a", "k", "1", true}, {"a", "K", "2", false}},   // keys compare without letter case
      {{"a", "[k", "v", false}, {"a", "j", "1", false}}, // "[k=v" is a header line
      {{"a", ";k", "v", false}},                         // a comment
      {{"a\t", "k", "v", false}},                       // "[a\t]" reads back as section "a"
  };
  for (const std::vector<Pair>& pairs : cases) {
    ProfileText expected{std::string()};
    AppendedProfile appended;
    std::optional<ProfileText> after;  // Set, from the first refusal on
    std::string_view started;
    for (const Pair& p : pairs) {
      ASSERT_TRUE(expected.Set(p.section, p.key, p.value).ok());
      if (!after) {
        if (p.section != started) appended.StartSection(started = p.section);
        const bool took = appended.Add(p.key, p.value);
        EXPECT_EQ(took, p.appended) << p.section << " " << p.key << "=" << p.value;
        if (took) continue;
        after.emplace(std::string(appended.Bytes()));
      }
      ASSERT_TRUE(after->Set(p.section, p.key, p.value).ok());
    }
    EXPECT_EQ(after ? after->Bytes() : std::string(appended.Bytes()), expected.Bytes());
  }
}

}  // namespace
}  // namespace inicrypt
