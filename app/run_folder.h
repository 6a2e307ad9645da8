// Where the window keeps its files. A copy of the program in a folder of the
// user's own works there, beside the program, as the tool always has; an
// installed copy (in a system folder such as /usr/bin, whoever runs it, root
// included, or in a folder it cannot write) uses a folder of the user's
// instead, "inicrypt" in SpecialFolder(FolderKind::kAppData) (~/.local/share),
// so that removing the package leaves nothing behind in its folders.
#pragma once

#include <string_view>

#include "base/text.h"

namespace inicrypt {

// True for a folder programs are installed into: /usr or /opt or a folder
// inside them, or the bin folder of the prefix this program was built to be
// installed under (install_bindir, an absolute path; by default the one the
// build was configured with).
bool IsInstalledProgramFolder(std::string_view folder, std::string_view install_bindir);
bool IsInstalledProgramFolder(std::string_view folder);

// The run directory for a program living in program_folder: that folder when
// it is no installed program folder and a file can be created in it, else
// the per-user folder, created when missing. Empty when neither can be used.
Text PickRunDirectory(std::string_view program_folder);

// The line the window prints on the terminal it was started from (its own
// texts stay as they are): where its three files are kept. Code page 936,
// ending in LF.
Text RunDirectoryLine(std::string_view run_directory);

// InitRunDirectory, then PickRunDirectory on its result and SetRunDirectory
// to that. False when no run directory can be had.
[[nodiscard]] bool InitWindowRunDirectory();

}  // namespace inicrypt
