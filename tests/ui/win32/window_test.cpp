// The Win32 window: what it hands to the system's dialogs, and the window
// built in this process with the dialogs answered by hooks.
// clang-format off
#include <windows.h>
#include <commdlg.h>  // after windows.h
#include <shellapi.h>
#include <shlobj.h>
// clang-format on
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/convert.h"
#include "app/events.h"
#include "app/jobs.h"
#include "base/cp936.h"
#include "base/cp936_literal.h"
#include "host/folders.h"
#include "tests/support/app_support.h"
#include "ui/layout.h"
#include "ui/win32/dialogs.h"
#include "ui/win32/main_window.h"

namespace inicrypt::ui {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::ReadFileBytes;
using testing::TempRunDirectory;
using testing::WriteFileBytes;

// Each case pairs a filter as the program writes it with the bytes HostFilterOf must produce.
// Every '|' becomes a zero byte, and trailing white space is dropped before that. The result ends
// in exactly two zeros, so a filter that already ends in "||" gets no extra one. A blank or empty
// filter gives an empty string.
TEST(Win32DialogsTest, FilterReachesTheSystemWithItsZeroBytes) {
  using namespace std::string_literals;
  // Both fields are std::string values built with the s suffix, so the embedded zero bytes
  // survive; a literal read as a C string would end at its first zero.
  struct Case {
    std::string filter;
    std::string host;
  } cases[] = {
      {std::string(kConfigFileFilter),
       std::string(u8"文本文件(*.ini)\0*.ini\0图片(*.jpg)\0*.jpg\0\0"_cp936)},
      {"A|*.a||", "A\0*.a\0\0"s},       // already ends in "||"
      {"A|*.a \t\r\n", "A\0*.a\0\0"s},  // white space dropped first
      {" \t", ""},
      {"", ""},
      // 0x7C as the second byte of a two-byte character is no separator.
      {"\x81\x7C|*.b", "\x81\x7C\0*.b\0\0"s},
  };
  // The failure message is tagged with the input filter; for the empty case that tag is empty.
  for (const Case& c : cases) EXPECT_EQ(HostFilterOf(c.filter), c.host) << c.filter;
}

// RequestOf turns the program's dialog settings into what the system dialog gets. With only a
// filter and a folder set, the first filter is selected, the title stays empty, the default
// extension comes out as "ini", and the flags are a fixed set.
TEST(Win32DialogsTest, RequestCarriesTheSettingsAndFlags) {
  CommonDlg dialog;
  dialog.filter = Text(kConfigFileFilter);
  dialog.initial_folder = "C:\\Users\\u\\Desktop\\";
  FileRequest request = RequestOf(dialog);
  EXPECT_EQ(request.filter_index, 1u);
  EXPECT_EQ(request.initial_folder, dialog.initial_folder);
  EXPECT_EQ(request.title, "");
  EXPECT_EQ(request.default_extension, "ini");
  EXPECT_EQ(
      request.flags,
      static_cast<uint32_t>(OFN_HIDEREADONLY | OFN_FILEMUSTEXIST | OFN_OVERWRITEPROMPT |
                            OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR | OFN_EXPLORER | OFN_ENABLESIZING));
  // A negative index is clamped to the first filter.
  dialog.filter_index = -3;
  EXPECT_EQ(RequestOf(dialog).filter_index, 1u);
  // Index 1 reaches the system as 2, so a program index n of zero or more becomes n+1 on the
  // system side.
  dialog.filter_index = 1;
  EXPECT_EQ(RequestOf(dialog).filter_index, 2u);
  // With no filter there is nothing to select, and the system gets index 0.
  dialog.filter.clear();
  EXPECT_EQ(RequestOf(dialog).filter_index, 0u);
  // The buffer holds at most 259 bytes, never half a character.
  dialog.file_name = std::string(258, 'a') + "\xC5\xE4";
  // 258 'a' plus a two-byte character would be 260 bytes. The pair is dropped whole rather than
  // split, leaving 258.
  EXPECT_EQ(RequestOf(dialog).file_name, std::string(258, 'a'));
  // 257 'a' plus the two-byte character is exactly 259 bytes, so it fits whole.
  dialog.file_name = std::string(257, 'a') + "\xC5\xE4";
  EXPECT_EQ(RequestOf(dialog).file_name, dialog.file_name);
}

// Named styles gain the 0x2000 bit, as both cases show. ButtonCodeOf maps system results to
// program codes.
TEST(Win32DialogsTest, MessageStyleAndButtonCodes) {
  EXPECT_EQ(HostStyleOf(kStyleOk), 0x2000u);
  EXPECT_EQ(HostStyleOf(kStyleYesNoQuestion), 0x2024u);
  EXPECT_EQ(HostStyleOf(0x1010), 0x1010u);  // system-modal stays as it is
  // Pairs of system result and program code. IDOK, 0, 8 and -1 all give 0, so any result not
  // listed reads as OK.
  const int codes[][2] = {{0, 0},        {IDOK, 0},  {IDCANCEL, 1}, {IDABORT, 2}, {IDRETRY, 3},
                          {IDIGNORE, 4}, {IDYES, 5}, {IDNO, 6},     {8, 0},       {-1, 0}};
  for (const auto& [result, code] : codes) EXPECT_EQ(ButtonCodeOf(result), code) << result;

  std::vector<MessageRequest> shown;
  // The hook replaces the real box, records each request and answers IDYES. ShowMessageBox must
  // turn that answer back into kButtonYes.
  SetMessageHook([&](const MessageRequest& request) {
    shown.push_back(request);
    return IDYES;
  });
  EXPECT_EQ(ShowMessageBox(msg::kOfferSample, kStyleYesNoQuestion), kButtonYes);
  // ShowFatalBox goes through the same hook, so it is captured as the second request.
  ShowFatalBox("x");
  // Clearing the hook lets later tests show real boxes again.
  SetMessageHook({});
  ASSERT_EQ(shown.size(), 2u);
  // ShowMessageBox was called without a caption, so this is the default caption.
  EXPECT_EQ(shown[0].caption, u8"信息："_cp936);
  EXPECT_EQ(shown[0].host_style, 0x2024u);
  // The fatal error box: caption "错误", the error icon, task-modal.
  EXPECT_EQ(shown[1].caption, u8"错误"_cp936);
  EXPECT_EQ(shown[1].host_style, 0x2010u);
}

// The window built in this process, its boxes and dialog answered by hooks.
class Win32WindowTest : public ::testing::Test {
 protected:
  // The hooks are set before Create, so no box or dialog during the test reaches the real system.
  // Each box records its text, whether the encrypt button was enabled and whether the window was
  // visible at that moment. It then takes the next queued answer, or IDOK once the queue is empty.
  void SetUp() override {
    SetMessageHook([this](const MessageRequest& request) {
      asked_.push_back(request.text);
      // While there is no window handle, false is recorded instead of querying a control that does
      // not exist.
      buttons_enabled_.push_back(window_.handle() != nullptr &&
                                 IsWindowEnabled(window_.Control(kEncryptButton)));
      visible_when_asked_.push_back(window_.handle() != nullptr &&
                                    IsWindowVisible(window_.handle()));
      if (answers_.empty()) return IDOK;
      const int answer = answers_.front();
      answers_.erase(answers_.begin());
      return answer;
    });
    SetFileHook([this](const FileRequest& request) {
      file_requests_.push_back(request);
      return next_file_;
    });
    // Jobs pump events while they run. Routing the pump to PumpEvents lets a message posted before
    // a click, such as the Esc in a later test, reach the window mid-job.
    SetEventPump([this] { PumpEvents(window_); });
    ASSERT_TRUE(window_.Create());
  }
  // Clearing the hooks keeps lambdas that capture this fixture from being called after it is gone.
  void TearDown() override {
    SetMessageHook({});
    SetFileHook({});
    SetEventPump({});
  }

