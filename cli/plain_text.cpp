/*
 * Converts texts between the command line, the terminal and plain files on one side and code page
 * 936 on the other. Any conversion that fails returns an error status naming the text or file, so
 * nothing is passed on half-converted. Plain file bytes pass through untouched under the code page
 * 936 encoding and are converted otherwise, UTF-16 always by way of UTF-8.
 */
#include "cli/plain_text.h"

#include <ostream>

#include "base/cp936.h"
#include "cli/text_checks.h"

namespace inicrypt::cli {

Status TypedText(std::string_view typed, std::string_view what, Text* text) {
  if (LocaleToCp936(typed, text)) return Status::Ok();
  return Status::Error(std::string(what) + " has no code page 936 form");
}

Status PlainFileToText(const Invocation& invocation, std::string_view bytes, std::string_view shown,
                       Text* text) {
  if (invocation.encoding == PlainEncoding::kCp936) {
    *text = Text(bytes);
    return Status::Ok();
  }
  // Declared outside the branch because bytes is re-pointed at it below and must stay valid until
  // Utf8ToCp936 reads it.
  std::string utf8;
  if (invocation.encoding == PlainEncoding::kUtf16) {
    if (!Utf16ToUtf8(bytes, &utf8)) {
      return Status::Error(std::string(shown) + " is not UTF-16 text");
    }
    bytes = utf8;
  } else if (bytes.starts_with(kUtf8Mark)) {
    bytes.remove_prefix(kUtf8Mark.size());  // the mark is no text in code page 936
  }
  if (Utf8ToCp936(bytes, text)) return Status::Ok();
  // A UTF-16 input has already proved decodable, so only an unmappable character can fail here;
  // UTF-8 input may also fail as malformed.
  return Status::Error(std::string(shown) +
                       (invocation.encoding == PlainEncoding::kUtf16
                            ? " holds a character with no code page 936 form"
                            : " is not UTF-8 text, or holds a character with no code page 936 "
                              "form"));
}

Status TextToPlainFile(const Invocation& invocation, std::string_view text, std::string* bytes) {
  if (invocation.encoding == PlainEncoding::kCp936) {
    *bytes = std::string(text);
    return Status::Ok();
  }
  if (!Cp936ToUtf8(text, bytes)) {
    return Status::Error("the text has no UTF-8 form (not code page 936 text)");
  }
  if (invocation.encoding == PlainEncoding::kUtf16) {
    // The UTF-8 result is moved to a local first, so *bytes can receive the UTF-16LE output
    // without being read and written in the same call.
    const std::string utf8 = std::move(*bytes);
    Utf8ToUtf16Le(utf8, bytes);
  }
  return Status::Ok();
}

Status PrintText(const Invocation& invocation, std::string_view text) {
  std::string local;
  std::string escaped;
  std::string_view shown = text;
  // Only terminal output is escaped. escaped owns the escaped copy so the view shown stays valid;
  // piped output keeps the text as it stands.
  if (invocation.console.out_is_terminal) shown = escaped = ForTerminal(text);
  if (!ToTerminal(shown, &local)) {
    return Status::Error("the text has no form in the terminal's encoding");
  }
  std::ostream& out = invocation.console.out;
  out << local;
  out.flush();
  // The flush comes first so a failed write shows in the stream state checked here.
  return out ? Status::Ok() : Status::Error("cannot write stdout");
}

Status PrintBytes(const Invocation& invocation, std::string_view bytes) {
  std::ostream& out = invocation.console.out;
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.flush();
  return out ? Status::Ok() : Status::Error("cannot write stdout");
}

void WarnNoSection(const Invocation& invocation, std::string_view shown) {
  invocation.Warn(std::string(shown) + " holds no section header; the password may be wrong");
}

}  // namespace inicrypt::cli
