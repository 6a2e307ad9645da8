// The host in use, and the platform's own.
#include "host/host.h"

#include <algorithm>
#include <atomic>

namespace inicrypt {

// Made by the platform's implementation (host_posix.cpp on POSIX).
Host& NewPlatformHost();

namespace {
std::atomic<Host*> current_host{nullptr};
}  // namespace

Host& PlatformHost() {
  // Made once and never destroyed: files may still be closed during exit.
  static Host& host = NewPlatformHost();
  return host;
}

Host& GetHost() {
  Host* host = current_host.load();
  return host != nullptr ? *host : PlatformHost();
}

namespace {

#ifdef _WIN32
// An editor given with arguments ("code --wait", "\"C:\Program Files\x\x.exe\" -n"):
// the program (in quotes when its path holds blanks) and the words after it.
void SplitEditor(std::string_view editor, Text* program, TextList* arguments) {
  editor = TrimBothEnds(editor);
  size_t end = 0;
  if (!editor.empty() && editor[0] == '"') {
    end = editor.find('"', 1);
    if (end == std::string_view::npos) end = editor.size();
    *program = Text(editor.substr(1, end - 1));
    end = end < editor.size() ? end + 1 : end;
  } else {
    end = std::min(editor.find_first_of(" \t"), editor.size());
    *program = Text(editor.substr(0, end));
  }
  std::string_view rest = editor.substr(end);
  while (true) {
    const size_t start = rest.find_first_not_of(" \t");
    if (start == std::string_view::npos) break;
    rest.remove_prefix(start);
    const size_t stop = std::min(rest.find_first_of(" \t"), rest.size());
    arguments->Append(Text(rest.substr(0, stop)));
    rest.remove_prefix(stop);
  }
}
#endif

}  // namespace

Status Host::RunEditor(std::string_view editor, std::string_view path, const TextList& hidden,
                       int* exit_code) {
  if (editor.find_first_of(" \t") == std::string_view::npos) {
    return RunProgramHiding(editor, TextList{Text(path)}, hidden, exit_code);
  }
#ifdef _WIN32
  // No shell: the words of the editor, then the file.
  Text program;
  TextList arguments;
  SplitEditor(editor, &program, &arguments);
  arguments.Append(Text(path));
  return RunProgramHiding(program, arguments, hidden, exit_code);
#else
  return RunProgramHiding("/bin/sh", TextList{"-c", Text(editor) + " \"$1\"", "sh", Text(path)},
                          hidden, exit_code);
#endif
}

Text Host::DefaultEditor() {
#ifdef _WIN32
  return "notepad";
#else
  return "vi";
#endif
}

// Hosts without owners or descriptors (the in-memory host, Windows, where
// the folder for temporary files is the user's own): a folder that is no
// link, its files, then the folder.
Status Host::RemoveOwnFolder(std::string_view base, std::string_view name) {
  const Text folder = Text(base) + Text(name);
  PathInfo info;
  if (Status s = InspectPath(folder, &info); !s.ok()) return s;
  if (info.kind != PathKind::kFolder || info.resolved != folder) return Status::Ok();
  std::vector<Text> files;
  if (Status s = ListFolder(folder, &files); !s.ok()) return s;
  for (const Text& file : files) {
    const Text path = JoinPath(folder, file);
    if (GetPathKind(path) == PathKind::kFile) (void)DeleteFile(path);
  }
  return DeleteFolder(folder);
}

ScopedHost::ScopedHost(Host& host) : previous_(current_host.exchange(&host)) {}

ScopedHost::~ScopedHost() { current_host.store(previous_); }

}  // namespace inicrypt