  // Reads at most 299 characters plus the terminator. The zeroed buffer gives an empty string if
  // the call fails.
  std::wstring BoxText(std::string_view name) {
    wchar_t text[300] = {};
    GetWindowTextW(window_.Control(name), text, 300);
    return text;
  }
  // SendMessageW waits for the handler, so a job started by the click has finished when Click
  // returns.
  void Click(std::string_view name) { SendMessageW(window_.Control(name), BM_CLICK, 0, 0); }

  TempRunDirectory run_;
  MainWindow window_;
  std::vector<int> answers_;
  std::vector<Text> asked_;
  std::vector<bool> buttons_enabled_;
  std::vector<bool> visible_when_asked_;
  std::vector<FileRequest> file_requests_;
  // What the file hook returns; nullopt acts as a cancelled dialog.
  std::optional<std::wstring> next_file_;
};

// Every row of kControls is checked against the live control: its parent, id, place within the
// parent, size, text and font.
TEST_F(Win32WindowTest, ControlsStandWhereTheTableSays) {
  RECT frame{};
  GetWindowRect(window_.handle(), &frame);
  EXPECT_EQ(frame.right - frame.left, kOuterWidth);
  EXPECT_EQ(frame.bottom - frame.top, kOuterHeight);
  // Create leaves the window hidden; only starting it shows it.
  EXPECT_FALSE(IsWindowVisible(window_.handle()));
  // A class background brush given as a system colour is stored as that colour index plus one.
  EXPECT_EQ(GetClassLongPtrW(window_.handle(), GCLP_HBRBACKGROUND), COLOR_BTNFACE + 1);
  const auto gui_font = reinterpret_cast<LRESULT>(GetStockObject(DEFAULT_GUI_FONT));
  for (const ControlRow& row : kControls) {
    const HWND control = window_.Control(row.name);
    ASSERT_NE(control, nullptr);
    // An empty parent in the table means the main window itself.
    const HWND parent = row.parent.empty() ? window_.handle() : window_.Control(row.parent);
    EXPECT_EQ(GetParent(control), parent);
    EXPECT_EQ(GetDlgCtrlID(control), ControlIdOf(row.name));
    RECT place{};
    GetWindowRect(control, &place);
    // GetWindowRect gives screen coordinates. Mapping both corners into the parent makes them
    // comparable with the table's x and y.
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&place), 2);
    EXPECT_EQ(place.left, row.x);
    EXPECT_EQ(place.top, row.y);
    EXPECT_EQ(place.right - place.left, row.width);
    EXPECT_EQ(place.bottom - place.top, row.height);
    EXPECT_EQ(BoxText(row.name), Wide(row.text));
    EXPECT_EQ(SendMessageW(control, WM_GETFONT, 0, 0), gui_font);
  }
  // The password box masks with "*" and gives the real text.
  EXPECT_EQ(SendMessageW(window_.Control(kPasswordBox), EM_GETPASSWORDCHAR, 0, 0), '*');
  Text text;
  ASSERT_EQ(window_.PasswordText(&text), ControlText::kOk);
  EXPECT_EQ(text, kDefaultPassword);
  // A path with no code page 936 form is refused, not mangled.
  SetWindowTextW(window_.Control(kPathBox), L"C:\\\U0001F600.ini");
  EXPECT_EQ(window_.PathText(&text), ControlText::kUnrepresentable);
  EXPECT_EQ(text, "");
}

