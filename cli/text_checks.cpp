/*
 * Checks that commands run on the texts they read or are about to write, plus small UTF-8 and
 * UTF-16 conversions. A hand-written UTF-8 decoder, Utf8SequenceAt, serves both the detection of
 * UTF-8 input in CheckPlainEncoding and the conversion in Utf8ToUtf16Le. Checks on deciphered text
 * combine HoldsSectionHeader with LooksLikeText. When a read fails with kNoSectionHeader,
 * PlainFileHint transforms the text again to test whether the file was plain all along.
 * CheckSourceText reads and deciphers a file, then hands the text to CheckReadText.
 */
#include "cli/text_checks.h"

#include <cstdint>

#include "base/secure_clear.h"
#include "cli/file_bytes.h"
#include "cli/paths.h"

namespace inicrypt::cli {
namespace {

// The length of the UTF-8 sequence at i, or 0 when it is not valid there.
size_t Utf8SequenceAt(std::string_view s, size_t i) {
  // Lead bytes 0xC0, 0xC1 and those above 0xF4 fall through to the final else, so a two-byte
  // sequence can never be overlong and needs no code check. Example: E2 82 AC gives 0x2, then
  // 0x82, then 0x20AC, with length 3.
  const auto b = static_cast<unsigned char>(s[i]);
  if (b < 0x80) return 1;
  size_t length = 0;
  uint32_t code = 0;
  if (b >= 0xC2 && b <= 0xDF) {
    length = 2;
    code = b & 0x1Fu;
  } else if (b >= 0xE0 && b <= 0xEF) {
    length = 3;
    code = b & 0x0Fu;
  } else if (b >= 0xF0 && b <= 0xF4) {
    length = 4;
    code = b & 0x07u;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the input counts as invalid, not as short.
  if (i + length > s.size()) return 0;
  for (size_t k = 1; k < length; ++k) {
    const auto c = static_cast<unsigned char>(s[i + k]);
    if ((c & 0xC0) != 0x80) return 0;
    code = (code << 6) | (c & 0x3Fu);
  }
  // Overlong three- and four-byte forms, UTF-16 surrogate values and codes past U+10FFFF are all
  // refused.
  const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
  if (overlong || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

// Expects a code no higher than 0x10FFFF, which both callers guarantee after decoding.
void AppendUtf8(uint32_t code, std::string* out) {
  if (code < 0x80) {
    out->push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (code >> 6)));
    out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else if (code < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (code >> 12)));
    out->push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (code >> 18)));
    out->push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
}

// Writes the low byte first (little-endian) and assumes the unit fits in 16 bits.
void AppendUnit(uint32_t unit, std::string* out) {
  out->push_back(static_cast<char>(unit & 0xFF));
  out->push_back(static_cast<char>(unit >> 8));
}

}  // namespace

// Any invalid sequence ends the scan with false. Pure ASCII and empty input also give false,
// because no multi-byte character was seen.
bool IsUtf8WithMultiByte(std::string_view bytes) {
  bool multi = false;
  for (size_t i = 0; i < bytes.size();) {
    const size_t length = Utf8SequenceAt(bytes, i);
    if (length == 0) return false;
    multi = multi || length > 1;
    i += length;
  }
  return multi;
}

// The marks are tested before the UTF-8 scan because a UTF-8 mark is itself a valid multi-byte
// sequence, and the mark gets the more specific message.
Status CheckPlainEncoding(const Invocation& inv, std::string_view bytes, std::string_view shown) {
  if (inv.encoding_given) return Status::Ok();
  const std::string name(shown);
  if (bytes.starts_with(kUtf16LeMark) || bytes.starts_with(kUtf16BeMark)) {
    return Status::Error(name +
                         " starts with a UTF-16 mark: --encoding utf-16 converts it to code "
                         "page 936, --encoding cp936 keeps its bytes as they stand");
  }
  if (bytes.starts_with(kUtf8Mark)) {
    return Status::Error(name +
                         " starts with a UTF-8 mark: --encoding utf-8 converts it to code page "
                         "936 (the mark left out), --encoding cp936 keeps its bytes as they "
                         "stand");
  }
  if (IsUtf8WithMultiByte(bytes)) {
    return Status::Error(name +
                         " looks like UTF-8 text: --encoding utf-8 converts it to code page "
                         "936, --encoding cp936 keeps its bytes as they stand");
  }
  return Status::Ok();
}

