// The editor of one enciphered INI file, held in memory only: the window's
// editor (Qt in ui/, Win32 in ui/win32/) shows its text and hands edits back.
//
// The text is shown exactly as it stands: each line as its bytes give it
// (code page 936, converted to UTF-8 for display), the lines joined by LF
// while their own ends (LF or CR LF) are kept aside and given back on save.
// A CR inside a line, which ends no line for the INI reader, is shown as
// U+240D (the symbol for a carriage return) and written back as CR. On
// save, the lines in front of and behind the stretch the user changed keep
// their ends; the lines in it take the file's (its first line end, CR LF
// for a file with none).
//
// Nothing of the plain text is written anywhere but enciphered into the
// file, and the session's copies are wiped when it closes. Texts handed in
// and out for display are UTF-8; the caller wipes its own copies.
#pragma once

#include <inicrypt/ini_document.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "base/cp936_literal.h"
#include "base/status.h"
#include "base/text.h"

namespace inicrypt {

// The editor's texts (code page 936).
namespace msg {
inline constexpr std::string_view kEditorTitle = u8"加密配置编辑器"_cp936;
inline constexpr std::string_view kPasswordPrompt = u8"请输入打开文件的密码:"_cp936;
inline constexpr std::string_view kWrongPassword =
    u8"此密码下文件中没有任何配置节，密码可能不正确，请重新输入"_cp936;
inline constexpr std::string_view kOpen = u8"打开"_cp936;
inline constexpr std::string_view kCancel = u8"取消"_cp936;
inline constexpr std::string_view kCannotOpen = u8"无法打开文件: "_cp936;
inline constexpr std::string_view kNotSaved = u8"保存失败，文件未改变: "_cp936;
inline constexpr std::string_view kChangedOnDisk =
    u8"文件在打开后已被其他程序修改。\n重新载入: 放弃本窗口的修改，读入文件现在的内容\n覆盖: "
    u8"用本窗口的内容替换文件\n取消: 不保存"_cp936;
inline constexpr std::string_view kReload = u8"重新载入"_cp936;
inline constexpr std::string_view kOverwrite = u8"覆盖"_cp936;
inline constexpr std::string_view kAskSave = u8"文件有未保存的修改，是否保存?"_cp936;
inline constexpr std::string_view kSave = u8"保存"_cp936;
inline constexpr std::string_view kDontSave = u8"不保存"_cp936;
inline constexpr std::string_view kNewPasswordPrompt = u8"请输入新密码:"_cp936;
inline constexpr std::string_view kPasswordChanged = u8"密码已修改，文件已用新密码加密保存"_cp936;
inline constexpr std::string_view kSameNewPassword = u8"新密码与原密码相同，文件未改变"_cp936;
inline constexpr std::string_view kSaveFirst = u8"有未保存的修改，请先保存再修改密码"_cp936;
// The menus and actions.
inline constexpr std::string_view kFileMenu = u8"文件(&F)"_cp936;
inline constexpr std::string_view kEditMenu = u8"编辑(&E)"_cp936;
inline constexpr std::string_view kSaveAction = u8"保存(&S)"_cp936;
inline constexpr std::string_view kReloadAction = u8"重新载入(&R)"_cp936;
inline constexpr std::string_view kChangePasswordAction = u8"修改密码(&P)..."_cp936;
inline constexpr std::string_view kCloseAction = u8"关闭(&C)"_cp936;
inline constexpr std::string_view kUndoAction = u8"撤销(&U)"_cp936;
inline constexpr std::string_view kRedoAction = u8"重做(&R)"_cp936;
inline constexpr std::string_view kFindAction = u8"查找(&F)..."_cp936;
inline constexpr std::string_view kFindNextAction = u8"查找下一个(&N)"_cp936;
inline constexpr std::string_view kFindLabel = u8"查找:"_cp936;
inline constexpr std::string_view kNotFound = u8"找不到"_cp936;
inline constexpr std::string_view kSections = u8"配置节"_cp936;
}  // namespace msg

// What a line is to the INI reader, for highlighting.
enum class LineKind {
  kBlank,   // empty, or blanks only
  kHeader,  // a section header
  kKey,     // a key line under a header: key_end is where its "=" is
  kOther,   // any other line: the reader passes over it (comments)
};
struct LineLook {
  LineKind kind = LineKind::kBlank;
  size_t key_end = 0;
};
// line: code page 936, without its line end; under_header: a header line
// comes before it (a key line in front of every header is never read).
LineLook LookOfLine(std::string_view line, bool under_header);
// The name the reader lists a header line under.
Text SectionNameOf(std::string_view header_line);

class EditSession {
 public:
  EditSession() = default;
  ~EditSession() { Close(); }
  EditSession(const EditSession&) = delete;
  EditSession& operator=(const EditSession&) = delete;

  // Reads path and deciphers it under password; on failure the session
  // stays as it was. Refused, in this order: a text that starts with a
  // UTF-8 or UTF-16 mark; a text that is not empty and shows no section
  // header (kind kNoSectionHeader: the password is probably wrong); a
  // text that holds a NUL byte; bytes that are not code page 936 text and
  // so cannot be shown as they stand.
  [[nodiscard]] Status Open(std::string_view path, std::string_view password);
  // Opens the file again under the same password.
  [[nodiscard]] Status Reload();

  // The text for display (UTF-8, lines joined by LF).
  [[nodiscard]] std::string DisplayText() const;
  // The plain text to save for a displayed text. Fails, naming the first
  // character that has no code page 936 form (its line, its place and its
  // code), when one does.
  [[nodiscard]] Status PlainOf(std::string_view display, std::string* plain) const;

  // Converts display back, enciphers it under the password and replaces the
  // file, under the writers' lock. Nothing is written when a character
  // cannot be converted, or, unless overwrite, when the file changed since
  // it was read or saved (kind kFileChanged).
  [[nodiscard]] Status Save(std::string_view display, bool overwrite = false);
  // Writes the file's text, as read or saved last, under new_password
  // (refused when it is empty); the password of the session from then on.
  [[nodiscard]] Status ChangePassword(std::string_view new_password);

  [[nodiscard]] bool is_open() const { return open_; }
  [[nodiscard]] const Text& path() const { return path_; }
  [[nodiscard]] bool HasPassword(std::string_view password) const { return password == password_; }

  // Wipes the text and the password from memory.
  void Close();

 private:
  [[nodiscard]] Status Write(std::string plain, bool overwrite);

  bool open_ = false;
  Text path_;
  Text password_;
  IniDocument document_;
  std::string plain_;  // the file's text as read or saved last
};

}  // namespace inicrypt