// The queued IDYES answers the start-up offer, so the sample file is written before the window
// shows.
TEST_F(Win32WindowTest, StartUpAsksFirstAndTheButtonsRunTheJobs) {
  answers_ = {IDYES};
  StartMainWindow(window_);
  // One box was asked, and the window was still hidden when it was.
  EXPECT_THAT(visible_when_asked_, ElementsAre(false));
  EXPECT_TRUE(IsWindowVisible(window_.handle()));
  ASSERT_EQ(ReadFileBytes(run_.File(kSampleFileName)), SampleConfiguration);

  std::wstring sample;
  ASSERT_TRUE(Cp936ToWide(run_.File(kSampleFileName), &sample));
  // The fake dialog must hand back the path as the path box shows it, so the code page 936 file
  // name is widened first.
  next_file_ = sample;
  Click(kChooseButton);
  ASSERT_EQ(file_requests_.size(), 1u);
  // The dialog opens on the desktop and gets the host form of the config filter.
  EXPECT_EQ(file_requests_[0].initial_folder, SpecialFolder(FolderKind::kDesktop));
  EXPECT_EQ(file_requests_[0].filter, HostFilterOf(kConfigFileFilter));
  EXPECT_EQ(BoxText(kPathBox), sample);

  Click(kEncryptButton);
  // A finished encryption empties the path box.
  EXPECT_EQ(BoxText(kPathBox), L"");
  // Encryption writes config.ini into the run directory, and it deciphers with the default
  // password to the sample.
  EXPECT_EQ(testing::Decipher(run_.File("config.ini"), kDefaultPassword), SampleConfiguration);
  std::wstring config;
  ASSERT_TRUE(Cp936ToWide(run_.File("config.ini"), &config));
  SetWindowTextW(window_.Control(kPathBox), config.c_str());
  Click(kDecryptButton);
  // Three boxes were asked: the start-up offer, then one completion message for each job.
  EXPECT_THAT(asked_, ElementsAre(msg::kOfferSample, msg::kEncrypted, msg::kDecrypted));
  EXPECT_EQ(ReadFileBytes(run_.File(kDecryptedFileName)), SampleConfiguration);
  // The buttons were off while each job ran, and are on again.
  EXPECT_THAT(buttons_enabled_, ElementsAre(true, false, false));
  EXPECT_TRUE(IsWindowEnabled(window_.Control(kEncryptButton)));

  next_file_.reset();  // a cancel puts the file chosen last back
  Click(kChooseButton);
  EXPECT_EQ(BoxText(kPathBox), sample);
}

