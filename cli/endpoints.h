// Where commands read their input and put their result: a file named on the
// command line, or stdin / stdout for "-" (and stdout when -o is absent).
#pragma once

#include <string>
#include <string_view>

#include "base/status.h"
#include "base/text.h"
#include "cli/command.h"
#include "cli/private_folder.h"
#include "host/replace.h"

namespace inicrypt::cli {

// An input as commands see it: its bytes or its path, and how messages name it.
struct Input {
  Text path;   // the absolute path; empty for stdin
  Text shown;  // the path, or "stdin"
  bool from_stdin() const { return path.empty(); }
};

// Names the input given by operand, checking that a file is there to read.
[[nodiscard]] Status OpenInput(std::string_view operand, Input* input);

// The input's whole content.
[[nodiscard]] Status ReadInput(const Invocation& invocation, const Input& input,
                               std::string* bytes);

// The input's whole content deciphered as it stands under password (view and
// decrypt); a text that shows no sign of the password (CheckDeciphered)
// fails with exit code 3, or with --force is only warned about.
[[nodiscard]] Status ReadDeciphered(const Invocation& invocation, const Input& input,
                                    std::string_view password, Text* plain);

// Puts bytes out as the command's whole result: to stdout without -o or with
// "-o -", else in place of the named file, which stays exactly as it was on
// any failure (the message then names it: "cannot write PATH: reason"). A
// new file is 0600, or when the bytes are enciphered, what the umask gives.
[[nodiscard]] Status WriteResult(const Invocation& invocation, std::string_view bytes,
                                 bool enciphered = false);

// Puts bytes in place of the file at target (absolute) by a safe
// replacement (host/replace.h), which leaves it exactly as it was on any
// failure; keeps its owner and permission bits (new files 0600). A target
// the user may not write is refused unless force. No lock is taken.
[[nodiscard]] Status ReplaceFile(const Text& target, std::string_view bytes, bool force = false);

// The rules of the command line's replacements: new plain files 0600, new
// enciphered files what the umask gives (as cp and openssl make them); an
// unwritable target, and one name of a file that has several (hard links),
// replaced only with force.
ReplaceRules TargetRules(bool force, bool enciphered = false);

// The rules for a command's result: TargetRules, and a plain result that
// replaces its enciphered source in place (-i) keeps the owner's bits only.
ReplaceRules ResultRules(const Invocation& invocation, bool enciphered);

// "cannot write TARGET: " and why, with what --force would do where it may.
Status CannotWrite(const Text& target, const Status& status);

// Takes the writers' lock of target for a read-modify-write; the message
// names the file when another process keeps it too long.
[[nodiscard]] Status LockTarget(WriterLock& lock, const Text& target);

}  // namespace inicrypt::cli
