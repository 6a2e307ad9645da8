// The editor's session: the text shown exactly as it stands and written back
// byte for byte, what it refuses to open, what it refuses to write, the
// file changed on disk, a new password, and saving under failing calls.
#include "app/edit_session.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "host/faulty_host.h"
#include "ini/ini.h"
#include "tests/support/support.h"

namespace inicrypt {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::IsOk;
using testing::TempFolder;
using namespace std::string_literals;

// The password for every session and enciphered file here.
constexpr std::string_view kPassword = "73580647";

// Applying TransformText again gives the text back, so Plain uses this same call to decipher.
std::string Enciphered(std::string text, std::string_view password = kPassword) {
  ini::TransformText(password, &text);
  return text;
}

// One temporary folder, the path of its a.ini, and one session that each case opens again.
class EditSessionTest : public ::testing::Test {
 protected:
  // Writes plain enciphered into a.ini and opens it.
  Status OpenWith(const std::string& plain, std::string_view password = kPassword) {
    // The session is opened on the file as written here.
    folder_.Write("a.ini", Enciphered(plain));
    return session_.Open(path_, password);
  }
  // Deciphers a.ini's current bytes, under another password when one is given.
  std::string Plain(std::string_view password = kPassword) const {
    return Enciphered(folder_.Read("a.ini"), password);
  }