TEST_F(Win32WindowTest, EscDuringAJobClosesTheWindowAndKeepsConfig) {
  std::string plain;
  for (int i = 0; i < 50; ++i) plain += "[s" + std::to_string(i) + "]\r\nk=v\r\n";
  WriteFileBytes(run_.File("plain.ini"), plain);
  // An existing config.ini shows whether an interrupted job leaves it as it was.
  WriteFileBytes(run_.File("config.ini"), "old");
  StartMainWindow(window_);
  std::wstring path;
  ASSERT_TRUE(Cp936ToWide(run_.File("plain.ini"), &path));
  SetWindowTextW(window_.Control(kPathBox), path.c_str());
  // Esc pressed in the password box, seen by the job's first ProcessEvents.
  PostMessageW(window_.Control(kPasswordBox), WM_KEYDOWN, VK_ESCAPE, 0);
  Click(kEncryptButton);
  EXPECT_TRUE(window_.IsClosed());
  // Closing destroys the window, so its handle is null afterwards.
  EXPECT_EQ(window_.handle(), nullptr);
  // The abandoned job shows no completion or error box.
  EXPECT_THAT(asked_, IsEmpty());
  EXPECT_EQ(ReadFileBytes(run_.File("config.ini")), "old");
  // No partial output or other file is left; only the two files written here remain.
  EXPECT_THAT(run_.Names(), ElementsAre("config.ini", "plain.ini"));
  // The quit request is left for the main loop, which ends with 0.
  EXPECT_EQ(RunMessageLoop(window_), 0);
}

TEST_F(Win32WindowTest, AFileDroppedOnThePathBoxFillsIt) {
  const std::wstring path = L"C:\\\u914D\u7F6E \u76EE\u5F55\\a.ini";
  // A drop of two files, as the system hands it over: the first is taken.
  const std::wstring names = path + L'\0' + L"C:\\b.ini" + L'\0' + L'\0';
  // GHND gives zeroed, movable memory. The block is a DROPFILES header followed by the wide name
  // list, which ends in two zeros.
  const HGLOBAL drop = GlobalAlloc(GHND, sizeof(DROPFILES) + names.size() * sizeof(wchar_t));
  ASSERT_NE(drop, nullptr);
  auto* files = static_cast<DROPFILES*>(GlobalLock(drop));
  // pFiles is the byte offset of the names from the start of the block, so the names start right
  // after the header.
  files->pFiles = sizeof(DROPFILES);
  files->fWide = TRUE;
  // files + 1 points just past the header, which is where pFiles says the names begin.
  names.copy(reinterpret_cast<wchar_t*>(files + 1), names.size());
  GlobalUnlock(drop);
  // The drop is sent straight to the path box, as the shell would send it to a window that accepts
  // files.
  SendMessageW(window_.Control(kPathBox), WM_DROPFILES, reinterpret_cast<WPARAM>(drop), 0);
  EXPECT_EQ(BoxText(kPathBox), path);
  // Only the path box accepts dropped files; the main window does not.
  EXPECT_NE(GetWindowLongPtrW(window_.Control(kPathBox), GWL_EXSTYLE) & WS_EX_ACCEPTFILES, 0);
  EXPECT_EQ(GetWindowLongPtrW(window_.handle(), GWL_EXSTYLE) & WS_EX_ACCEPTFILES, 0);
}

TEST_F(Win32WindowTest, TabCyclesThroughTheControls) {
  // An existing config.ini means start-up has no sample to offer.
  WriteFileBytes(run_.File("config.ini"), "x");
  StartMainWindow(window_);
  SetFocus(window_.Control(kPathBox));
  std::vector<int> visited;
  for (int i = 0; i < 5; ++i) {
    // Each Tab is built as the message loop would see it, aimed at the focused control, and handed
    // to PreTranslate instead of being dispatched.
    MSG tab{GetFocus(), WM_KEYDOWN, VK_TAB, 0, 0, {}};
    EXPECT_TRUE(window_.PreTranslate(tab));
    visited.push_back(GetDlgCtrlID(GetFocus()));
  }
  // Focus runs path, choose, decrypt, encrypt, password and back to path, wrapping after five
  // presses.
  EXPECT_THAT(visited, ElementsAre(ControlIdOf(kChooseButton), ControlIdOf(kDecryptButton),
                                   ControlIdOf(kEncryptButton), ControlIdOf(kPasswordBox),
                                   ControlIdOf(kPathBox)));
  MSG other{GetFocus(), WM_KEYDOWN, 'A', 0, 0, {}};
  // Keys other than Tab are left for normal dispatch.
  EXPECT_FALSE(window_.PreTranslate(other));
}

}  // namespace
}  // namespace inicrypt::ui
