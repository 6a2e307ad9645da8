// The editor window, offscreen: open, edit and save; a wrong password asked
// again; a file changed on disk; a character with no code page 936 form;
// closing with unsaved changes; and no file made but the target's temporary.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTest>
#include <deque>

#include "app/edit_session.h"
#include "host/host.h"
#include "ini/ini.h"
#include "tests/support/support.h"
#include "ui/dialogs.h"
#include "ui/editor_window.h"
#include "ui/qt_text.h"

namespace inicrypt::ui {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::TempFolder;

// The password a.ini is transformed with in SetUp, and the one OpenEditor answers by default.
constexpr std::string_view kPassword = "73580647";

// Applies the INI transform in place. The tests use it both to encode the fixture and to read back
// the saved file as plain text, so applying it twice with the same password gives back the
// original.
std::string Transformed(std::string text, std::string_view password = kPassword) {
  ini::TransformText(password, &text);
  return text;
}

// Records every file the process makes or writes, and every rename.
class RecordingHost final : public HostWrapper {
 public:
  RecordingHost() : HostWrapper(PlatformHost()) {}
  Status OpenFile(std::string_view path, FileAccess access, FileShare share, FileCreation creation,
                  std::unique_ptr<HostFile>* file) override {
    // Any open other than reading an existing file counts as a write, so creating, truncating or
    // opening for writing is all recorded.
    if (access != FileAccess::kRead || creation != FileCreation::kOpenExisting) {
      written.emplace_back(path);
    }
    return HostWrapper::OpenFile(path, access, share, creation, file);
  }
  Status CreateTemporaryIn(std::string_view folder, std::unique_ptr<HostFile>* file,
                           Text* path) override {
    // Only the folder is kept. The temporary's own name is checked only through the folder listing
    // at the end.
    temporaries_in.emplace_back(folder);
    return HostWrapper::CreateTemporaryIn(folder, file, path);
  }
  // A rename counts as a write to its destination, which is how a staged temporary replaces the
  // target.
  Status RenameFile(std::string_view from, std::string_view to) override {
    written.emplace_back(to);
    return HostWrapper::RenameFile(from, to);
  }
  Status CreatePrivateFolder(std::string_view path) override {
    written.emplace_back(path);
    return HostWrapper::CreatePrivateFolder(path);
  }
  std::vector<std::string> written;
  std::vector<std::string> temporaries_in;
};

class EditorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each message box is recorded with its text and its button labels joined by '/'. It is
    // answered from the answers_ queue, or with Ok once the queue is empty.
    SetMessageHook([this](const MessageRequest& request) {
      asked_.push_back(request.text);
      labels_.push_back(request.labels.join('/'));
      if (answers_.empty()) return QMessageBox::Ok;
      const QMessageBox::StandardButton answer = answers_.front();
      answers_.pop_front();
      return answer;
    });
    // The fixture uses CRLF line ends, which the editor shows as plain "\n".
    folder_.Write("a.ini", Transformed("; settings\r\n[one]\r\nk=1\r\n[two]\r\nk=2\r\n"));
  }
  void TearDown() override { SetMessageHook({}); }

  // Opens a.ini, answering the password question with passwords in turn
  // (nothing left: a cancel).
  std::unique_ptr<EditorWindow> OpenEditor(std::deque<QString> passwords = {"73580647"}) {
    return EditorWindow::Open(
        folder_.Path("a.ini"),
        [this, passwords](const QString&, const QString& note) mutable -> std::optional<QString> {
          notes_.push_back(note);
          if (passwords.empty()) return std::nullopt;
          QString next = passwords.front();
          passwords.pop_front();
          return next;
        });
  }
  static QPlainTextEdit* TextOf(EditorWindow& window) {
    return window.findChild<QPlainTextEdit*>("text");
  }
  // Types at the end of the text.
  static void TypeAtEnd(EditorWindow& window, const QString& typed) {
    QPlainTextEdit* text = TextOf(window);
    // Ctrl+End moves the cursor to the end of the document before inserting.
    QTest::keyClick(text, Qt::Key_End, Qt::ControlModifier);
    text->insertPlainText(typed);  // as typed, whatever the keyboard has
  }
  // Ctrl+S, in the window made active first, as a shortcut needs.
  static void PressSave(EditorWindow& window) {
    window.show();
    window.activateWindow();
    // A Ctrl+S shortcut only fires in the active window. ASSERT here returns only from this
    // helper, not from the test.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QTest::keyClick(TextOf(window), Qt::Key_S, Qt::ControlModifier);
  }
  std::string Plain() const { return Transformed(folder_.Read("a.ini")); }

  TempFolder folder_;
  std::deque<QMessageBox::StandardButton> answers_;
  std::vector<QString> asked_;
  std::vector<QString> notes_;
  std::vector<QString> labels_;
};

