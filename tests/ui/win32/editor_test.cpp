// The Win32 editor: the text of its edit control (no window needed), and the
// editor built in this process with its questions answered by hooks
// (Win32EditorTest, which needs a display: tools/smoke-windows-gui.sh runs
// it under Xvfb).
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "app/edit_session.h"
#include "app/jobs.h"
#include "base/cp936.h"
#include "base/cp936_literal.h"
#include "tests/support/app_support.h"
#include "ui/win32/dialogs.h"
#include "ui/win32/editor_text.h"
#include "ui/win32/editor_window.h"

namespace inicrypt::ui {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::ReadFileBytes;
using testing::TempRunDirectory;
using testing::WriteFileBytes;

// The password a.ini is enciphered with; OpenEditor's default answer is the same text as a wide
// string, so a default open succeeds at the first question.
constexpr std::string_view kPassword = "73580647";

// Each case is checked both ways, so a pair must round-trip exactly: ControlTextOf turns LF into
// CRLF and UTF-8 into UTF-16, and DisplayTextOf undoes both.
TEST(Win32EditorTextTest, TheControlsTextAndTheSessionsMeetAtLineEnds) {
  struct Case {
    std::string display;
    // The edit control's UTF-16 text, with CRLF line ends.
    std::wstring control;
  } cases[] = {
      {"", L""},
      {"[s]\nk=1\n", L"[s]\r\nk=1\r\n"},
      {"\n\n", L"\r\n\r\n"},
      {"\xE9\x85\x8D\xE7\xBD\xAE=1", L"\u914D\u7F6E=1"},
      {"a\xE2\x90\x8D"
       "b",
       L"a\u240Db"},  // a CR inside a line stays its symbol
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ControlTextOf(c.display), c.control) << c.display;
    EXPECT_EQ(DisplayTextOf(c.control), c.display) << c.display;
  }
  // A lone CR or LF typed or pasted stays what it is; a lone half of a
  // surrogate pair becomes U+FFFD, which saving then names.
  EXPECT_EQ(DisplayTextOf(L"a\rb\nc"), "a\rb\nc");
  // The lone high half D83D and the lone low half DE00 each become EF BF BD, the UTF-8 form of
  // U+FFFD.
  EXPECT_EQ(DisplayTextOf(std::wstring(L"x\xD83D") + L"y\xDE00"), "x\xEF\xBF\xBDy\xEF\xBF\xBD");
  // A whole surrogate pair becomes one four-byte UTF-8 character, not two replacements.
  EXPECT_EQ(DisplayTextOf(L"\U0001F600"), "\xF0\x9F\x98\x80");
}

TEST(Win32EditorTextTest, SectionsAreTheHeaderLinesWithWhereTheyStart) {
  const std::wstring text =
      L"; [not]\r\n[one]\r\nk=1\r\n  [ \u914D\u7F6E ]  \r\n[one]\r\n[\U0001F600]\r\n[last]";
  // The expected name of the spaced header is whatever SectionNameOf gives for its code page 936
  // form, so the test makes no claim of its own about trimming.
  const std::vector<SectionMark> sections = SectionsOf(text);
  std::vector<std::wstring> names;
  std::vector<size_t> starts;
  for (const SectionMark& section : sections) {
    names.push_back(section.name);
    starts.push_back(section.start);
  }
  // Duplicates listed; a line with no code page 936 form passed over.
  EXPECT_THAT(names,
              ElementsAre(L"one", Wide(SectionNameOf(u8"  [ 配置 ]  "_cp936)), L"one", L"last"));
  // Starts count UTF-16 units from the text's start to a header line's first character, leading
  // spaces included: "; [not]\r\n" is 9, then 9+7+5=21, then 21+12=33; the skipped emoji line
  // starts at 40 and takes 6 units, since U+1F600 is a surrogate pair, so [last] is at 46.
  EXPECT_THAT(starts, ElementsAre(9, 21, 33, 46));
  EXPECT_TRUE(SectionsOf(L"").empty());
}

// The name after the last backslash or slash, a star when unsaved, then " - " and the editor's
// title.
TEST(Win32EditorTextTest, TitleNamesTheFileAndMarksUnsavedChanges) {
  const std::wstring editor = Wide(msg::kEditorTitle);
  EXPECT_EQ(EditorTitleOf(L"C:\\d\\a.ini", false), L"a.ini - " + editor);
  EXPECT_EQ(EditorTitleOf(L"d/\u914D\u7F6E.ini", true), L"\u914D\u7F6E.ini* - " + editor);
  EXPECT_EQ(EditorTitleOf(L"a.ini", true), L"a.ini* - " + editor);
}

