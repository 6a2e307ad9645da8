// The bare-file-name rule of the profile service.
#include "profile/profile_path.h"

#include "base/paths.h"
#include "host/folders.h"

namespace inicrypt {

Status ProfilePath(std::string_view path, Text* full_path) {
  // Any path that is not a bare file name is handed back as given, with no check that it exists.
  if (!IsBareFileName(path)) {
    *full_path = Text(path);
    return Status::Ok();
  }
  // An empty folder means it is unknown: the call fails and leaves *full_path unchanged. The
  // folder ends in a separator, so "a.ini" joins it directly.
  const Text folder = SpecialFolder(FolderKind::kIniFiles);
  if (folder.empty()) {
    return Status::Error(ConcatTexts("profile: no folder for the bare file name ", path));
  }
  *full_path = ConcatTexts(folder, path);
  return Status::Ok();
}

}  // namespace inicrypt
