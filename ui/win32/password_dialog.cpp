/*
 * Asks for a password in a modal dialog built at run time from an in-memory template that names no
 * control. AskPasswordInDialog hands a Question to DialogBoxIndirectParamW. On WM_INITDIALOG,
 * QuestionProc stores it in DWLP_USER, and BuildQuestion adds the prompt, the box, the optional
 * note and two buttons, all scaled to the screen's density. When OK or Cancel comes, TakeAnswer
 * copies the box's text into the question and overwrites the box. Only an IDOK result returns the
 * answer; any other result wipes it and returns nothing.
 */
#include "ui/win32/password_dialog.h"

#include <vector>

#include "app/convert.h"
#include "app/edit_session.h"
#include "ui/win32/dialogs.h"
#include "ui/win32/editor_text.h"

namespace inicrypt::ui {
namespace {

// Sizes in pixels at 96 dots per inch, scaled to the screen's density.
constexpr int kDesignDpi = 96;
constexpr int kWidth = 300;
constexpr int kMargin = 10;
constexpr int kLine = 20;
constexpr int kBoxHeight = 22;
constexpr int kNoteHeight = 32;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 24;

struct Question {
  std::string_view prompt;
  std::string_view note;
  std::wstring answer;
  int dpi = kDesignDpi;
};

// MulDiv rounds the scaled value; at 144 dots per inch, kWidth 300 becomes 450.
int Scaled(const Question& question, int pixels) {
  return MulDiv(pixels, question.dpi, kDesignDpi);
}

HWND AddControl(HWND dialog, const wchar_t* type, const std::wstring& text, DWORD style, int id,
                RECT place) {
  const HWND control = CreateWindowExW(
      type == std::wstring_view(L"EDIT") ? WS_EX_CLIENTEDGE : 0, type, text.c_str(),
      WS_CHILD | WS_VISIBLE | style, place.left, place.top, place.right - place.left,
      place.bottom - place.top, dialog, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
      GetModuleHandleW(nullptr), nullptr);
  SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)),
               FALSE);
  return control;
}

// Builds the controls, sizes the dialog to them and centres it.
void BuildQuestion(HWND dialog, Question& question) {
  HDC screen = GetDC(nullptr);
  // The density comes from the whole screen's LOGPIXELSY, with 96 when no screen device context
  // can be had.
  question.dpi = screen != nullptr ? GetDeviceCaps(screen, LOGPIXELSY) : kDesignDpi;
  if (screen != nullptr) ReleaseDC(nullptr, screen);
  const auto s = [&](int pixels) { return Scaled(question, pixels); };
  SetWindowTextW(dialog, Wide(msg::kEditorTitle).c_str());
  int y = s(kMargin);
  const int width = s(kWidth - 2 * kMargin);
  AddControl(dialog, L"STATIC", Wide(question.prompt), SS_LEFT | SS_NOPREFIX, kPromptId,
             {s(kMargin), y, s(kMargin) + width, y + s(kLine)});
  y += s(kLine);
  const HWND box = AddControl(dialog, L"EDIT", Wide(kDefaultPassword),
                              ES_LEFT | ES_AUTOHSCROLL | ES_PASSWORD | WS_TABSTOP, kPasswordBoxId,
                              {s(kMargin), y, s(kMargin) + width, y + s(kBoxHeight)});
  SendMessageW(box, EM_SETPASSWORDCHAR, '*', 0);
  // Half a margin separates the box from what follows; at 96 dots per inch that is 5 pixels.
  y += s(kBoxHeight) + s(kMargin) / 2;
  if (!question.note.empty()) {
    AddControl(dialog, L"STATIC", Wide(question.note), SS_LEFT | SS_NOPREFIX, kNoteId,
               {s(kMargin), y, s(kMargin) + width, y + s(kNoteHeight)});
    y += s(kNoteHeight);
  }
  y += s(kMargin) / 2;
  const int right = s(kMargin) + width;
  // At 96 dots per inch, width is 280 and right is 290, so Cancel spans 215..290 and Open spans
  // 130..205, one margin to its left.
  AddControl(dialog, L"BUTTON", Wide(msg::kCancel), BS_PUSHBUTTON | WS_TABSTOP, IDCANCEL,
             {right - s(kButtonWidth), y, right, y + s(kButtonHeight)});
  AddControl(dialog, L"BUTTON", Wide(msg::kOpen), BS_DEFPUSHBUTTON | WS_TABSTOP, IDOK,
             {right - 2 * s(kButtonWidth) - s(kMargin), y, right - s(kButtonWidth) - s(kMargin),
              y + s(kButtonHeight)});
  // This is the client area the controls need; AdjustWindowRectEx grows it to the outer frame for
  // the dialog's styles before the dialog is centred.
  RECT frame{0, 0, s(kWidth), y + s(kButtonHeight) + s(kMargin)};
  AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongPtrW(dialog, GWL_STYLE)), FALSE,
                     static_cast<DWORD>(GetWindowLongPtrW(dialog, GWL_EXSTYLE)));
  const int w = frame.right - frame.left;
  const int h = frame.bottom - frame.top;
  SetWindowPos(dialog, nullptr, (GetSystemMetrics(SM_CXSCREEN) - w) / 2,
               (GetSystemMetrics(SM_CYSCREEN) - h) / 2, w, h, SWP_NOZORDER);
  SetFocus(box);
  // Selecting the whole default password lets typing replace it outright.
  SendMessageW(box, EM_SETSEL, 0, -1);
}