// Lines are 5 units apart, so the matches start at 0, 5 (K) and 10; going down finds the first
// match at or after from, and going up finds one that ends by from, which is why from 10 gives 0
// and not 10.
TEST(Win32EditorTextTest, FindGoesOnFromTheSelectionThenRoundOnce) {
  const std::wstring text = L"k=1\r\nK=2\r\nk=3";
  struct Case {
    std::wstring sought;
    size_t from;
    bool down;
    bool match_case;
    std::optional<size_t> at;
  } cases[] = {
      {L"k=", 0, true, true, 0},
      {L"k=", 1, true, true, 10},
      {L"k=", 11, true, true, 0},    // round from the top
      {L"k=", 1, true, false, 5},    // K too, ignoring case
      {L"k=", 10, false, true, 0},   // up: ends before from
      {L"k=", 0, false, true, 10},   // up, round from the end
      {L"k=3", 12, true, true, 10},  // a match around from is found going round
      {L"x", 0, true, false, std::nullopt},
      {L"", 0, true, false, std::nullopt},
      {L"k=1\r\nK=2\r\nk=3!", 0, true, false, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FindInText(text, c.sought, c.from, c.down, c.match_case), c.at)
        << "from " << c.from << (c.down ? " down" : " up");
  }
}

// The editor built in this process; its questions answered by hooks.
class Win32EditorTest : public ::testing::Test {
 protected:
  // Each message records its text and its button labels joined by "/", then takes the next queued
  // answer; with none queued it returns IDOK, which suits messages that only inform.
  void SetUp() override {
    SetMessageHook([this](const MessageRequest& request) {
      asked_.push_back(request.text);
      std::string labels;
      for (const Text& label : request.labels) labels += (labels.empty() ? "" : "/") + label;
      labels_.push_back(labels);
      if (answers_.empty()) return IDOK;
      const int answer = answers_.front();
      answers_.pop_front();
      return answer;
    });
    // Each test starts from the same two-section file, with a comment line before the sections.
    WriteEnciphered("; settings\r\n[one]\r\nk=1\r\n[two]\r\nk=2\r\n");
  }
  void TearDown() override {
    // The hook captures this, which ends with the fixture.
    SetMessageHook({});
    // A closed editor asks the loop to end; no later test is to see that.
    MSG quit;
    while (PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
  }

  void WriteEnciphered(std::string_view plain) {
    testing::WriteEnciphered(run_.File("a.ini"), kPassword, plain);
  }
  std::string Plain() const { return testing::Decipher(run_.File("a.ini"), kPassword); }

  // Opens a.ini, answering the password question with passwords in turn
  // (nothing left: a cancel).
  std::unique_ptr<EditorWindow> OpenEditor(std::deque<std::wstring> passwords = {L"73580647"}) {
    // Each question records its note (empty the first time, then the reason the last password was
    // refused) and takes the next password; an empty queue gives nullopt, which cancels. The
    // lambda is mutable, so its own copy of the queue shrinks between questions.
    return EditorWindow::Open(run_.File("a.ini"),
                              [this, passwords](std::string_view, std::string_view note) mutable {
                                notes_.emplace_back(note);
                                std::optional<std::wstring> next;
                                if (!passwords.empty()) next = passwords.front();
                                if (!passwords.empty()) passwords.pop_front();
                                return next;
                              });
  }
  // One more unit than the length leaves room for the null GetWindowTextW writes; the resize to
  // its returned count drops it.
  static std::wstring TextOf(HWND control) {
    std::wstring text(static_cast<size_t>(GetWindowTextLengthW(control)) + 1, L'\0');
    text.resize(
        static_cast<size_t>(GetWindowTextW(control, text.data(), static_cast<int>(text.size()))));
    return text;
  }
  // Types at the end of the text (or over all of it), as the user does.
  static void TypeAtEnd(EditorWindow& window, const std::wstring& typed, bool over_all = false) {
    const int end = GetWindowTextLengthW(window.text_box());
    // A selection from end to end puts the caret at the end; from 0 it covers everything, so the
    // replacement takes the whole text.
    SendMessageW(window.text_box(), EM_SETSEL, over_all ? 0 : end, end);
    // TRUE makes the replacement undoable, as typing is; the undo steps below depend on it.
    SendMessageW(window.text_box(), EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(typed.c_str()));
  }
  static void Command(EditorWindow& window, int command) {
    // The command goes in wParam with lParam 0, as a menu or accelerator sends it.
    SendMessageW(window.handle(), WM_COMMAND, static_cast<WPARAM>(command), 0);
  }
  static bool Modified(EditorWindow& window) {
    // Per EditorTitleOf, the star appears only while there are unsaved changes.
    return TextOf(window.handle()).find(L"a.ini* - ") == 0;
  }

  TempRunDirectory run_;
  // Answers for the message hook, taken from the front.
  std::deque<int> answers_;
  std::vector<Text> asked_;
  std::vector<std::string> labels_;
  // The notes shown with each password question, in order.
  std::vector<Text> notes_;
};

TEST_F(Win32EditorTest, OpensEditsAndSavesTheFile) {
  std::unique_ptr<EditorWindow> window = OpenEditor({L"wrong", L"73580647"});
  ASSERT_NE(window, nullptr);
  // The first question has no note; the second says why "wrong" was refused.
  EXPECT_THAT(notes_, ElementsAre("", msg::kWrongPassword));
  EXPECT_EQ(TextOf(window->text_box()), L"; settings\r\n[one]\r\nk=1\r\n[two]\r\nk=2\r\n");
  EXPECT_EQ(TextOf(window->handle()), L"a.ini - " + Wide(msg::kEditorTitle));
  // The list, and a jump to the second section.
  const HWND list = window->section_list();
  // Two entries: the "; settings" line is not a section.
  ASSERT_EQ(SendMessageW(list, LB_GETCOUNT, 0, 0), 2);
  wchar_t name[16] = {};
  SendMessageW(list, LB_GETTEXT, 1, reinterpret_cast<LPARAM>(name));
  EXPECT_STREQ(name, L"two");
  const auto caret_line = [&] {
    DWORD caret = 0;
    SendMessageW(window->text_box(), EM_GETSEL, reinterpret_cast<WPARAM>(&caret), 0);
    return SendMessageW(window->text_box(), EM_LINEFROMCHAR, caret, 0);
  };
  window->JumpToSection(1);
  EXPECT_EQ(caret_line(), 3);
  // A click on a row, twice: each jumps.
  for (int i = 0; i < 2; ++i) {
    SendMessageW(window->text_box(), EM_SETSEL, 0, 0);
    // Selecting row 0 while the caret is at 0 lets each jump be seen.
    SendMessageW(list, LB_SETCURSEL, 0, 0);
    SendMessageW(window->handle(), WM_COMMAND, MAKEWPARAM(kEditorSectionsId, LBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(list));
    EXPECT_EQ(caret_line(), 1);
    // The row is unselected after the jump, so clicking the same row again still sends
    // LBN_SELCHANGE.
    EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), LB_ERR);
  }

