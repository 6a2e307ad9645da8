#include "app/edit_session.h"

#include <cstdio>
#include <utility>
#include <vector>

#include "app/jobs.h"
#include "app/text_checks.h"
#include "base/cp936.h"
#include "base/secure_clear.h"
#include "ini/ini_text.h"
#include "ini/line_rules.h"

namespace inicrypt {
namespace {

// U+240D, the symbol for a carriage return: a CR inside a line on screen.
constexpr std::string_view kCrSymbol = "\xE2\x90\x8D";

// One line of a text: its bytes and its end ("\n", "\r\n", or empty for the
// last piece, after the last LF).
struct Piece {
  std::string_view content;
  std::string_view end;
};

std::vector<Piece> PiecesOf(std::string_view text) {
  std::vector<Piece> pieces;
  size_t start = 0;
  for (size_t lf = text.find('\n'); lf != std::string_view::npos; lf = text.find('\n', start)) {
    const size_t cr = lf > start && text[lf - 1] == '\r' ? 1 : 0;
    pieces.push_back({text.substr(start, lf - start - cr), text.substr(lf - cr, cr + 1)});
    start = lf + 1;
  }
  pieces.push_back({text.substr(start), {}});
  return pieces;
}

// The end a line typed into the text gets: the file's first, else CR LF
// (what the INI writer writes).
std::string_view EndOfFile(const std::vector<Piece>& pieces) {
  return pieces.size() > 1 ? pieces.front().end : std::string_view("\r\n");
}

// The contents of pieces joined by LF.
std::string Joined(const std::vector<Piece>& pieces) {
  std::string joined;
  for (const Piece& piece : pieces) {
    if (&piece != &pieces.front()) joined += '\n';
    joined += piece.content;
  }
  return joined;
}

std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to) {
  std::string out;
  out.reserve(text.size());
  size_t start = 0;
  for (size_t at = text.find(from); at != std::string_view::npos; at = text.find(from, start)) {
    out.append(text.substr(start, at - start)).append(to);
    start = at + from.size();
  }
  out.append(text.substr(start));
  return out;
}

// The bytes of the UTF-8 character at i (valid UTF-8 assumed).
size_t Utf8Width(std::string_view utf8, size_t i) {
  const auto b = static_cast<unsigned char>(utf8[i]);
  const size_t width = b < 0xC0 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
  return i + width <= utf8.size() ? width : utf8.size() - i;
}

uint32_t CodeOf(std::string_view c) {
  const auto b0 = static_cast<unsigned char>(c[0]);
  if (c.size() == 1) return b0;
  uint32_t code = b0 & (0x7Fu >> c.size());
  for (size_t k = 1; k < c.size(); ++k)
    code = (code << 6) | (static_cast<unsigned char>(c[k]) & 0x3Fu);
  return code;
}

// The editor's refusals. Named here, at namespace scope: clang 14 crashes on
// a code page 936 literal spelled inside a function body.
constexpr std::string_view kAtLine = u8"第 "_cp936;
constexpr std::string_view kAtColumn = u8" 行第 "_cp936;
constexpr std::string_view kCharacter = u8" 个字符 "_cp936;
constexpr std::string_view kNotConverted = u8" 无法转换为代码页 936，未写入任何内容"_cp936;
constexpr std::string_view kTextNotConverted = u8"文本无法转换为代码页 936，未写入任何内容"_cp936;

// The refusal naming the first character of utf8 with no code page 936 form.
Status Unconvertible(std::string_view utf8) {
  size_t line = 1;
  size_t column = 1;
  Text ignored;
  const WipeOnExit wipe(ignored);
  for (size_t i = 0; i < utf8.size();) {
    const std::string_view c = utf8.substr(i, Utf8Width(utf8, i));
    if (!Utf8ToCp936(c, &ignored)) {
      char code[16];
      std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(CodeOf(c)));
      std::string message(kAtLine);
      message.append(std::to_string(line)).append(kAtColumn);
      message.append(std::to_string(column)).append(kCharacter).append(code);
      return Status::Error(message.append(kNotConverted));
    }
    column = c == "\n" ? 1 : column + 1;
    line += c == "\n" ? 1 : 0;
    i += c.size();
  }
  return Status::Error(std::string(kTextNotConverted));
}

// The plain text of new lines (joined by LF): the lines the user left in
// front of and behind the changed stretch keep the ends they had in old.
std::string WithLineEnds(std::string_view joined, std::string_view old) {
  const std::vector<Piece> was = PiecesOf(old);
  const std::vector<Piece> now = PiecesOf(joined);  // every end "\n", the last none
  const size_t most = std::min(was.size(), now.size());
  size_t front = 0;
  while (front < most && was[front].content == now[front].content) ++front;
  size_t back = 0;
  while (back < most - front &&
         was[was.size() - 1 - back].content == now[now.size() - 1 - back].content) {
    ++back;
  }
  const std::string_view usual = EndOfFile(was);
  std::string plain;
  plain.reserve(joined.size() + now.size());
  for (size_t i = 0; i < now.size(); ++i) {
    std::string_view end = usual;
    if (i < front) end = was[i].end;
    if (i >= now.size() - back) end = was[was.size() - (now.size() - i)].end;
    if (end.empty()) end = usual;       // a last line that is no longer last
    if (i + 1 == now.size()) end = {};  // the text ends where the user's ends
    plain.append(now[i].content).append(end);
  }
  return plain;
}

}  // namespace