bool LooksLikeText(std::string_view plain) {
  size_t bad = 0;
  for (size_t i = 0; i < plain.size(); ++i) {
    const auto b = static_cast<unsigned char>(plain[i]);
    // 0x80 is accepted on its own, outside any lead and trail pair.
    if (b == '\t' || b == '\n' || b == '\r' || (b >= 0x20 && b < 0x7F) || b == 0x80) continue;
    // A lead byte in the last position has no trail byte and counts as bad.
    if (b >= 0x81 && b <= 0xFE && i + 1 < plain.size()) {
      const auto t = static_cast<unsigned char>(plain[i + 1]);
      if (t >= 0x40 && t <= 0xFE && t != 0x7F) {
        ++i;
        continue;
      }
    }
    ++bad;
  }
  // At most one bad byte in ten is allowed: 100 bytes pass with 10 bad and fail with 11. Empty
  // input passes (0 <= 0).
  return bad * 10 <= plain.size();
}

Status WrongPassword(std::string_view shown) {
  return Status::Error(std::string(shown) +
                           " holds no section header under this password; the password may be "
                           "wrong",
                       StatusKind::kNoSectionHeader);
}

Status PlainFileHint(const Invocation& inv, const Status& status, std::string_view plain,
                     std::string_view password, std::string_view shown) {
  // Without a password nothing can be transformed back, so the status passes through unchanged.
  if (status.kind() != StatusKind::kNoSectionHeader || password.empty()) return status;
  // Only the first MiB (1 << 20 bytes) is transformed, which bounds the copy and the work for a
  // large file.
  std::string raw(plain.substr(0, size_t{1} << 20));
  if (!TransformWhole(password, &raw).ok()) return status;
  if (!HoldsSectionHeader(raw) || !LooksLikeText(raw)) return status;
  // The kOptPlain bit chooses between pointing to --plain and saying only that the file is not
  // enciphered.
  const bool takes_plain = (inv.command_options & kOptPlain) != 0;
  return Status::Error(std::string(shown) + " looks like plain INI text: " +
                           (takes_plain ? "use --plain" : "it is not enciphered"),
                       StatusKind::kNoSectionHeader);
}

Status CheckDeciphered(std::string_view plain, std::string_view shown) {
  // A UTF-8 or UTF-16 mark is text kept as it was (encrypt --encoding cp936).
  if (plain.empty() || !NotIniText(plain, /*marks_only=*/true).empty()) return Status::Ok();
  if (!HoldsSectionHeader(plain)) return WrongPassword(shown);
  if (!LooksLikeText(plain)) {
    return Status::Error(std::string(shown) +
                             " does not look like text under this password; the password may "
                             "be wrong",
                         StatusKind::kNoSectionHeader);
  }
  return Status::Ok();
}

Status CheckToEncipher(std::string_view plain, std::string_view password,
                       std::string_view shown) {
  // plain may be only the input's first piece, so these checks judge that piece alone.
  if (plain.empty() || !NotIniText(plain, /*marks_only=*/true).empty()) return Status::Ok();
  if (!HoldsSectionHeader(plain)) {
    std::string deciphered(plain);
    // The trial decipherment may hold plain text, so it is wiped when the function returns.
    const WipeOnExit wipe(deciphered);
    if (TransformWhole(password, &deciphered).ok() && HoldsSectionHeader(deciphered)) {
      return Status::Error(std::string(shown) +
                               " shows no section header, but deciphered under this password "
                               "it does: enciphered already under this password? nothing "
                               "written",
                           StatusKind::kNoSectionHeader);
    }
  }
  // Runs even when a section header is present, so binary bytes that happen to hold a header are
  // still refused.
  if (!LooksLikeText(plain)) {
    return Status::Error(std::string(shown) +
                             " does not look like plain INI text (enciphered already?); nothing "
                             "written",
                         StatusKind::kNoSectionHeader);
  }
  return Status::Ok();
}

