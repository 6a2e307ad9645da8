#include "cli/passwords.h"

#include <cerrno>
#include <istream>
#include <memory>
#include <optional>
#include <string>

#include "app/convert.h"
#include "base/secure_clear.h"
#include "host/host.h"
#include "base/cp936.h"
#include "cli/file_bytes.h"
#include "cli/paths.h"

namespace inicrypt::cli {
namespace {

struct Source {
  const std::optional<std::string>& file;
  std::optional<int> fd;
  std::string_view option;  // the file option's name, for the note
  std::string_view environment;
  std::string_view prompt;
  bool twice;
  bool needs_source;   // no quiet fall-back to the default password
  bool take_default;   // --default-password stands for this password
};

// A password that holds a NUL byte would be cut short there by the cipher
// ("abc\0def" would open what "abc" enciphered), or be empty.
// what: "the password in F", "the password typed".
Status RefuseNul(std::string_view line, std::string_view what) {
  if (line.find('\0') == std::string_view::npos) return Status::Ok();
  return Status::Error(std::string(what) + " holds a NUL byte");
}

// The first line of bytes, without its line end, as code page 936.
Status FirstLine(std::string_view bytes, std::string_view shown, Text* password) {
  std::string_view line(bytes);
  line = line.substr(0, line.find('\n'));
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (Status s = RefuseNul(line, "the password in " + std::string(shown)); !s.ok()) return s;
  if (!LocaleToCp936(line, password)) {
    return Status::Error("the password in " + std::string(shown) + " has no code page 936 form");
  }
  return Status::Ok();
}

// The bytes of the file at path up to its first line feed, read as a
// stream: a pipe, process substitution (/dev/fd/N), a FIFO or a terminal
// cannot seek, and a terminal gives its line without waiting for an end.
Status ReadFirstLine(const Text& path, std::string* bytes) {
  constexpr size_t kMaxLine = size_t{1} << 16;
  if (Status s = CheckInputFile(path); !s.ok()) return s;
  std::unique_ptr<HostFile> file;
  if (Status s = GetHost().OpenFile(path, FileAccess::kRead, FileShare::kAll,
                                    FileCreation::kOpenExisting, &file);
      !s.ok()) {
    return s;
  }
  // A FIFO opened before its writer would read as empty: wait for it.
  if (Status s = file->WaitForData(); !s.ok()) return s;
  char piece[512];
  for (;;) {
    size_t got = 0;
    if (Status s = file->Read(piece, sizeof piece, &got); !s.ok()) return s;
    bytes->append(piece, got);
    SecureClear(piece, sizeof piece);
    if (got == 0 || bytes->find('\n') != std::string::npos) break;
    if (bytes->size() > kMaxLine) {
      return Status::Error("the first line of " + path + " is longer than 64 KiB: no password");
    }
  }
  return file->Close();
}

Status FromFile(const Invocation& inv, std::string_view typed, Text* password) {
  std::string bytes;
  const WipeOnExit wipe_bytes(bytes);
  if (typed == kStdStream) {
    std::string line;
    const WipeOnExit wipe_line(line);
    std::getline(inv.console.in, line);
    if (inv.console.in.bad()) return Status::Error("cannot read the password from stdin");
    return FirstLine(line, "stdin", password);
  }
  Text path;
  if (Status s = ResolvePath(typed, &path); !s.ok()) return s;
  if (Status s = ReadFirstLine(path, &bytes); !s.ok()) return s;
  return FirstLine(bytes, path, password);
}

Status FromDescriptor(const Invocation& inv, int fd, Text* password) {
  std::string bytes;
  const WipeOnExit wipe_bytes(bytes);
  if (Status s = inv.console.read_descriptor(fd, &bytes); !s.ok()) return s;
  return FirstLine(bytes, "file descriptor " + std::to_string(fd), password);
}

Status AskOnce(const Console& console, std::string_view prompt, Text* password) {
  std::string line;
  const WipeOnExit wipe_line(line);
  if (Status s = console.read_secret(prompt, &line); !s.ok()) return s;
  if (Status s = RefuseNul(line, "the password typed"); !s.ok()) return s;
  if (!LocaleToCp936(line, password)) {
    return Status::Error("the password typed has no code page 936 form");
  }
  return Status::Ok();
}

Status FromTerminal(const Console& console, const Source& source, Text* password) {
  if (Status s = AskOnce(console, source.prompt, password); !s.ok()) {
    // A job without a controlling terminal (cron, a service, a pipeline
    // under ssh without -t) has nowhere to ask.
    if (s.code() != ENXIO && s.code() != ENOENT) return s;
    return Status::Error("--ask-password: there is no terminal to ask on (" + s.message() +
                         "); give the password with " + std::string(source.option) + " F" +
                         (source.option == "--password-file" ? ", --password-fd N" : "") +
                         " or " + std::string(source.environment));
  }
  if (!source.twice || password->empty()) return Status::Ok();
  Text again;
  const WipeOnExit wipe_again(again);
  if (Status s = AskOnce(console, "Again: ", &again); !s.ok()) return s;
  if (again != *password) return Status::Error("the passwords typed do not match");
  return Status::Ok();
}

Status Resolve(const Invocation& inv, const Source& source, Text* password) {
  // A password is about to be held: no core dump, no debugger of the same
  // user may read it.
  GetHost().ProtectProcessMemory();
  Status status;
  if (source.file) {
    status = FromFile(inv, *source.file, password);
  } else if (source.fd) {
    status = FromDescriptor(inv, *source.fd, password);
  } else if (source.take_default) {
    *password = Text(kDefaultPassword);
  } else if (inv.ask_password) {
    status = FromTerminal(inv.console, source, password);
  } else if (std::optional<Text> value;
             !(status = inv.console.environment(source.environment, &value)).ok()) {
    // Set but unusable: never taken for unset (that would mean the default).
  } else if (value) {
    *password = *value;  // an empty one is refused below
    SecureClear(&*value);
    if (password->empty()) {
      return Status::Error(std::string(source.environment) +
                           " is set but empty; an empty password is not supported");
    }
  } else if (source.needs_source) {
    return Status::Error("no password given for what is written: use " +
                         std::string(source.option) + ", --ask-password or " +
                         std::string(source.environment) +
                         ", or --default-password to write under the well-known default "
                         "password " + std::string(kDefaultPassword));
  } else {
    *password = Text(kDefaultPassword);
    inv.Note("no " + std::string(source.option) + ", --ask-password or " +
             std::string(source.environment) + "; using the default password " +
             std::string(kDefaultPassword));
  }
  if (status.ok() && password->empty()) return Status::Error("an empty password is not supported");
  return status;
}

}  // namespace

Status GetPassword(const Invocation& invocation, PasswordUse use, Text* password) {
  if (invocation.known_password != nullptr) {
    *password = *invocation.known_password;
    return Status::Ok();
  }
  const bool create = use == PasswordUse::kCreate;
  const Source source{invocation.password_file,
                      invocation.password_fd,
                      "--password-file",
                      "INICRYPT_PASSWORD",
                      "Password: ",
                      create,
                      create,
                      // rekey's --default-password names its new password
                      invocation.default_password && invocation.verb != "rekey"};
  return Resolve(invocation, source, password);
}

Status GetNewPassword(const Invocation& invocation, Text* password) {
  if (invocation.known_new_password != nullptr) {
    *password = *invocation.known_new_password;
    return Status::Ok();
  }
  const Source source{invocation.new_password_file,
                      std::nullopt,
                      "--new-password-file",
                      "INICRYPT_NEW_PASSWORD",
                      "New password: ",
                      true,
                      true,
                      invocation.default_password};
  return Resolve(invocation, source, password);
}

}  // namespace inicrypt::cli