TEST_F(EditorTest, OpensEditsAndSavesTheFile) {
  std::unique_ptr<EditorWindow> window = OpenEditor();
  ASSERT_NE(window, nullptr);
  window->show();
  QPlainTextEdit* text = TextOf(*window);
  // The title holds the "[*]" placeholder that Qt fills while the window is modified.
  EXPECT_EQ(text->toPlainText(), "; settings\n[one]\nk=1\n[two]\nk=2\n");
  EXPECT_THAT(window->windowTitle().toStdString(), HasSubstr("a.ini[*]"));
  EXPECT_FALSE(window->isWindowModified());
  auto* sections = window->findChild<QListWidget*>("sections");
  ASSERT_EQ(sections->count(), 2);
  EXPECT_EQ(sections->item(1)->text(), "two");
  emit sections->itemClicked(sections->item(1));
  // Clicking the section "two" moves the cursor to its header: block 3, counting "; settings" as
  // block 0.
  EXPECT_EQ(text->textCursor().blockNumber(), 3);

  TypeAtEnd(*window, "new=3");
  QTest::keyClick(text, Qt::Key_Return);
  QTest::keyClicks(text, "[three]");
  EXPECT_TRUE(window->isWindowModified());
  window->RefreshSections();
  EXPECT_EQ(sections->count(), 3);
  PressSave(*window);
  EXPECT_FALSE(window->isWindowModified());
  // The text is saved with CRLF line ends. Because "[three]" was typed without a newline, the file
  // ends without one.
  EXPECT_EQ(Plain(), "; settings\r\n[one]\r\nk=1\r\n[two]\r\nk=2\r\nnew=3\r\n[three]");
  EXPECT_TRUE(asked_.empty());

  // A single undo removes the typed "[three]", and the text counts as modified again.
  QTest::keyClick(text, Qt::Key_Z, Qt::ControlModifier);  // undo goes on after a save
  EXPECT_EQ(text->toPlainText(), "; settings\n[one]\nk=1\n[two]\nk=2\nnew=3\n");
  EXPECT_TRUE(window->isWindowModified());
  answers_ = {QMessageBox::Yes};  // 保存
  // Yes answers the save question, so closing writes the undone text.
  EXPECT_TRUE(window->close());
  EXPECT_EQ(Plain(), "; settings\r\n[one]\r\nk=1\r\n[two]\r\nk=2\r\nnew=3\r\n");
}

TEST_F(EditorTest, FindGoesToEachMatchThenFromTheTopAgain) {
  std::unique_ptr<EditorWindow> window = OpenEditor();
  ASSERT_NE(window, nullptr);
  window->show();
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  QPlainTextEdit* text = TextOf(*window);
  QTest::keyClick(text, Qt::Key_F, Qt::ControlModifier);
  auto* find = window->findChild<QLineEdit*>("find");
  ASSERT_TRUE(find->isVisible());
  QTest::keyClicks(find, "k=");
  std::vector<int> lines;
  for (int i = 0; i < 3; ++i) {
    QTest::keyClick(find, Qt::Key_Return);
    lines.push_back(text->textCursor().blockNumber());
  }
  EXPECT_THAT(lines, ElementsAre(2, 4, 2));
  EXPECT_EQ(text->textCursor().selectedText(), "k=");
}

TEST_F(EditorTest, AWrongPasswordIsAskedAgainAndOtherTextsRefused) {
  std::unique_ptr<EditorWindow> window = OpenEditor({"wrong", "73580647"});
  ASSERT_NE(window, nullptr);
  // The first request carries an empty note; the retry after the wrong password carries
  // kWrongPassword.
  EXPECT_THAT(notes_, ElementsAre("", Qs(msg::kWrongPassword)));
  window.reset();

  EXPECT_EQ(OpenEditor({"wrong"}), nullptr);  // then cancelled
  // A cancelled password request returns no window and shows no message box.
  EXPECT_TRUE(asked_.empty());

  // The explicit length 9 keeps the NUL byte that a C string would cut off.
  folder_.Write("a.ini", Transformed(std::string("[s]\r\nk=\0\r\n", 9)));
  EXPECT_EQ(OpenEditor(), nullptr);
  ASSERT_EQ(asked_.size(), 1u);
  EXPECT_THAT(asked_[0].toStdString(),
              HasSubstr("holds a NUL byte: it is not code page 936 INI text"));
}

