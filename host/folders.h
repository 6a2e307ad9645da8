// The special folders the system uses.
#pragma once

#include "base/text.h"

namespace inicrypt {

// The special folders the system uses (the numbers are the host's own).
enum class FolderKind : int {
  kDesktop = 3,    // where the open-file dialog starts
  kAppData = 8,    // where an installed window keeps its files
  kIniFiles = 9,   // where a path without any separator is taken from
  kTemporary = 11, // private copies and rescued edits
};

// The folder of a kind as the host names it, always ending in a separator
// (the host's own is appended when the last character is neither "\" nor
// "/"). The empty text when the host has no such folder or cannot tell.
Text SpecialFolder(FolderKind kind);

}  // namespace inicrypt
