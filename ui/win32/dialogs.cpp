/*
 * Builds the Windows message boxes and the open-file dialog from code page 936 texts. Each call
 * first gathers what it needs into a MessageRequest or FileRequest. That request goes to the test
 * hook when one is set, else to MessageBoxW or GetOpenFileNameW with its texts widened. The
 * answers come back as button codes, as choice numbers, or as a code page 936 path stored in the
 * CommonDlg. AskChoice's labels reach the system's box through a CBT hook on this thread;
 * box_labels and box_hook hold them for one box at a time, between RunMessageBox and LabelButtons.
 */
#include "ui/win32/dialogs.h"

#include <commdlg.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "app/jobs.h"
#include "base/cp936.h"
#include "base/cp936_literal.h"

namespace inicrypt::ui {
namespace {

constexpr std::string_view kErrorCaption = u8"错误"_cp936;
// The file-name buffer: a full path of up to 259 characters and its end.
constexpr size_t kFileNameBuffer = MAX_PATH;

// Function-local statics are made on first use, so a hook can be set before any other static is
// ready; an empty std::function means no hook.
MessageHook& TheMessageHook() {
  static MessageHook hook;
  return hook;
}

FileHook& TheFileHook() {
  static FileHook hook;
  return hook;
}

// The C locale's white space: tab, newline, vertical tab, form feed and carriage return
// (0x09-0x0D), and space.
bool IsTrailingSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// At most limit bytes of text, never ending inside a two-byte character.
std::string_view Head(std::string_view text, size_t limit) {
  // Steps over one byte, or over a lead byte and its second byte together, and stops before a step
  // that would pass limit. Example: "a" then a two-byte character, limit 2: end is 1 after "a",
  // the next step would reach 3, so the result is "a".
  size_t end = 0;
  while (end < text.size()) {
    const size_t step = IsLeadByte(static_cast<unsigned char>(text[end])) ? 2 : 1;
    if (end + step > limit) break;
    end += step;
  }
  // A lead byte that is the text's last byte moves end one past the text; the min keeps substr
  // inside it.
  return text.substr(0, std::min(end, text.size()));
}

// The labels the next message box gives its Yes, No and Cancel buttons as
// it opens (AskChoice). The window's boxes all come on its one thread.
std::vector<std::wstring> box_labels;
HHOOK box_hook = nullptr;

// Sees each CBT event of this thread; at the first activation, the box's own, it renames up to
// three buttons in the order Yes, No, Cancel. It then clears the labels so that later activations
// pass untouched, and it always hands the event on.
LRESULT CALLBACK LabelButtons(int code, WPARAM w, LPARAM l) {
  if (code == HCBT_ACTIVATE && !box_labels.empty()) {
    const auto box = reinterpret_cast<HWND>(w);
    const int buttons[] = {IDYES, IDNO, IDCANCEL};
    for (size_t i = 0; i < std::size(buttons) && i < box_labels.size(); ++i) {
      SetDlgItemTextW(box, buttons[i], box_labels[i].c_str());
    }
    box_labels.clear();
  }
  return CallNextHookEx(box_hook, code, w, l);
}

// The hook's answer, or the system's box's.
int RunMessageBox(const MessageRequest& request) {
  // A hook gets the labels inside the request, so no system hook is set for it.
  if (TheMessageHook()) return TheMessageHook()(request);
  box_labels.clear();
  for (const Text& label : request.labels) box_labels.push_back(Wide(label));
  if (!box_labels.empty()) {
    // Installed only when there are labels, and only for the current thread.
    box_hook = SetWindowsHookExW(WH_CBT, &LabelButtons, nullptr, GetCurrentThreadId());
  }
  const int result = MessageBoxW(nullptr, Wide(request.text).c_str(), Wide(request.caption).c_str(),
                                 request.host_style);
  // Removed once the box has closed, and the labels are cleared, so that no later window is
  // renamed, even if the box never activated.
  if (box_hook != nullptr) UnhookWindowsHookEx(box_hook);
  box_hook = nullptr;
  box_labels.clear();
  return result;
}

// Null for an empty text, else the text itself.
const wchar_t* OrNull(const std::wstring& text) { return text.empty() ? nullptr : text.c_str(); }

std::optional<std::wstring> RunFileDialog(HWND owner, const FileRequest& request) {
  const std::wstring filter = Wide(request.filter);
  const std::wstring title = Wide(request.title);
  const std::wstring folder = Wide(request.initial_folder);
  const std::wstring extension = Wide(request.default_extension);
  // Zero-filled, and the copy below leaves at least the last unit zero, so the starting name
  // always ends in a zero.
  std::vector<wchar_t> buffer(kFileNameBuffer, L'\0');
  const std::wstring file_name = Wide(request.file_name);
  file_name.copy(buffer.data(), std::min(file_name.size(), kFileNameBuffer - 1));

  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = owner;
  dialog.lpstrFilter = OrNull(filter);
  dialog.nFilterIndex = request.filter_index;
  dialog.lpstrFile = buffer.data();
  dialog.nMaxFile = static_cast<DWORD>(buffer.size());
  dialog.lpstrTitle = OrNull(title);
  dialog.lpstrInitialDir = OrNull(folder);
  dialog.lpstrDefExt = OrNull(extension);
  dialog.Flags = request.flags;
  // False for a cancel and for a failure alike; both give nothing.
  if (!GetOpenFileNameW(&dialog)) return std::nullopt;
  return std::wstring(buffer.data());
}

}  // namespace

std::wstring Wide(std::string_view cp936) {
  std::wstring wide;
  (void)Cp936ToWide(cp936, &wide);
  return wide;
}

bool Narrow(std::wstring_view wide, Text* cp936) { return WideToCp936(wide, cp936); }

uint32_t HostStyleOf(int style) {
  const auto bits = static_cast<uint32_t>(style);
  return (bits & MB_SYSTEMMODAL) != 0 ? bits : bits | MB_TASKMODAL;
}

// For example, IDYES (6) becomes 5, kButtonYes, and IDCANCEL (2) becomes 1, kButtonCancel.
int ButtonCodeOf(int host_result) {
  return host_result >= IDOK && host_result <= IDNO ? host_result - 1 : kButtonOk;
}

void SetMessageHook(MessageHook hook) { TheMessageHook() = std::move(hook); }

int ShowMessageBox(std::string_view text, int style, std::string_view caption) {
  MessageRequest request;
  request.text = Text(text);
  request.caption = Text(caption.empty() ? msg::kDefaultCaption : caption);
  request.host_style = HostStyleOf(style);
  return ButtonCodeOf(RunMessageBox(request));
}

int AskChoice(std::string_view text, const std::array<std::string_view, 3>& labels) {
  MessageRequest request;
  request.text = Text(text);
  request.caption = Text(msg::kDefaultCaption);
  request.host_style = HostStyleOf(MB_YESNOCANCEL | MB_ICONQUESTION);
  for (std::string_view label : labels) request.labels.emplace_back(label);
  // The first label answers IDYES and the second IDNO; IDCANCEL, closing the box and a failed box
  // (0) all give 2.
  switch (RunMessageBox(request)) {
    case IDYES:
      return 0;
    case IDNO:
      return 1;
    default:
      return 2;
  }
}

void ShowFatalBox(const Text& box_text) {
  (void)ShowMessageBox(box_text, kStyleIconError, kErrorCaption);
}

Text HostFilterOf(std::string_view filter) {
  while (!filter.empty() && IsTrailingSpace(filter.back())) filter.remove_suffix(1);
  if (filter.empty()) return {};
  Text text(filter);
  if (!text.ends_with("||")) text += "||";
  for (size_t i = 0; i < text.size(); ++i) {
    if (IsLeadByte(static_cast<unsigned char>(text[i]))) {
      // A two-byte character whose second byte is 0x7C stays whole.
      ++i;  // its second byte is never a separator
    } else if (text[i] == '|') {
      text[i] = '\0';
    }
  }
  return text;
}

FileRequest RequestOf(const CommonDlg& dialog) {
  FileRequest request;
  request.filter = HostFilterOf(dialog.filter);
  // dialog.filter_index counts from 0, with negatives taken as 0, and the system counts from 1:
  // index 0 is handed on as 1.
  request.filter_index =
      request.filter.empty() ? 0 : static_cast<uint32_t>(std::max(dialog.filter_index, 0)) + 1;
  // Cut in bytes below the buffer, never inside a character.
  request.file_name = Text(Head(dialog.file_name, kFileNameBuffer - 1));
  request.title = dialog.dialog_title;
  request.initial_folder = dialog.initial_folder;
  // The system adds a dot of its own before the default extension.
  std::string_view extension = dialog.default_extension;
  if (extension.starts_with('.')) extension.remove_prefix(1);
  request.default_extension = Text(extension);
  // The current folder stays the run directory (OFN_NOCHANGEDIR), as it
  // does with the Qt dialog: a relative path typed into the path box means
  // the same file before and after a dialog.
  request.flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR |
                  OFN_EXPLORER | OFN_ENABLESIZING;
  // Added only when the CommonDlg asks for an existing file.
  if (dialog.file_must_exist) request.flags |= OFN_FILEMUSTEXIST;
  return request;
}

void SetFileHook(FileHook hook) { TheFileHook() = std::move(hook); }

FileChoice ChooseFile(HWND owner, CommonDlg& dialog) {
  const FileRequest request = RequestOf(dialog);
  // Taken before the dialog opens, and given back only when that window still exists.
  const HWND had_focus = GetFocus();
  const std::optional<std::wstring> chosen =
      TheFileHook() ? TheFileHook()(request) : RunFileDialog(owner, request);
  if (had_focus != nullptr && IsWindow(had_focus)) SetFocus(had_focus);
  if (!chosen) return FileChoice::kCancelled;
  Text path;
  // A path with no code page 936 form leaves dialog.file_name as it was.
  if (!Narrow(*chosen, &path)) return FileChoice::kUnrepresentable;
  dialog.file_name = path;
  return FileChoice::kChosen;
}

bool RegisterToolWindowClass(HINSTANCE instance, WNDPROC procedure,
                             const wchar_t* class_name) {
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = procedure;
  window_class.hInstance = instance;
  window_class.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  // The system's way of naming a system colour as the class brush: the colour index plus one.
  window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  window_class.lpszClassName = class_name;
  // Both icons come from the DEFAULT_ICON resource, at the system's large and small icon sizes.
  window_class.hIcon = static_cast<HICON>(
      LoadImageW(instance, L"DEFAULT_ICON", IMAGE_ICON, GetSystemMetrics(SM_CXICON),
                 GetSystemMetrics(SM_CYICON), LR_DEFAULTCOLOR));
  window_class.hIconSm = static_cast<HICON>(
      LoadImageW(instance, L"DEFAULT_ICON", IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                 GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR));
  return RegisterClassExW(&window_class) != 0;
}

}  // namespace inicrypt::ui
