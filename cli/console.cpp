/*
 * Builds the process's Console from the host's environment and terminal, and turns code page 936
 * text into forms fit for the terminal and for messages. ForMessage tries the locale's encoding
 * through TextForStream and falls back to EscapeBytes when the text has no form there. ForTerminal
 * escapes only control bytes and leaves bytes of 0x80 or more alone, while EscapeBytes escapes
 * those too.
 */
#include "cli/console.h"

#include <cstdio>

#include "base/cp936.h"
#include "host/host.h"
#include "host/terminal.h"

namespace inicrypt::cli {

Console ProcessConsole(std::istream& in, std::ostream& out, std::ostream& err) {
  // The initializers follow the Console fields in order. Both terminal flags are read once, when
  // the console is built.
  return Console{
      in,
      out,
      err,
      [](std::string_view name, std::optional<Text>* value) {
        return GetHost().FindEnvironment(name, value);
      },
      [](std::string_view prompt, std::string* line) {
        return GetTerminal().ReadSecretLine(prompt, line);
      },
      GetTerminal().StandardOutputIsTerminal(),
      [](int fd, std::string* bytes) { return GetTerminal().ReadDescriptorLine(fd, bytes); },
      GetTerminal().StandardErrorIsTerminal(),
  };
}

bool ToTerminal(std::string_view text, std::string* out) {
  return TextForStream(text, /*error_stream=*/false, out);
}

std::string ForMessage(std::string_view text) {
  std::string local;
  // Example: two bytes 0xC4 0xE3 with no locale form come out as the eight characters \xC4\xE3.
  if (TextForStream(text, /*error_stream=*/true, &local)) return local;
  return EscapeBytes(text);
}

std::string ForTerminal(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    // A CR is kept only right before a LF: "a\r\n" stays as it is, but "a\rb" becomes "a\x0Db".
    // hex holds four characters and the NUL.
    const bool kept = b == '\t' || b == '\n' || (b == '\r' && i + 1 < text.size() && text[i + 1] == '\n');
    if ((b < 0x20 || b == 0x7F) && !kept) {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", b);
      shown += hex;
    } else {
      shown += static_cast<char>(b);
    }
  }
  return shown;
}

std::string EscapeBytes(std::string_view bytes) {
  std::string shown;
  for (unsigned char b : bytes) {
    // Only bytes 0x20 to 0x7E pass, so the result is printable ASCII; a tab or LF is escaped as
    // well.
    if (b >= 0x80 || b < 0x20 || b == 0x7F) {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", b);
      shown += hex;
    } else {
      shown += static_cast<char>(b);
    }
  }
  return shown;
}

}  // namespace inicrypt::cli