TEST_F(EditorTest, AFileChangedOnDiskAsksReloadOverwriteOrCancel) {
  std::unique_ptr<EditorWindow> window = OpenEditor();
  ASSERT_NE(window, nullptr);
  const std::string theirs = Transformed("[one]\r\nk=theirs\r\n");
  folder_.Write("a.ini", theirs);
  TypeAtEnd(*window, "mine=1");

  // The file is changed on disk after opening. Cancel must leave the other writer's bytes in
  // place, and the window must stay modified.
  answers_ = {QMessageBox::Cancel};
  PressSave(*window);
  ASSERT_EQ(asked_.size(), 1u);
  EXPECT_EQ(asked_[0], Qs(msg::kChangedOnDisk));
  EXPECT_EQ(labels_[0], QString::fromUtf8(u8"重新载入/覆盖/取消"));
  EXPECT_EQ(folder_.Read("a.ini"), theirs);
  EXPECT_TRUE(window->isWindowModified());

  // No is the overwrite choice, so the window's text replaces the changed file.
  answers_ = {QMessageBox::No};  // overwrite
  PressSave(*window);
  EXPECT_THAT(Plain(), HasSubstr("mine=1"));
  EXPECT_FALSE(window->isWindowModified());

  folder_.Write("a.ini", theirs);
  TypeAtEnd(*window, "x");
  // Yes reloads: the window takes the disk text, and the file is left exactly as the other writer
  // left it.
  answers_ = {QMessageBox::Yes};  // reload
  PressSave(*window);
  EXPECT_EQ(TextOf(*window)->toPlainText(), "[one]\nk=theirs\n");
  EXPECT_FALSE(window->isWindowModified());
  EXPECT_EQ(folder_.Read("a.ini"), theirs);
}

TEST_F(EditorTest, AnUnconvertibleCharacterIsNamedAndNothingWritten) {
  std::unique_ptr<EditorWindow> window = OpenEditor();
  ASSERT_NE(window, nullptr);
  const std::string before = folder_.Read("a.ini");
  // A character with no code page 936 form. The save must name its code point and write nothing.
  TypeAtEnd(*window, QString::fromUtf8("v=\xED\x95\x9C"));
  PressSave(*window);
  ASSERT_EQ(asked_.size(), 1u);
  EXPECT_THAT(asked_[0].toStdString(), HasSubstr("U+D55C"));
  EXPECT_EQ(folder_.Read("a.ini"), before);
  EXPECT_TRUE(window->isWindowModified());
}

TEST_F(EditorTest, ClosingWithUnsavedChangesAsks) {
  std::unique_ptr<EditorWindow> window = OpenEditor();
  ASSERT_NE(window, nullptr);
  window->show();
  const std::string before = folder_.Read("a.ini");
  TypeAtEnd(*window, "x=1");
  answers_ = {QMessageBox::Cancel};
  // Cancel on the save question keeps the window open.
  EXPECT_FALSE(window->close());
  EXPECT_TRUE(window->isVisible());
  answers_ = {QMessageBox::No};  // 不保存
  // No closes the window without saving, and the file keeps its original bytes.
  EXPECT_TRUE(window->close());
  EXPECT_EQ(folder_.Read("a.ini"), before);
  EXPECT_EQ(TextOf(*window)->toPlainText(), "");  // the text left with the window
  EXPECT_EQ(asked_, (std::vector<QString>{Qs(msg::kAskSave), Qs(msg::kAskSave)}));
  EXPECT_EQ(labels_[0], QString::fromUtf8(u8"保存/不保存/取消"));
}

// A whole session (open, edit, save, a new password, save again, close)
// writes nothing but the file, through a temporary beside it.
TEST_F(EditorTest, ASessionMakesNoFileButTheTargetsTemporary) {
  RecordingHost recording;
  {
    // For this block every file operation goes through the recording host.
    ScopedHost in_use(recording);
    std::unique_ptr<EditorWindow> window =
        EditorWindow::Open(folder_.Path("a.ini"), [](const QString& prompt, const QString&) {
          // The prompt kPasswordPrompt is answered with the file's password, and any other prompt
          // with "new", which becomes the password from ChangePassword on.
          return std::optional<QString>(prompt == Qs(msg::kPasswordPrompt) ? "73580647" : "new");
        });
    ASSERT_NE(window, nullptr);
    TypeAtEnd(*window, "x=1");
    PressSave(*window);
    window->ChangePassword();
    TypeAtEnd(*window, "y=2");
    answers_ = {QMessageBox::Yes};  // 保存
    EXPECT_TRUE(window->close());
  }
  EXPECT_EQ(Transformed(folder_.Read("a.ini"), "new"),
            "; settings\r\n[one]\r\nk=1\r\n[two]\r\nk=2\r\nx=1y=2");
  // Only a.ini remains, so every temporary was renamed over it or removed.
  EXPECT_THAT(folder_.Names(), ElementsAre("a.ini"));
  for (const std::string& path : recording.written) EXPECT_EQ(path, folder_.Path("a.ini"));
  // Three temporaries are expected, each made in the file's own folder, which is given with a
  // trailing '/'.
  EXPECT_EQ(recording.temporaries_in.size(), 3u);
  for (const std::string& folder : recording.temporaries_in) {
    EXPECT_EQ(folder, folder_.Folder() + "/");
  }
}

}  // namespace
}  // namespace inicrypt::ui
