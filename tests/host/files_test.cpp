/*
 * Tests the host-facing file helpers in four groups. SpecialFolder gets a trailing separator,
 * checked against a host wrapper whose folder answers the test chooses. FileExists and
 * DeleteFileAt are checked on real files and folders. WriteBytesToFile must truncate and join its
 * pieces, and ReadWholeFile must stop at a size limit. The first test installs its wrapper through
 * ScopedHost; the others work on the platform host inside a TempFolder.
 */
#include "host/files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "base/paths.h"
#include "host/folders.h"
#include "host/host.h"
#include "host/whole_file.h"
#include "tests/support/support.h"

namespace inicrypt {
namespace {

using testing::TempFolder;

// The platform's host with the special folders made up by the test.
class MadeUpHost : public HostWrapper {
 public:
  MadeUpHost() : HostWrapper(PlatformHost()) {}

  // The test fills or changes this map between calls; a kind missing from it is answered with an
  // empty Text.
  std::map<FolderKind, Text> folders;  // kind -> what the host answers

  Text GetSpecialFolder(FolderKind kind) override {
    auto it = folders.find(kind);
    return it == folders.end() ? Text() : it->second;
  }
};

TEST(SpecialFolderTest, EndsInExactlyOneSeparator) {
  MadeUpHost host;
  // The map is filled after the host is installed, which works because GetSpecialFolder reads it
  // on every call.
  ScopedHost in_use(host);
  host.folders = {{FolderKind::kIniFiles, "/home/u/.config"},
                  {FolderKind::kTemporary, "/tmp/"},
                  {FolderKind::kAppData, "C:\\Users\\u\\AppData\\Roaming\\"},
                  // ends in a two-byte character, not in "\"
                  {FolderKind::kDesktop, "/docs/\xD5\x5C"}};
  // The host's own separator is the one appended.
  EXPECT_EQ(SpecialFolder(FolderKind::kIniFiles), std::string("/home/u/.config") + PathSeparator());
  // A folder that already ends in a separator is returned unchanged, so no second separator is
  // added.
  EXPECT_EQ(SpecialFolder(FolderKind::kTemporary), "/tmp/");
  EXPECT_EQ(SpecialFolder(FolderKind::kAppData), "C:\\Users\\u\\AppData\\Roaming\\");
  // As the comment above says, the last character is two bytes long and not a separator, so one is
  // still appended.
  EXPECT_EQ(SpecialFolder(FolderKind::kDesktop), std::string("/docs/\xD5\x5C") + PathSeparator());
  host.folders[FolderKind::kDesktop] = "";
  // An empty answer stays empty instead of becoming a lone separator.
  EXPECT_EQ(SpecialFolder(FolderKind::kDesktop), "");
}

TEST(FileOperationsTest, ExistsAndDelete) {
  TempFolder folder;
  folder.Write("a.ini", "x");
  std::filesystem::create_directory(folder.Path("sub"));
  EXPECT_TRUE(FileExists(folder.Path("a.ini")));
  EXPECT_TRUE(FileExists(folder.Path("sub")));
  // A backslash joined onto the folder still finds the file.
  EXPECT_TRUE(FileExists(folder.Folder() + "\\a.ini"));
  EXPECT_FALSE(FileExists(folder.Path("b.ini")));
  // An empty path reports false.
  EXPECT_FALSE(FileExists(""));

  // A folder is not deleted: the call returns false and the next check shows the folder still
  // there.
  EXPECT_FALSE(DeleteFileAt(folder.Path("sub")));
  EXPECT_TRUE(folder.Exists("sub"));
  EXPECT_TRUE(DeleteFileAt(folder.Path("a.ini")));
  EXPECT_FALSE(folder.Exists("a.ini"));
  // Deleting a file that is already gone returns false.
  EXPECT_FALSE(DeleteFileAt(folder.Path("a.ini")));
  EXPECT_FALSE(DeleteFileAt(""));
}

TEST(WriteBytesToFileTest, LeavesExactlyTheNewBytes) {
  TempFolder folder;
  const std::string path = folder.Path("s.ini");
  // The 1000 old bytes outnumber the 262 new ones, so any tail left by a missing truncation would
  // show.
  folder.Write("s.ini", std::string(1000, 'o'));
  const std::string block(262, 'n');
  ASSERT_TRUE(WriteBytesToFile(path, {block}));
  EXPECT_EQ(folder.Read("s.ini"), block);

  // Pieces are written back to back: the empty piece adds nothing and the embedded NUL is kept,
  // giving the 5 bytes "abc\0d".
  ASSERT_TRUE(WriteBytesToFile(path, {"ab", "", "c", std::string_view("\0d", 2)}));
  EXPECT_EQ(folder.Read("s.ini"), std::string("abc\0d", 5));
  // A single empty piece leaves a file of zero length.
  ASSERT_TRUE(WriteBytesToFile(path, {""}));
  EXPECT_EQ(folder.Read("s.ini"), "");
}

TEST(WriteBytesToFileTest, Failures) {
  TempFolder folder;
  std::filesystem::create_directory(folder.Path("sub"));
  EXPECT_FALSE(WriteBytesToFile("", {"x"}));
  EXPECT_FALSE(WriteBytesToFile(folder.Path("sub"), {"x"}));
  // A missing parent folder is not created: the write fails and the next check finds no "missing"
  // folder.
  EXPECT_FALSE(WriteBytesToFile(folder.Path("missing/s.ini"), {"x"}));
  EXPECT_FALSE(folder.Exists("missing"));
}

// A stream that never ends is read in pieces and refused at the limit, never
// read whole; a file of exactly the limit is read.
TEST(ReadWholeFileTest, StopsAtTheLimit) {
  std::string bytes = "old";
  // 3 << 20 is 3,145,728 bytes; since /dev/zero never ends, the read can only finish by stopping
  // at that limit.
  Status status = ReadWholeFile("/dev/zero", &bytes, 3 << 20);
  EXPECT_FALSE(status.ok());
  EXPECT_EQ(status.message(), "/dev/zero: too large (2 GiB or more)");
  // On failure the output is emptied, so the earlier "old" does not survive.
  EXPECT_TRUE(bytes.empty());

  TempFolder folder;
  folder.Write("f", std::string(4096, 'x'));
  // A file of exactly the limit, 4096 bytes, is read whole; with a limit of 4095 the same file is
  // refused.
  EXPECT_TRUE(ReadWholeFile(folder.Path("f"), &bytes, 4096).ok());
  EXPECT_EQ(bytes.size(), 4096u);
  EXPECT_FALSE(ReadWholeFile(folder.Path("f"), &bytes, 4095).ok());
}

}  // namespace
}  // namespace inicrypt
