// inicrypt: the outcome of a call. Status is OK, or an error with a
// message that names what failed and where ("open /a/b.ini: No such file or
// directory"), a kind that says what sort of failure it is, and, for a
// failure of the operating system, its error number. Lookup keeps "not
// found" apart from "failed".
//
// Copyright the inicrypt authors. MIT licence.
#pragma once

#include <string>
#include <utility>

namespace inicrypt {

// What sort of outcome a Status is. A caller that acts on a failure (an
// exit code, a question to the user) asks kind(), never the message.
enum class StatusKind {
  kOk,
  // The operating system refused: code() is its error number (errno on
  // POSIX, the system's error number on Windows).
  kSystem,
  // Refused by the library itself: bad input, a name or value that may not
  // be written, a limit. code() is -1.
  kOther,
  // The text shows no section header under the password it was read with:
  // the password is probably wrong, and nothing was changed.
  kNoSectionHeader,
  // A file was not written back because another writer changed it since it
  // was read.
  kFileChanged,
};

// The code() of the kNoSectionHeader and kFileChanged kinds, kept for
// callers written before kind(): Status::Error(message, code) with one of
// them gives that kind. New code uses StatusKind.
inline constexpr int kNoSectionHeaderCode = 0x57504400;
inline constexpr int kFileChangedCode = 0x57504401;

class [[nodiscard]] Status {
 public:
  Status() = default;  // OK
  static Status Ok() { return Status(); }
  // An error with the operating system's error number code (errno, or the
  // system's error number on Windows), of kind kSystem; with code 0 an
  // error of kind kOther. (kNoSectionHeaderCode and kFileChangedCode give
  // their kinds.)
  static Status Error(std::string message, int code = 0) {
    return Status(std::move(message), KindOfCode(code), code == 0 ? -1 : code);
  }
  // An error of a kind of the library's own (kOk is taken for kOther).
  static Status Error(std::string message, StatusKind kind) {
    if (kind == StatusKind::kOk) kind = StatusKind::kOther;
    return Status(std::move(message), kind, CodeOfKind(kind));
  }

  bool ok() const { return kind_ == StatusKind::kOk; }
  StatusKind kind() const { return kind_; }
  // 0 when OK; for kSystem the operating system's error number; -1 for
  // kOther; kNoSectionHeaderCode or kFileChangedCode for those kinds.
  int code() const { return code_; }
  const std::string& message() const { return message_; }

 private:
  Status(std::string message, StatusKind kind, int code)
      : kind_(kind), code_(code), message_(std::move(message)) {}
  static constexpr StatusKind KindOfCode(int code) {
    if (code == 0 || code == -1) return StatusKind::kOther;
    if (code == kNoSectionHeaderCode) return StatusKind::kNoSectionHeader;
    if (code == kFileChangedCode) return StatusKind::kFileChanged;
    return StatusKind::kSystem;
  }
  static constexpr int CodeOfKind(StatusKind kind) {
    if (kind == StatusKind::kNoSectionHeader) return kNoSectionHeaderCode;
    if (kind == StatusKind::kFileChanged) return kFileChangedCode;
    return -1;
  }
  StatusKind kind_ = StatusKind::kOk;
  int code_ = 0;
  std::string message_;
};

// The answer of a search or a read that can come up empty: found, not found
// (the end of the text, no such section or key), or failed with the Status
// that says why. Not found and failed never share an answer.
class [[nodiscard]] Lookup {
 public:
  static Lookup Found() { return Lookup(kFound, {}); }
  static Lookup NotFound() { return Lookup(kNotFound, {}); }
  // An OK status is taken for found.
  static Lookup Failed(Status status) {
    const State state = status.ok() ? kFound : kFailed;
    return Lookup(state, std::move(status));
  }

  bool found() const { return state_ == kFound; }
  bool not_found() const { return state_ == kNotFound; }
  bool failed() const { return state_ == kFailed; }
  // OK unless failed.
  const Status& status() const { return status_; }

 private:
  enum State { kFound, kNotFound, kFailed };
  Lookup(State state, Status status) : state_(state), status_(std::move(status)) {}
  State state_;
  Status status_;
};

}  // namespace inicrypt
