// Where a plain INI file named by the profile service's callers lies: a path
// holding no separator ("\" or "/", found where a character starts) is a
// bare file name, and names the file of that name in the folder of
// FolderKind::kIniFiles (on Windows the system's own folder, where the
// system's profile functions look too).
#pragma once

#include <string_view>

#include "base/status.h"
#include "base/text.h"

namespace inicrypt {

// The path the profile service opens: path itself, or for a bare file name
// the folder of FolderKind::kIniFiles (which ends in a separator) followed
// by it. Fails when that folder is unknown.
[[nodiscard]] Status ProfilePath(std::string_view path, Text* full_path);

}  // namespace inicrypt
