// Special folders on Linux, with the environment pointed at a temporary home.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "host/host.h"
#include "test_support.h"

namespace inicrypt::testing {
namespace {

using SpecialFolderTest = HostTest;
// Each test runs once for every host in kDiskHosts, and HostName gives each instance its name.
INSTANTIATE_TEST_SUITE_P(Hosts, SpecialFolderTest, ::testing::ValuesIn(kDiskHosts), HostName);

// HOME set to the temporary folder; XDG_*, TMPDIR as given (nullopt: unset).
struct Environment {
  // Each variable is held by a ScopedEnv for as long as the Environment lives, and a nullopt
  // leaves that variable unset for that time.
  Environment(const std::string& home, std::optional<std::string> config,
              std::optional<std::string> data, std::optional<std::string> tmp)
      : home_("HOME", home),
        config_("XDG_CONFIG_HOME", std::move(config)),
        data_("XDG_DATA_HOME", std::move(data)),
        tmp_("TMPDIR", std::move(tmp)) {}
  ScopedEnv home_, config_, data_, tmp_;
};

TEST_P(SpecialFolderTest, DefaultsUnderHome) {
  INICRYPT_POSIX_ONLY();
  const std::string h = dir_.path().string();
  Environment env(h, std::nullopt, std::nullopt, std::nullopt);
  // With only HOME set, the desktop, data and config folders fall under it, while the temporary
  // folder stays at /tmp/ whatever HOME is; every result ends in exactly one "/".
  const std::map<FolderKind, std::string> expected = {
      {FolderKind::kDesktop, h + "/Desktop/"},
      {FolderKind::kAppData, h + "/.local/share/"},
      {FolderKind::kIniFiles, h + "/.config/"},
      {FolderKind::kTemporary, "/tmp/"},
  };
  for (const auto& [kind, folder] : expected) {
    // The kind is printed as a number, so a failure shows which entry differed.
    EXPECT_EQ(host().GetSpecialFolder(kind), folder) << "kind " << static_cast<int>(kind);
  }
}

TEST_P(SpecialFolderTest, XdgVariablesAndUserDirs) {
  INICRYPT_POSIX_ONLY();
  const std::string h = dir_.path().string();
  // The temporary value already ends in "/" and must not gain a second one; the config and data
  // values have none, so each gains one.
  Environment env(h, h + "/cfg", h + "/data", h + "/tmp/");
  std::filesystem::create_directory(dir_.path() / "cfg");
  // The file goes into the folder that XDG_CONFIG_HOME names, so the desktop entry is read from it
  // with $HOME expanded; the comment line, the indented entry and the other entries must not
  // disturb that.
  WriteAll(dir_.path() / "cfg/user-dirs.dirs",
           "# written by a tool\n"
           "  XDG_DOCUMENTS_DIR=\"/srv/docs\"\n"
           "XDG_DESKTOP_DIR=\"$HOME/\xE6\xA1\x8C\xE9\x9D\xA2\"\n"  // 桌面
           "XDG_MUSIC_DIR=\"$HOME/Music\"\n");
  // 桌面 in code page 936
  EXPECT_EQ(host().GetSpecialFolder(FolderKind::kDesktop), h + "/\xD7\xC0\xC3\xE6/");
  // The data and ini folders come straight from the XDG variables, each with one "/" appended.
  EXPECT_EQ(host().GetSpecialFolder(FolderKind::kAppData), h + "/data/");
  EXPECT_EQ(host().GetSpecialFolder(FolderKind::kIniFiles), h + "/cfg/");
  // no second separator
  EXPECT_EQ(host().GetSpecialFolder(FolderKind::kTemporary), h + "/tmp/");
  // 誠 (D5 5C in code page 936) ends the folder: its second byte is no
  // separator, so the folder still gets its own.
  ScopedEnv trail("XDG_DATA_HOME", h + "/\xE8\xAA\xA0");
  // This ScopedEnv replaces the data value that env set, for the rest of the test; the folder is
  // turned into code page 936 before its separator is added.
  EXPECT_EQ(host().GetSpecialFolder(FolderKind::kAppData), h + "/\xD5\x5C/");
}

TEST_P(SpecialFolderTest, RelativeXdgValuesAreIgnored) {
  INICRYPT_POSIX_ONLY();
  const std::string h = dir_.path().string();
  // An empty XDG_DATA_HOME is treated like a relative value, so all three folders fall back to the
  // defaults seen in DefaultsUnderHome.
  Environment env(h, "relative/cfg", "", "relative/tmp");
  EXPECT_EQ(host().GetSpecialFolder(FolderKind::kIniFiles), h + "/.config/");
  EXPECT_EQ(host().GetSpecialFolder(FolderKind::kAppData), h + "/.local/share/");
  EXPECT_EQ(host().GetSpecialFolder(FolderKind::kTemporary), "/tmp/");
}

TEST_P(SpecialFolderTest, WithoutHomeThePasswordDatabaseTells) {
  INICRYPT_POSIX_ONLY();
  // With HOME and XDG_CONFIG_HOME unset, only the shape of the result is checked, because the
  // running user's real home is not known here.
  ScopedEnv no_home("HOME", std::nullopt);
  ScopedEnv no_config("XDG_CONFIG_HOME", std::nullopt);
  Text config = host().GetSpecialFolder(FolderKind::kIniFiles);
  ASSERT_FALSE(config.empty());
  EXPECT_EQ(config.front(), '/');
  EXPECT_TRUE(config.ends_with("/.config/")) << config;
}

TEST_P(SpecialFolderTest, FolderWithNoCodePage936FormIsEmpty) {
  INICRYPT_POSIX_ONLY();
  // Under this home, every folder below HOME comes back empty, while /tmp/ does not depend on HOME
  // and is unchanged.
  const std::string h = dir_.path().string() + "/\xF0\x9F\x98\x80";  // U+1F600
  Environment env(h, std::nullopt, std::nullopt, std::nullopt);
  EXPECT_EQ(host().GetSpecialFolder(FolderKind::kDesktop), "");
  EXPECT_EQ(host().GetSpecialFolder(FolderKind::kIniFiles), "");
  EXPECT_EQ(host().GetSpecialFolder(FolderKind::kTemporary), "/tmp/");
}

TEST_P(SpecialFolderTest, WindowsFoldersEndInOneSeparator) {
  // Runs only where kPosix is false.
  if (kPosix) GTEST_SKIP() << "Windows only";
  const Text windows = host().GetSpecialFolder(FolderKind::kIniFiles);
  // At least a drive letter, ":\" and one more character, so substr(1, 2) and index size() - 2
  // stay in range.
  ASSERT_GE(windows.size(), 4u);
  EXPECT_EQ(windows.substr(1, 2), ":\\");
  EXPECT_EQ(windows.back(), '\\');
  // The character before the final "\" must not be another one, so the folder ends in exactly one
  // separator.
  EXPECT_NE(windows[windows.size() - 2], '\\');
  // The temporary folder comes with its "\" and gets no second one.
  const Text temp = host().GetSpecialFolder(FolderKind::kTemporary);
  ASSERT_GE(temp.size(), 4u);
  EXPECT_NE(temp.substr(temp.size() - 2), "\\\\");
  // The returned temporary folder must exist as a folder, not merely look like one.
  EXPECT_EQ(host().GetPathKind(temp), PathKind::kFolder);
  for (FolderKind kind : {FolderKind::kDesktop, FolderKind::kAppData}) {
    const Text folder = host().GetSpecialFolder(kind);
    ASSERT_FALSE(folder.empty()) << static_cast<int>(kind);
    EXPECT_EQ(folder.back(), '\\') << static_cast<int>(kind);
  }
}

}  // namespace
}  // namespace inicrypt::testing
