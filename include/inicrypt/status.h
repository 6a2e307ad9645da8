// inicrypt: the outcome of a call. Status is OK, or an error with a
// message that names what failed and where ("open /a/b.ini: No such file or
// directory") and a code. Lookup keeps "not found" apart from "failed".
//
// Copyright the inicrypt authors. MIT licence.
#pragma once

#include <string>
#include <utility>

namespace inicrypt {

// The code of a Status that refuses a text showing no section header under
// the password it was read with: the password is probably wrong.
inline constexpr int kNoSectionHeaderCode = 0x57504400;
// The code of a Status that refuses to write a file back because another
// writer changed it since it was read.
inline constexpr int kFileChangedCode = 0x57504401;

class [[nodiscard]] Status {
 public:
  Status() = default;  // OK
  static Status Ok() { return Status(); }
  static Status Error(std::string message, int code = 0) {
    return Status(std::move(message), code == 0 ? -1 : code);
  }

  bool ok() const { return code_ == 0; }
  // The host's error number (errno on POSIX), kNoSectionHeaderCode,
  // kFileChangedCode, or -1
  // when there is none.
  int code() const { return code_; }
  const std::string& message() const { return message_; }

 private:
  Status(std::string message, int code) : code_(code), message_(std::move(message)) {}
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
