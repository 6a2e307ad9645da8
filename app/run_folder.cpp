/*
 * Chooses the folder the window keeps its files in: the program's own folder when it is not an
 * installed program folder and a probe file can be created there, otherwise an "inicrypt" folder
 * under the user's application-data folder, made along with its missing parents.
 * InitWindowRunDirectory ties this together: InitRunDirectory runs first, PickRunDirectory works
 * on the folder it yields, and SetRunDirectory takes the choice.
 */
#include "app/run_folder.h"

#include "app/convert.h"
#include "app/run_directory.h"
#include "app/staged_file.h"
#include "base/paths.h"
#include "host/folders.h"
#include "host/host.h"

namespace inicrypt {
namespace {

constexpr std::string_view kUserFolderName = "inicrypt";

// A file can be created in folder (and is removed again at once).
bool CanCreateFilesIn(std::string_view folder) {
  // A missing path, or one that is not a folder, is refused before any probe file is tried.
  if (folder.empty() || GetHost().GetPathKind(folder) != PathKind::kFolder) return false;
  StagedFile probe(JoinPath(folder, ".inicrypt-probe"));
  return probe.Create(/*copy_target=*/false).ok();
}

// Creates folder and its missing parents; true when it exists afterwards.
bool MakeFolder(std::string_view folder, int depth = 0) {
  Host& host = GetHost();
  PathKind kind = host.GetPathKind(folder);
  // An existing path ends the climb, and it counts only when it is a folder, so a file standing in
  // the way fails.
  if (kind != PathKind::kMissing) return kind == PathKind::kFolder;
  const size_t cut = LastPathSeparator(folder);
  // The climb stops after eight levels, and at a path with no separator or only a leading one (a
  // missing "/x"), whose parent is never created here.
  if (depth > 8 || cut == std::string_view::npos || cut == 0) return false;
  if (!MakeFolder(folder.substr(0, cut), depth + 1)) return false;
  // A failed create still counts as success when a folder stands there afterwards.
  return host.CreatePrivateFolder(folder).ok() || host.GetPathKind(folder) == PathKind::kFolder;
}

// True when folder is under, or is, the folder top ("/usr").
bool IsUnder(std::string_view folder, std::string_view top) {
  // For example, "/usr" and "/usr/bin" are under "/usr" but "/usrx" is not, because the character
  // after the prefix must be a "/".
  return folder.starts_with(top) && (folder.size() == top.size() || folder[top.size()] == '/');
}

}  // namespace

bool IsInstalledProgramFolder(std::string_view folder, std::string_view install_bindir) {
  const std::string_view trimmed = WithoutTrailingSeparators(folder);
  if (IsUnder(trimmed, "/usr") || IsUnder(trimmed, "/opt")) return true;
  const std::string_view bindir = WithoutTrailingSeparators(install_bindir);
  // A separator at the start, or a ':' as the second character ("C:\bin"), makes bindir absolute;
  // a relative bindir matches no folder.
  const bool absolute = bindir.starts_with("/") || bindir.starts_with("\\") ||
                        (bindir.size() > 2 && bindir[1] == ':');
  return absolute && trimmed == bindir;
}

bool IsInstalledProgramFolder(std::string_view folder) {
  return IsInstalledProgramFolder(folder, INICRYPT_INSTALL_BINDIR);
}

Text PickRunDirectory(std::string_view program_folder) {
  if (!IsInstalledProgramFolder(program_folder) && CanCreateFilesIn(program_folder)) {
    return Text(program_folder);
  }
  Text base = SpecialFolder(FolderKind::kAppData);
  // With no application-data folder there is nowhere else to go, and the empty result means no run
  // directory.
  if (base.empty()) return {};
  Text user_folder = JoinPath(WithoutTrailingSeparators(base), kUserFolderName);
  return MakeFolder(user_folder) ? user_folder : Text();
}

Text RunDirectoryLine(std::string_view run_directory) {
  return "inicrypt-gui: " + Text(kConfigFileName) + ", " + Text(kDecryptedFileName) + " and " +
         Text(kSampleFileName) + " are kept in " + Text(run_directory) + "\n";
}

bool InitWindowRunDirectory() {
  if (!InitRunDirectory()) return false;
  Text folder = PickRunDirectory(RunDirectory());
  return !folder.empty() && SetRunDirectory(folder);
}

}  // namespace inicrypt