  TypeAtEnd(*window, L"new=3\r\n[three]");
  EXPECT_TRUE(Modified(*window));
  // The test rebuilds the list explicitly before counting [three].
  window->RefreshSections();
  EXPECT_EQ(SendMessageW(list, LB_GETCOUNT, 0, 0), 3);
  Command(*window, kCommandSave);
  EXPECT_FALSE(Modified(*window));
  EXPECT_EQ(Plain(), "; settings\r\n[one]\r\nk=1\r\n[two]\r\nk=2\r\nnew=3\r\n[three]");
  // The file had not changed on disk, so saving asks nothing.
  EXPECT_TRUE(asked_.empty());

  // Undo, redo, undo; then closing asks, and 保存 writes.
  Command(*window, kCommandUndo);
  EXPECT_EQ(TextOf(window->text_box()), L"; settings\r\n[one]\r\nk=1\r\n[two]\r\nk=2\r\n");
  Command(*window, kCommandRedo);
  EXPECT_THAT(TextOf(window->text_box()), HasSubstr(L"[three]"));
  Command(*window, kCommandRedo);  // nothing to redo
  EXPECT_THAT(TextOf(window->text_box()), HasSubstr(L"[three]"));
  Command(*window, kCommandUndo);
  // IDYES answers the first button, 保存, as the labels below show.
  answers_ = {IDYES};  // 保存
  SendMessageW(window->handle(), WM_CLOSE, 0, 0);
  EXPECT_TRUE(window->IsClosed());
  EXPECT_THAT(asked_, ElementsAre(msg::kAskSave));
  EXPECT_EQ(labels_[0], std::string(msg::kSave) + "/" + std::string(msg::kDontSave) + "/" +
                            std::string(msg::kCancel));
  // The undone text is what gets written.
  EXPECT_EQ(Plain(), "; settings\r\n[one]\r\nk=1\r\n[two]\r\nk=2\r\n");
}

TEST_F(Win32EditorTest, OtherTextsAreRefusedInTheCommandLinesWords) {
  // A wrong password and then no answer cancels quietly: no message box.
  EXPECT_EQ(OpenEditor({L"wrong"}), nullptr);  // then cancelled
  EXPECT_TRUE(asked_.empty());
  EXPECT_NE(OpenEditor({L"\U0001F600", L"73580647"}), nullptr);
  EXPECT_EQ(notes_.back(), msg::kPasswordUnsupported);

  // An explicit length keeps the NUL byte, where the const char* constructor would stop.
  WriteEnciphered(std::string("[s]\r\nk=\0\r\n", 9));
  EXPECT_EQ(OpenEditor(), nullptr);
  ASSERT_EQ(asked_.size(), 1u);
  // A text that is refused after the password is right is reported in a message box, not as a
  // password note.
  EXPECT_THAT(asked_[0], HasSubstr("holds a NUL byte: it is not code page 936 INI text"));
}