// Takes the box's text into the answer and wipes it from the box: the same
// number of characters written over it first, so that the box's own buffer
// holds them in place of the password.
void TakeAnswer(HWND dialog, Question& question) {
  const HWND box = GetDlgItem(dialog, kPasswordBoxId);
  // The extra character is room for the terminating null that GetWindowTextW writes; the resize
  // then keeps only the characters it copied.
  std::wstring text(static_cast<size_t>(GetWindowTextLengthW(box)) + 1, L'\0');
  text.resize(static_cast<size_t>(GetWindowTextW(box, text.data(), static_cast<int>(text.size()))));
  // The box's text is overwritten with as many stars before being cleared.
  SetWindowTextW(box, std::wstring(text.size(), L'*').c_str());
  SetWindowTextW(box, L"");
  Wipe(&question.answer);
  question.answer = std::move(text);
}

INT_PTR CALLBACK QuestionProc(HWND dialog, UINT message, WPARAM w, LPARAM l) {
  // Before WM_INITDIALOG, DWLP_USER is still 0, so question is null; only the WM_COMMAND case
  // dereferences it, and that comes after initialisation.
  auto* question = reinterpret_cast<Question*>(GetWindowLongPtrW(dialog, DWLP_USER));
  switch (message) {
    case WM_INITDIALOG:
      SetWindowLongPtrW(dialog, DWLP_USER, l);
      BuildQuestion(dialog, *reinterpret_cast<Question*>(l));
      // Returning FALSE keeps the focus BuildQuestion put on the box, rather than letting the
      // dialog manager choose a control.
      return FALSE;  // the focus is set: on the box
    case WM_CTLCOLORSTATIC:
      // Other static controls keep the default colours.
      if (GetDlgCtrlID(reinterpret_cast<HWND>(l)) != kNoteId) return FALSE;
      SetTextColor(reinterpret_cast<HDC>(w), RGB(0xB0, 0x00, 0x20));
      SetBkMode(reinterpret_cast<HDC>(w), TRANSPARENT);
      // The returned system brush paints the note's background in the button-face colour behind
      // its transparent text.
      return reinterpret_cast<INT_PTR>(GetSysColorBrush(COLOR_BTNFACE));
    case WM_COMMAND:
      if (LOWORD(w) == IDOK || LOWORD(w) == IDCANCEL) {
        TakeAnswer(dialog, *question);  // wiped from the box either way
        EndDialog(dialog, LOWORD(w));
        return TRUE;
      }
      return FALSE;
    default:
      return FALSE;
  }
}

// An empty modal dialog of the system's class, its controls added when it
// starts: the template names no control.
std::vector<WORD> EmptyTemplate() {
  // A DLGTEMPLATE is followed by three zero words for menu, class and title. cdit stays 0, and
  // DS_SETFONT is absent, so no font fields follow.
  std::vector<WORD> words(sizeof(DLGTEMPLATE) / sizeof(WORD) + 3, 0);  // no menu, class, title
  auto* header = reinterpret_cast<DLGTEMPLATE*>(words.data());
  header->style = DS_MODALFRAME | DS_SETFOREGROUND | WS_POPUP | WS_CAPTION | WS_SYSMENU;
  return words;
}

}  // namespace

std::optional<std::wstring> AskPasswordInDialog(HWND owner, std::string_view prompt,
                                                std::string_view note) {
  Question question{prompt, note, {}};
  std::vector<WORD> dialog_template = EmptyTemplate();
  const INT_PTR result = DialogBoxIndirectParamW(
      GetModuleHandleW(nullptr), reinterpret_cast<const DLGTEMPLATE*>(dialog_template.data()),
      owner, &QuestionProc, reinterpret_cast<LPARAM>(&question));
  // Any result other than IDOK (a cancel, or -1 when the dialog cannot be made) wipes the answer
  // and returns nothing.
  if (result != IDOK) {
    Wipe(&question.answer);
    return std::nullopt;
  }
  return std::move(question.answer);
}

}  // namespace inicrypt::ui
