/*
 * Builds the pieces of script output: JSON strings and arrays of converted texts, and shell
 * variable names and single-quoted values for section/key pairs.
 */
#include "cli/script_output.h"

#include <cstdio>

#include "base/cp936.h"
#include "cli/console.h"

namespace inicrypt::cli {

std::string JsonString(std::string_view text) {
  std::string utf8;
  // Text that is not valid code page 936 falls back to escaped bytes rather than failing, so JSON
  // output always comes out.
  if (!Cp936ToUtf8(text, &utf8)) utf8 = EscapeBytes(text);
  std::string json = "\"";
  for (char c : utf8) {
    const auto b = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      json += '\\';
      json += c;
    } else if (b < 0x20 || b == 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\u%04X", b);
      json += hex;
    } else {
      json += c;
    }
  }
  return json + "\"";
}

std::string JsonArray(const TextList& texts) {
  std::string json = "[";
  bool first = true;
  for (const Text& text : texts) {
    if (!first) json += ", ";
    first = false;
    json += JsonString(text);
  }
  return json + "]";
}

std::string ShellName(std::string_view section, std::string_view key) {
  const std::string joined = std::string(section) + "_" + std::string(key);
  std::string name;
  bool any = false;
  for (char c : joined) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x80) return {};
    const bool alnum = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    any = any || alnum;
    // Example: section "db" and key "host-1" join as "db_host-1" and give DB_HOST_1. A "_" alone
    // does not count towards any.
    name += alnum ? static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c) : '_';
  }
  if (!any) return {};
  // name is not empty here, since any was set. Example: "1x" and "k" give 1X_K, then _1X_K.
  if (name[0] >= '0' && name[0] <= '9') name.insert(name.begin(), '_');
  return name;
}

std::string ShellQuoted(std::string_view text, bool* ok) {
  std::string local;
  *ok = ToTerminal(text, &local);
  if (!*ok) return {};
  std::string quoted = "'";
  for (char c : local) {
    if (c == '\'') {
      // Closes the quote, adds an escaped quote and reopens, so it's becomes 'it'\''s'.
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

}  // namespace inicrypt::cli
