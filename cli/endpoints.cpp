/*
 * Implements the command line's two ends. OpenInput names an input, ReadInput and ReadDeciphered
 * take its whole content, and WriteResult or ReplaceFile puts a result on stdout or in place of a
 * file. File targets go through ReplaceWholeFile with rules built by TargetRules and ResultRules,
 * and write failures are reworded by CannotWrite. Stdin is marked by an Input with an empty path.
 */
#include "cli/endpoints.h"

#include <cerrno>

#include <iostream>
#include <iterator>

#include "cli/file_bytes.h"
#include "cli/paths.h"
#include "cli/plain_text.h"
#include "cli/text_checks.h"
#include "base/secure_clear.h"
#include "host/host.h"

namespace inicrypt::cli {

Status OpenInput(std::string_view operand, Input* input) {
  if (operand == kStdStream) {
    *input = Input{Text(), "stdin"};
    return Status::Ok();
  }
  Text path;
  if (Status s = ResolvePath(operand, &path); !s.ok()) return s;
  if (Status s = CheckInputFile(path); !s.ok()) return s;
  *input = Input{path, path};
  return Status::Ok();
}

Status ReadInput(const Invocation& invocation, const Input& input, std::string* bytes) {
  if (!input.from_stdin()) return ReadWholeFile(input.path, bytes);
  return ReadStream(invocation.console.in, "stdin", bytes);
}

Status ReadDeciphered(const Invocation& invocation, const Input& input, std::string_view password,
                      Text* plain) {
  if (Status s = ReadInput(invocation, input, plain); !s.ok()) return s;
  if (Status s = TransformWhole(password, plain); !s.ok()) return s;
  // The check runs on the deciphered bytes. Without --force, the hint's status replaces it and the
  // plain bytes are cleared before returning. With --force it is only a warning, and the text is
  // kept.
  if (Status s = CheckDeciphered(*plain, input.shown); !s.ok()) {
    if (!invocation.force) {
      s = PlainFileHint(invocation, s, *plain, password, input.shown);
      SecureClear(plain);
      return s;
    }
    invocation.Warn(s.message());
  }
  return Status::Ok();
}

Status WriteResult(const Invocation& invocation, std::string_view bytes, bool enciphered) {
  // Both a missing -o and "-o -" go to stdout. The stream is flushed and then tested, so a failed
  // write is reported.
  if (!invocation.output || *invocation.output == kStdStream) {
    std::ostream& out = invocation.console.out;
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.flush();
    return out ? Status::Ok() : Status::Error("cannot write stdout");
  }
  Text target;
  if (Status s = ResolvePath(*invocation.output, &target); !s.ok()) return s;
  // The lock lives until return, which covers the whole replacement.
  WriterLock lock;
  if (Status s = LockTarget(lock, target); !s.ok()) return s;
  const Status status = ReplaceWholeFile(target, {bytes}, ResultRules(invocation, enciphered));
  if (!status.ok()) return CannotWrite(target, status);
  return Status::Ok();
}

ReplaceRules TargetRules(bool force, bool enciphered) {
  // Example: enciphered true gives ReplaceRules::kUsualMode, so the umask decides; false gives
  // kNewFileMode. force lifts both refusals together.
  return ReplaceRules{.new_file_mode = enciphered ? ReplaceRules::kUsualMode : kNewFileMode,
                      .allow_unwritable = force,
                      .allow_split_links = force};
}

ReplaceRules ResultRules(const Invocation& invocation, bool enciphered) {
  ReplaceRules rules = TargetRules(invocation.force, enciphered);
  // Only a plain result written in place with -i is limited to the owner's bits.
  rules.owner_only = invocation.in_place && !enciphered;
  return rules;
}

Status CannotWrite(const Text& target, const Status& status) {
  std::string message = "cannot write " + target + ": " + status.message();
  // EMLINK alone gets the --force hint; the original code is kept in the new status.
  if (status.code() == EMLINK) message += " (--force replaces this name only)";
  return Status::Error(std::move(message), status.code());
}

Status ReplaceFile(const Text& target, std::string_view bytes, bool force) {
  // Takes no lock, and always uses the rules for a plain file.
  Status status = ReplaceWholeFile(target, {bytes}, TargetRules(force));
  if (!status.ok()) return CannotWrite(target, status);
  return Status::Ok();
}

Status LockTarget(WriterLock& lock, const Text& target) {
  Status status = lock.Acquire(target);
  if (!status.ok()) return Status::Error("cannot write " + target + ": " + status.message());
  return Status::Ok();
}

}  // namespace inicrypt::cli
