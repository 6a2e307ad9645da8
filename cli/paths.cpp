/*
 * Turns typed paths into absolute code page 936 paths, and supplies base names and random letter
 * strings. ResolvePath converts the typed bytes from the locale's encoding. It keeps an absolute
 * result as it is and otherwise prefixes the host's current folder. IsAbsolutePath decides between
 * the two, with drive-letter forms counted only on Windows.
 */
#include "cli/paths.h"

#include <random>

#include "base/cp936.h"
#include "base/paths.h"
#include "cli/console.h"
#include "host/host.h"

namespace inicrypt::cli {
bool IsAbsolutePath(std::string_view path) {
  // A leading separator makes a path absolute on every platform.
  if (!path.empty() && IsPathSeparator(path[0])) return true;
#ifdef _WIN32
  // "C:\x", and "C:x" (relative to that drive's own current folder, which
  // only the system knows): both are the system's to resolve.
  const auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  if (path.size() >= 2 && letter(path[0]) && path[1] == ':') return true;
#endif
  return false;
}

Status ResolvePath(std::string_view typed, Text* path) {
  if (typed.empty()) return Status::Error("an empty path names no file");
  Text converted;
  if (!LocaleToCp936(typed, &converted)) {
    return Status::Error("the path " + EscapeBytes(typed) + " has no code page 936 form");
  }
  // The test runs on the converted text, the same text the host is given.
  if (IsAbsolutePath(converted)) {
    *path = converted;
    return Status::Ok();
  }
  Text folder;
  Status status = GetHost().GetCurrentFolder(&folder);
  if (!status.ok()) return status;
  // A separator is added only when the folder lacks one: "/home/u" gives "/home/u/a.ini", and "/"
  // gives "/a.ini".
  if (!EndsWithPathSeparator(folder)) folder += PathSeparator();
  *path = folder + converted;
  return Status::Ok();
}

Text BaseName(std::string_view path) { return Text(NamePart(path)); }

Text RandomLetters(int count) {
  // Seeded once per process from std::random_device; every call shares this generator.
  static std::mt19937 generator{std::random_device{}()};
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  // sizeof counts the terminating NUL, so subtracting 2 gives index 35, the last of the 36
  // characters.
  std::uniform_int_distribution<size_t> pick(0, sizeof kLetters - 2);
  Text letters;
  for (int i = 0; i < count; ++i) letters += kLetters[pick(generator)];
  return letters;
}

}  // namespace inicrypt::cli