Status CheckSourceText(const Invocation& inv, std::string_view path, std::string_view password,
                       std::string_view shown, std::string* plain) {
  std::string text;
  // The reason for the read failure is dropped; only the shown name reaches the message.
  if (!ReadWholeFile(path, &text).ok()) return Status::Error("cannot read " + std::string(shown));
  if (!password.empty()) {
    if (Status s = TransformWhole(password, &text); !s.ok()) return s;
  }
  if (Status s = CheckReadText(inv, text, !password.empty(), shown, password); !s.ok()) return s;
  // The text is handed over only after every check has passed.
  if (plain != nullptr) *plain = std::move(text);
  return Status::Ok();
}

Status CheckReadText(const Invocation& inv, std::string_view text, bool enciphered,
                     std::string_view shown, std::string_view password) {
  // A marked text skips the password check, but it still reaches the NotIniText warning below.
  const bool marked = !NotIniText(text, /*marks_only=*/true).empty();
  if (enciphered && !marked && !text.empty() && !HoldsSectionHeader(text)) {
    return PlainFileHint(inv, WrongPassword(shown), text, password, shown);
  }
  if (std::string what = NotIniText(text); !what.empty()) {
    inv.Warn(std::string(shown) + " " + what +
             ": it is not code page 936 INI text; names may be missed");
  }
  return Status::Ok();
}

bool ResultToTerminal(const Invocation& inv) {
  // No -o, or "-o -", means the result goes to stdout.
  return (!inv.output || *inv.output == kStdStream) && inv.console.out_is_terminal;
}

Status RefuseCipherOnTerminal(const Invocation& inv) {
  if (!ResultToTerminal(inv)) return Status::Ok();
  return Status::Error(
      "will not write enciphered bytes to a terminal; use -o FILE, or a pipe (| ...)");
}

bool Utf16ToUtf8(std::string_view utf16, std::string* utf8) {
  // utf8 is cleared first, so after a false return it holds the part converted so far.
  utf8->clear();
  bool big = false;
  if (utf16.starts_with(kUtf16BeMark)) {
    big = true;
    utf16.remove_prefix(2);
  } else if (utf16.starts_with(kUtf16LeMark)) {
    utf16.remove_prefix(2);
  }
  // Odd length is tested after the mark is removed, so a lone trailing byte fails.
  if (utf16.size() % 2 != 0) return false;
  auto unit_at = [&](size_t i) {
    const auto a = static_cast<unsigned char>(utf16[i]);
    const auto b = static_cast<unsigned char>(utf16[i + 1]);
    return big ? static_cast<uint32_t>((a << 8) | b) : static_cast<uint32_t>((b << 8) | a);
  };
  for (size_t i = 0; i < utf16.size(); i += 2) {
    uint32_t code = unit_at(i);
    // A low surrogate without a high surrogate before it is refused.
    if (code >= 0xDC00 && code <= 0xDFFF) return false;
    if (code >= 0xD800 && code <= 0xDBFF) {
      // A high surrogate in the last unit has no partner and fails.
      if (i + 2 >= utf16.size()) return false;
      const uint32_t low = unit_at(i + 2);
      if (low < 0xDC00 || low > 0xDFFF) return false;
      // Example: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
      i += 2;
    }
    AppendUtf8(code, utf8);
  }
  return true;
}

void Utf8ToUtf16Le(std::string_view utf8, std::string* utf16) {
  *utf16 = std::string(kUtf16LeMark);
  for (size_t i = 0; i < utf8.size();) {
    const size_t length = Utf8SequenceAt(utf8, i);
    uint32_t code = static_cast<unsigned char>(utf8[i]);
    // An invalid byte becomes U+FFFD and the scan moves on by one byte, so this conversion never
    // fails.
    if (length == 0) {
      code = 0xFFFD;
      i += 1;
    } else {
      if (length > 1) {
        // The mask keeps the lead byte's payload bits: 0x1F for length 2, 0x0F for 3 and 0x07 for
        // 4.
        code &= (0xFFu >> (length + 1));
        for (size_t k = 1; k < length; ++k) code = (code << 6) | (utf8[i + k] & 0x3F);
      }
      i += length;
    }
    if (code >= 0x10000) {
      // Codes above the BMP are split into a surrogate pair: 0x1F600 becomes D83D DE00.
      AppendUnit(0xD800 + ((code - 0x10000) >> 10), utf16);
      AppendUnit(0xDC00 + ((code - 0x10000) & 0x3FF), utf16);
    } else {
      AppendUnit(code, utf16);
    }
  }
}

}  // namespace inicrypt::cli