  TempFolder folder_;
  std::string path_ = folder_.Path("a.ini");
  EditSession session_;
};

// CR LF and LF both show as LF, a CR inside a line shows as a character of its own, and code page
// 936 shows as UTF-8. Saving the shown text unchanged must restore the exact bytes, including a
// missing last line end and an empty file.
TEST_F(EditSessionTest, ShowsTheTextAsItStandsAndWritesItBackByteForByte) {
  struct Case {
    std::string plain;
    std::string shown;
  };
  const Case cases[] = {
      {"; note\r\n[s]\r\nk=1\r\nk=2\r\n\r\n[s]\r\nk=3\r\n", "; note\n[s]\nk=1\nk=2\n\n[s]\nk=3\n"},
      {"[s]\nk=1", "[s]\nk=1"},
      {"[s]\r\nmixed=1\nx\ry\r\n", "[s]\nmixed=1\nx\xE2\x90\x8Dy\n"},  // a CR inside a line
      {"", ""},
      {std::string(u8"[我的配置]\r\n程序编写=20191014\r\n"_cp936),
       "[\xE6\x88\x91\xE7\x9A\x84\xE9\x85\x8D\xE7\xBD\xAE]\n"
       "\xE7\xA8\x8B\xE5\xBA\x8F\xE7\xBC\x96\xE5\x86\x99=20191014\n"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(IsOk(OpenWith(c.plain))) << c.plain;
    EXPECT_EQ(session_.DisplayText(), c.shown);
    ASSERT_TRUE(IsOk(session_.Save(session_.DisplayText())));
    EXPECT_EQ(Plain(), c.plain);
  }
}

// Each typed line takes the line end of the line in front of it. A file without any line end gets
// CR LF. Removing the last LF in the shown text removes the file's last line end.
TEST_F(EditSessionTest, TypedLinesFollowTheFilesLineEnds) {
  struct Case {
    std::string plain;
    std::string edited;  // as shown
    std::string saved;
  };
  const Case cases[] = {
      {"[s]\r\na=1\r\n", "[s]\nnew=2\na=1\n", "[s]\r\nnew=2\r\na=1\r\n"},
      {"[s]\na=1\n", "[s]\na=1\nb=2\n", "[s]\na=1\nb=2\n"},
      {"[s]\r\na=1", "[s]\na=1\nb=2", "[s]\r\na=1\r\nb=2"},  // the old last line gets an end
      {"[s]", "[s]\nb=2", "[s]\r\nb=2"},                     // no line end yet: CR LF
      // Lines in front of and behind the change keep theirs.
      {"[s]\r\na=1\nb=2\r\nc=3\n", "[s]\na=1\nB=2\nc=3\n", "[s]\r\na=1\nB=2\r\nc=3\n"},
      {"[s]\r\na=1\r\n", "[s]\na=1", "[s]\r\na=1"},  // the last line end removed
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(IsOk(OpenWith(c.plain)));
    ASSERT_TRUE(IsOk(session_.Save(c.edited)));
    EXPECT_EQ(Plain(), c.saved) << c.plain;
  }
}

// Each refusal names its reason and kind, leaves the session closed and the file untouched; a
// missing file is refused too.
TEST_F(EditSessionTest, RefusesWhatIsNoEncipheredIniText) {
  struct Case {
    std::string plain;
    std::string_view password;
    std::string words;
    StatusKind kind;
  };
  const Case cases[] = {
      {"[s]\r\nk=1\r\n", "wrong", "holds no section header under this password",
       StatusKind::kNoSectionHeader},
      {"\xEF\xBB\xBF[s]\r\n", kPassword,
       "starts with a UTF-8 mark: it is not code page 936 INI text", StatusKind::kOther},
      {"\xFF\xFE[\0s\0]\0"s, kPassword, "starts with a UTF-16 mark", StatusKind::kOther},
      {"[s]\r\nk=1\0x\r\n"s, kPassword, "holds a NUL byte: it is not code page 936 INI text",
       StatusKind::kOther},
      {"[s]\r\nk=\x81\r\n", kPassword, "not code page 936 text and cannot be shown", StatusKind::kOther},
  };
  for (const Case& c : cases) {
    folder_.Write("a.ini", Enciphered(c.plain));
    const Status opened = session_.Open(path_, c.password);
    EXPECT_THAT(opened.message(), HasSubstr(c.words));
    EXPECT_EQ(opened.kind(), c.kind) << c.words;
    EXPECT_FALSE(session_.is_open());
    EXPECT_EQ(Plain(), c.plain);
  }
  EXPECT_FALSE(session_.Open(folder_.Path("missing.ini"), kPassword).ok());
}

// The message gives the line, column and code point of the character that has no code page 936
// form, and the file keeps its bytes.
TEST_F(EditSessionTest, AnUnconvertibleCharacterIsNamedAndNothingWritten) {
  ASSERT_TRUE(IsOk(OpenWith("[s]\r\nk=1\r\n")));
  const std::string before = folder_.Read("a.ini");
  const Status saved = session_.Save("[s]\nk=1\nname=ab\xED\x95\x9C\n");  // U+D55C, no GBK form
  EXPECT_THAT(saved.message(), HasSubstr(std::string(u8"第 3 行第 8 个字符 U+D55C"_cp936)));
  EXPECT_EQ(folder_.Read("a.ini"), before);
}

// A change on disk since opening makes Save return kFileChanged and keep the other writer's bytes.
// Reload shows them, and overwrite writes even over a second change. The bytes written then count
// as read, so a plain Save after it succeeds.
TEST_F(EditSessionTest, AFileChangedOnDiskIsWrittenOnlyWhenOverwriting) {
  ASSERT_TRUE(IsOk(OpenWith("[s]\r\nk=1\r\n")));
  const std::string theirs = Enciphered("[s]\r\nk=theirs\r\n");
  folder_.Write("a.ini", theirs);
  const Status saved = session_.Save("[s]\nk=mine\n");
  EXPECT_EQ(saved.kind(), StatusKind::kFileChanged);
  EXPECT_EQ(folder_.Read("a.ini"), theirs);

  ASSERT_TRUE(IsOk(session_.Reload()));
  EXPECT_EQ(session_.DisplayText(), "[s]\nk=theirs\n");
  folder_.Write("a.ini", Enciphered("[s]\r\nk=again\r\n"));
  ASSERT_TRUE(IsOk(session_.Save("[s]\nk=mine\n", /*overwrite=*/true)));
  EXPECT_EQ(Plain(), "[s]\r\nk=mine\r\n");
  ASSERT_TRUE(IsOk(session_.Save("[s]\nk=mine2\n")));  // what it wrote counts as read
}

// The empty password is refused. A new one rewrites the same plain text, including the comment
// line, and later saves use it. Close empties the shown text.
TEST_F(EditSessionTest, ANewPasswordWritesTheSameTextUnderIt) {
  const std::string plain = "; c\r\n[s]\r\nk=1\r\n";
  ASSERT_TRUE(IsOk(OpenWith(plain)));
  EXPECT_FALSE(session_.ChangePassword("").ok());
  ASSERT_TRUE(IsOk(session_.ChangePassword("new one")));
  EXPECT_EQ(Plain("new one"), plain);
  EXPECT_TRUE(session_.HasPassword("new one"));
  ASSERT_TRUE(IsOk(session_.Save("[s]\nk=2\n")));
  EXPECT_EQ(Plain("new one"), "[s]\r\nk=2\r\n");

  session_.Close();
  EXPECT_FALSE(session_.is_open());
  EXPECT_EQ(session_.DisplayText(), "");
}

// The second argument tells whether a header has been seen. key_end is 4 for "key = v", the index
// of '='; SectionNameOf trims the spaces inside the brackets.
TEST(LookOfLineTest, ClassifiesAsTheReaderReads) {
  EXPECT_EQ(LookOfLine("  [s] ", true).kind, LineKind::kHeader);
  EXPECT_EQ(LookOfLine("key = v", true).kind, LineKind::kKey);
  EXPECT_EQ(LookOfLine("key = v", true).key_end, 4u);
  EXPECT_EQ(LookOfLine("key = v", false).kind, LineKind::kOther);  // in front of every header
  EXPECT_EQ(LookOfLine("; a comment", true).kind, LineKind::kOther);
  EXPECT_EQ(LookOfLine("\xA1\xA1 ", true).kind, LineKind::kBlank);
  EXPECT_EQ(SectionNameOf("[ a ]"), "a");
}

// Whatever call fails while saving, the file holds its old bytes and the
// save failed, or the new ones and it succeeded; no temporary is left.
TEST(EditSessionFaultTest, TheFileIsOldOrNewNeverTorn) {
  TempFolder folder;
  const std::string path = folder.Path("a.ini");
  const std::string old_bytes = Enciphered("[s]\r\nk=old\r\n");
  const std::string new_bytes = Enciphered("[s]\r\nk=new value\r\n");
  for (FaultSpan span : {FaultSpan::kOnce, FaultSpan::kFromNthOn}) {
    for (int n = 1;; ++n) {
      // Each run starts from the old bytes.
      folder.Write("a.ini", old_bytes);
      EditSession session;
      // Opened before the faulty host is in use, so only the save's calls can fail.
      ASSERT_TRUE(IsOk(session.Open(path, kPassword)));
      FaultyHost faulty;
      faulty.FailIo(n, span);
      Status saved;
      {
        ScopedHost in_use(faulty);
        saved = session.Save("[s]\nk=new value\n");
      }
      EXPECT_EQ(folder.Read("a.ini"), saved.ok() ? new_bytes : old_bytes) << "call " << n;
      for (const std::string& name : folder.Names()) {
        if (name != "a.ini") std::filesystem::remove(folder.path() / name);  // a failed clean-up
      }
      // The run that injected nothing must save; more than five calls show the save was counted
      // through.
      if (faulty.Injected() == 0) {
        EXPECT_TRUE(IsOk(saved));
        EXPECT_GT(n, 5);
        break;
      }
      // Bounds the loop should the injected count never reach 0.
      ASSERT_LT(n, 200);
    }
  }
  EXPECT_THAT(folder.Names(), ElementsAre("a.ini"));
}

}  // namespace
}  // namespace inicrypt