LineLook LookOfLine(std::string_view line, bool under_header) {
  if (ini::TrimView(line).empty()) return {LineKind::kBlank, 0};
  if (ini::HeaderLine(line)) return {LineKind::kHeader, 0};
  const size_t eq = ini::FindEquals(line);
  if (eq != ini::kNoEquals && under_header) return {LineKind::kKey, eq};
  return {LineKind::kOther, 0};
}

Text SectionNameOf(std::string_view header_line) { return ini::ListedName(header_line); }

Status EditSession::Open(std::string_view path, std::string_view password) {
  IniDocument document;
  IniOptions options;
  options.check_header = false;  // a mark hides the first header: checked below, in order
  if (Status s = IniDocument::Open(path, password, &document, options); !s.ok()) return s;
  std::string plain = document.PlainText();
  WipeOnExit wipe(plain);
  if (Status s = CheckIniText(plain, path, /*marks_only=*/true); !s.ok()) return s;
  if (!plain.empty() && !ini::HoldsHeaderLine(plain)) {
    return Status::Error(std::string(path) +
                             " holds no section header under this password; the password "
                             "may be wrong",
                         StatusKind::kNoSectionHeader);
  }
  if (Status s = CheckIniText(plain, path); !s.ok()) return s;
  std::string joined = Joined(PiecesOf(plain));
  std::string utf8;
  Text back;
  const WipeOnExit wipe_joined(joined), wipe_utf8(utf8), wipe_back(back);
  if (!Cp936ToUtf8(joined, &utf8) || !Utf8ToCp936(utf8, &back) || back != joined) {
    return Status::Error(std::string(path) +
                         " holds bytes that are not code page 936 text and cannot be shown "
                         "as they stand; nothing changed");
  }
  Close();
  document_ = std::move(document);
  path_ = Text(path);
  password_ = Text(password);
  plain_ = std::move(plain);
  open_ = true;
  return Status::Ok();
}

Status EditSession::Reload() {
  const Text path = path_;  // Open wipes the session's own on success
  Text password = password_;
  const WipeOnExit wipe(password);
  return Open(path, password);
}

std::string EditSession::DisplayText() const {
  std::string joined = Joined(PiecesOf(plain_));
  std::string utf8;
  const WipeOnExit wipe_joined(joined), wipe_utf8(utf8);
  if (!Cp936ToUtf8(joined, &utf8)) return {};  // checked when opened
  return ReplaceAll(utf8, "\r", kCrSymbol);
}

Status EditSession::PlainOf(std::string_view display, std::string* plain) const {
  std::string utf8 = ReplaceAll(display, kCrSymbol, "\r");
  Text joined;
  const WipeOnExit wipe_utf8(utf8), wipe_joined(joined);
  if (!Utf8ToCp936(utf8, &joined)) return Unconvertible(utf8);
  std::string out = WithLineEnds(joined, plain_);
  if (Status s = CheckIniText(out, "the text"); !s.ok()) {
    SecureClear(&out);
    return s;
  }
  SecureClear(plain);
  *plain = std::move(out);
  return Status::Ok();
}

Status EditSession::Save(std::string_view display, bool overwrite) {
  std::string plain;
  const WipeOnExit wipe(plain);
  if (Status s = PlainOf(display, &plain); !s.ok()) return s;
  return Write(std::move(plain), overwrite);
}

Status EditSession::Write(std::string plain, bool overwrite) {
  document_.SetPlainText(plain);
  const Status saved = overwrite ? document_.SaveAs(path_) : document_.Save();
  if (!saved.ok()) {
    document_.SetPlainText(plain_);
    SecureClear(&plain);
    return saved;
  }
  SecureClear(&plain_);
  plain_ = std::move(plain);
  return Status::Ok();
}

Status EditSession::ChangePassword(std::string_view new_password) {
  if (new_password.empty()) return Status::Error(std::string(msg::kEmptyPassword));
  if (Status s = document_.SetPassword(new_password); !s.ok()) return s;
  if (Status s = document_.Save(); !s.ok()) {
    (void)document_.SetPassword(password_);
    return s;
  }
  SecureClear(&password_);
  password_ = Text(new_password);
  return Status::Ok();
}

void EditSession::Close() {
  document_.Wipe();
  SecureClear(&plain_);
  SecureClear(&password_);
  open_ = false;
}

}  // namespace inicrypt