TEST_F(Win32EditorTest, AFileChangedOnDiskAsksReloadOverwriteOrCancel) {
  std::unique_ptr<EditorWindow> window = OpenEditor();
  ASSERT_NE(window, nullptr);
  WriteEnciphered("[one]\r\nk=theirs\r\n");
  // Kept as bytes so the file can be put back exactly later.
  const std::string theirs = ReadFileBytes(run_.File("a.ini"));
  TypeAtEnd(*window, L"mine=1");

  answers_ = {IDCANCEL};
  EXPECT_FALSE(window->Save());
  EXPECT_THAT(asked_, ElementsAre(msg::kChangedOnDisk));
  EXPECT_EQ(labels_[0], std::string(msg::kReload) + "/" + std::string(msg::kOverwrite) + "/" +
                            std::string(msg::kCancel));
  // Cancelling writes nothing and keeps the edits unsaved.
  EXPECT_EQ(ReadFileBytes(run_.File("a.ini")), theirs);
  EXPECT_TRUE(Modified(*window));

  answers_ = {IDNO};  // overwrite
  EXPECT_TRUE(window->Save());
  EXPECT_THAT(Plain(), HasSubstr("mine=1"));
  EXPECT_FALSE(Modified(*window));

  // Putting their bytes back makes the disk differ from the last save, so the next save asks
  // again.
  WriteFileBytes(run_.File("a.ini"), theirs);
  TypeAtEnd(*window, L"x");
  answers_ = {IDYES};  // reload
  // Reloading saves nothing, so Save returns false, and the disk text replaces the edits.
  EXPECT_FALSE(window->Save());
  EXPECT_EQ(TextOf(window->text_box()), L"[one]\r\nk=theirs\r\n");
  EXPECT_FALSE(Modified(*window));
  EXPECT_EQ(ReadFileBytes(run_.File("a.ini")), theirs);
}

TEST_F(Win32EditorTest, AnUnconvertibleCharacterIsNamedAndNothingWritten) {
  std::unique_ptr<EditorWindow> window = OpenEditor();
  ASSERT_NE(window, nullptr);
  const std::string before = ReadFileBytes(run_.File("a.ini"));
  for (const auto& [typed, named] :
       {std::pair<std::wstring, std::string>{L"[s]\r\nv=\uD55C", "U+D55C"},
        {std::wstring(L"[s]\r\nw=\xD83D"), "U+FFFD"}}) {
    // Replacing the whole text each round keeps the second case from being added to the first.
    TypeAtEnd(*window, typed, /*over_all=*/true);
    // Cleared so each round counts only its own message.
    asked_.clear();
    EXPECT_FALSE(window->Save());
    ASSERT_EQ(asked_.size(), 1u);
    EXPECT_THAT(asked_[0], HasSubstr(std::string(msg::kNotSaved)));
    // The refused character is named by its code point; a lone surrogate is named U+FFFD, the
    // character DisplayTextOf turned it into.
    EXPECT_THAT(asked_[0], HasSubstr(named));
    EXPECT_EQ(ReadFileBytes(run_.File("a.ini")), before);
    EXPECT_TRUE(Modified(*window));
  }
}

TEST_F(Win32EditorTest, ClosingWithUnsavedChangesAsksAndANewPasswordIsWritten) {
  std::unique_ptr<EditorWindow> window = OpenEditor({L"73580647", L"new"});
  ASSERT_NE(window, nullptr);
  // The second password answer, "new", becomes the password, and the file is written again under
  // it at once.
  window->ChangePassword();
  EXPECT_THAT(asked_, ElementsAre(msg::kPasswordChanged));
  EXPECT_EQ(testing::Decipher(run_.File("a.ini"), "new"),
            "; settings\r\n[one]\r\nk=1\r\n[two]\r\nk=2\r\n");
  const std::string before = ReadFileBytes(run_.File("a.ini"));
  TypeAtEnd(*window, L"x=1");
  answers_ = {IDCANCEL};
  SendMessageW(window->handle(), WM_CLOSE, 0, 0);
  // Cancelling the close keeps the window open.
  EXPECT_FALSE(window->IsClosed());
  answers_ = {IDNO};  // 不保存
  SendMessageW(window->handle(), WM_CLOSE, 0, 0);
  EXPECT_TRUE(window->IsClosed());
  EXPECT_EQ(ReadFileBytes(run_.File("a.ini")), before);
  // Only a.ini is in the folder, so not saving left no other file behind.
  EXPECT_THAT(run_.Names(), ElementsAre("a.ini"));
}

}  // namespace
}  // namespace inicrypt::ui
