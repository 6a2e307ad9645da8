// The work behind encrypt, decrypt and view, done in memory or in pieces:
// nothing plain is put on disk except the output the user names, a whole
// file is never held twice, and raw transforms stream in constant memory.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/status.h"
#include "base/text.h"
#include "cli/command.h"
#include "cli/endpoints.h"
#include "host/replace.h"

namespace inicrypt::cli {

// Where a command's result goes: stdout without -o or with "-o -", else in
// place of the named file by a safe replacement (host/replace.h) taken on
// the first bytes (or at Finish, for an empty result) under the writers'
// lock, which leaves the file exactly as it was unless Finish succeeds.
class ResultOut {
 public:
  // A new file is 0600, or when enciphered, what the umask gives.
  explicit ResultOut(const Invocation& invocation, bool enciphered = false);
  ~ResultOut();
  ResultOut(const ResultOut&) = delete;
  ResultOut& operator=(const ResultOut&) = delete;

  [[nodiscard]] Status Write(std::string_view bytes);
  // Completes the result: flushes stdout, or puts the new file in place.
  [[nodiscard]] Status Finish();

 private:
  Status Begin();
  Status Failed(const Status& status) const;

  const Invocation& invocation_;
  bool enciphered_;
  bool to_stdout_ = true;
  Text target_;
  WriterLock lock_;
  std::unique_ptr<Replacement> replacement_;
};

// A line on stderr telling how far a long job is ("inicrypt: encrypt: 12,000
// of 1,000,000 pairs"), drawn only when stderr is a terminal, -q was not
// given and the job has run for ProgressDelay(); redrawn at most ten times
// a second and wiped when the job ends.
class ProgressLine {
 public:
  ProgressLine(const Invocation& invocation, std::string_view unit);
  ~ProgressLine();
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  void Update(int64_t done, int64_t total);
  // Wipes the line (done by the destructor too).
  void Clear();

 private:
  using Clock = std::chrono::steady_clock;
  const Invocation& invocation_;
  std::string unit_;
  bool enabled_;
  bool drawn_ = false;
  size_t width_ = 0;
  Clock::time_point start_;
  Clock::time_point last_;
};

// How long a job runs before its progress line shows (half a second unless
// set; tests set 0).
std::chrono::milliseconds ProgressDelay();
void SetProgressDelay(std::chrono::milliseconds delay);

// encrypt without --raw: the pairs of the plain input (a file or stdin, code
// page 936 or converted from UTF-8 in memory), enciphered as the window's
// job writes them, to the result. A source without any pair is refused.
[[nodiscard]] Status EncryptPairsToResult(const Invocation& invocation, const Input& input,
                                          std::string_view password);

// decrypt without --raw: every pair of the enciphered input, names and
// values both from it, set as the window's decrypt job sets them in a new
// plain file, built in memory and put out as the result.
[[nodiscard]] Status DecryptPairsToResult(const Invocation& invocation, const Input& input,
                                          std::string_view password);

// encrypt --raw and decrypt --raw: the input's bytes transformed as they
// stand, read, transformed and written in pieces of a few MiB (with
// --encoding utf-8, where the whole text is converted, in memory). With
// decipher, warns when the plain text is not empty and holds no section
// header.
[[nodiscard]] Status TransformToResult(const Invocation& invocation, const Input& input,
                                       std::string_view password, bool decipher);

// view: the input deciphered in pieces and printed in the terminal's
// encoding; warns (after the text) when it holds no section header.
[[nodiscard]] Status PrintDeciphered(const Invocation& invocation, const Input& input,
                                     std::string_view password);

}  // namespace inicrypt::cli
