#include "cli/streams.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <istream>
#include <ostream>

#include "app/convert.h"
#include "cli/file_bytes.h"
#include "cli/pair_loop.h"
#include "cli/paths.h"
#include "cli/plain_text.h"
#include "cli/text_checks.h"
#include "host/host.h"
#include "host/whole_file.h"
#include "ini/ini.h"
#include "profile/profile.h"
#include "store/cipher.h"

namespace inicrypt::cli {
namespace {

// Pieces a raw transform reads, transforms and writes at a time: large
// enough for the cipher's threads, small enough for constant memory.
constexpr size_t kPieceBytes = size_t{4} << 20;
// view converts each piece for the terminal (a copy or two of it): smaller
// pieces.
constexpr size_t kPrintedPieceBytes = size_t{1} << 20;

std::atomic<int64_t> progress_delay_ms{500};

// An input read in pieces: a file through the host, or stdin.
class InputPieces {
 public:
  InputPieces(const Invocation& invocation, const Input& input)
      : invocation_(invocation), input_(input) {}

  // Opens a file input; *size is its length, or -1 for stdin.
  Status Open(int64_t* size) {
    *size = -1;
    if (input_.from_stdin()) return Status::Ok();
    Status status = GetHost().OpenFile(input_.path, FileAccess::kRead, FileShare::kAll,
                                       FileCreation::kOpenExisting, &file_);
    if (!status.ok()) return status;
    int64_t end = 0;
    int64_t start = 0;
    // The length is only for the progress line: a file that cannot seek
    // (a FIFO) is read from where it stands. Once at the end, the way back
    // must work, or the input would read as empty.
    if (!file_->Seek(0, SeekOrigin::kEnd, &end).ok()) return Status::Ok();
    if (Status s = file_->Seek(0, SeekOrigin::kStart, &start); !s.ok()) return s;
    *size = end;
    // A file over the format's limit is refused before a byte is read.
    if (end > static_cast<int64_t>(kMaxWholeFileBytes)) return TooLarge();
    return Status::Ok();
  }

  // Fills buffer up to n bytes; fewer only at the end of the input. A file
  // is closed once its end is read: in place (-i) the result replaces it,
  // which Windows refuses while it is open.
  Status Read(char* buffer, size_t n, size_t* got) {
    *got = 0;
    while (*got < n && !ended_) {
      size_t now = 0;
      if (file_ != nullptr) {
        if (Status status = file_->Read(buffer + *got, n - *got, &now); !status.ok()) return status;
      } else {
        std::istream& in = invocation_.console.in;
        in.read(buffer + *got, static_cast<std::streamsize>(n - *got));
        now = static_cast<size_t>(in.gcount());
        if (in.bad()) return Status::Error("cannot read stdin");
      }
      if (now == 0) {
        ended_ = true;
        if (file_ != nullptr) {
          if (Status status = file_->Close(); !status.ok()) return status;
        }
        break;
      }
      *got += now;
    }
    total_ += *got;
    if (total_ > kMaxWholeFileBytes) return TooLarge();
    return Status::Ok();
  }

 private:
  Status TooLarge() const {
    return Status::Error(std::string(input_.shown) + ": too large (2 GiB or more)", EFBIG);
  }

  const Invocation& invocation_;
  const Input& input_;
  std::unique_ptr<HostFile> file_;
  size_t total_ = 0;
  bool ended_ = false;
};

// The checks made before the first bytes of a result go out, on the whole
// input when it is one piece, else on its first piece: a deciphered text
// must look like what its password gives (else exit code 3, nothing written,
// --force aside), a plain text must not look like UTF-8 or UTF-16 unless its
// encoding was named.
Status CheckFirstDeciphered(const Invocation& inv, const Input& input, std::string_view piece,
                            std::string_view password) {
  Status status = CheckDeciphered(piece, input.shown);
  if (status.ok()) return status;
  if (!inv.force) return PlainFileHint(inv, status, piece, password, input.shown);
  inv.Warn(status.message());
  return Status::Ok();
}

Status CheckFirstPlain(const Invocation& inv, const Input& input, std::string_view piece,
                       bool last) {
  if (!last) {
    // A UTF-8 character cut at the piece's end is left out of the check.
    size_t end = piece.size();
    size_t back = 0;
    while (back < 3 && end > back &&
           (static_cast<unsigned char>(piece[end - back - 1]) & 0xC0) == 0x80) {
      ++back;
    }
    if (end > back && static_cast<unsigned char>(piece[end - back - 1]) >= 0xC0) ++back;
    piece = piece.substr(0, end - back);
  }
  return CheckPlainEncoding(inv, piece, input.shown);
}

// A plain text about to be enciphered must not be enciphered already (an
// encrypt run twice over the same file would write the plain text back):
// --force only warns.
Status CheckFirstToEncipher(const Invocation& inv, const Input& input, std::string_view piece,
                            std::string_view password) {
  Status status = CheckToEncipher(piece, password, input.shown);
  if (status.ok() || !inv.force) {
    return status.ok() ? status
                       : Status::Error(status.message() + " (--force enciphers it anyway)",
                                       status.code());
  }
  inv.Warn(status.message());
  return Status::Ok();
}

// Where text may be cut so that no two-byte character and no CR LF is split:
// the end, or in front of a lead byte that ends it (its second byte comes
// next) or a CR that ends it. text starts where a character starts.
size_t SafeCut(std::string_view text) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  size_t n = text.size();
  // A byte below 0x40 (or 0x7F) is neither a lead nor a trail byte: a
  // character ends with it. Walk from just after the last one.
  size_t start = n;
  while (start > 0 && bytes[start - 1] >= 0x40 && bytes[start - 1] != 0x7F) --start;
  size_t i = start;
  size_t last = n;
  while (i < n) {
    last = i;
    i += CharWidthAt(text, i);
  }
  if (last < n && last + 1 == n && IsLeadByte(bytes[last])) n = last;
  if (n > 0 && bytes[n - 1] == '\r') --n;
  return n;
}

}  // namespace

std::chrono::milliseconds ProgressDelay() {
  return std::chrono::milliseconds(progress_delay_ms.load());
}
void SetProgressDelay(std::chrono::milliseconds delay) { progress_delay_ms.store(delay.count()); }

// --- ResultOut ---

ResultOut::ResultOut(const Invocation& invocation, bool enciphered)
    : invocation_(invocation), enciphered_(enciphered) {
  to_stdout_ = !invocation.output || *invocation.output == kStdStream;
}

ResultOut::~ResultOut() = default;

Status ResultOut::Failed(const Status& status) const {
  return CannotWrite(target_, status);
}

Status ResultOut::Begin() {
  if (Status s = ResolvePath(*invocation_.output, &target_); !s.ok()) return s;
  if (Status s = LockTarget(lock_, target_); !s.ok()) return s;
  replacement_ = std::make_unique<Replacement>(target_, ResultRules(invocation_, enciphered_));
  if (Status s = replacement_->Begin(); !s.ok()) {
    replacement_.reset();
    return Failed(s);
  }
  return Status::Ok();
}

Status ResultOut::Write(std::string_view bytes) {
  if (to_stdout_) {
    std::ostream& out = invocation_.console.out;
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return out ? Status::Ok() : Status::Error("cannot write stdout");
  }
  if (replacement_ == nullptr) {
    if (Status s = Begin(); !s.ok()) return s;
  }
  if (Status s = replacement_->file().Write(bytes.data(), bytes.size()); !s.ok()) return Failed(s);
  return Status::Ok();
}

Status ResultOut::Finish() {
  if (to_stdout_) {
    std::ostream& out = invocation_.console.out;
    out.flush();
    return out ? Status::Ok() : Status::Error("cannot write stdout");
  }
  if (replacement_ == nullptr) {
    if (Status s = Begin(); !s.ok()) return s;
  }
  Status committed = replacement_->Commit();
  replacement_.reset();
  lock_.Release();
  return committed.ok() ? committed : Failed(committed);
}

// --- ProgressLine ---

ProgressLine::ProgressLine(const Invocation& invocation, std::string_view unit)
    : invocation_(invocation),
      unit_(unit),
      enabled_(invocation.console.err_is_terminal && !invocation.quiet),
      start_(Clock::now()),
      last_(start_) {}

ProgressLine::~ProgressLine() { Clear(); }

void ProgressLine::Update(int64_t done, int64_t total) {
  if (!enabled_) return;
  const Clock::time_point now = Clock::now();
  if (!drawn_ && now - start_ < ProgressDelay()) return;
  if (drawn_ && now - last_ < std::chrono::milliseconds(100)) return;
  last_ = now;
  std::string line = "inicrypt: " + std::string(invocation_.verb) + ": " + std::to_string(done);
  if (total >= 0) {
    line += " of " + std::to_string(total) + " " + unit_;
    if (total > 0) line += " (" + std::to_string(done * 100 / total) + "%)";
  } else {
    line += " " + unit_;
  }
  const size_t width = line.size();
  if (line.size() < width_) line.append(width_ - line.size(), ' ');
  width_ = width;
  std::ostream& err = invocation_.console.err;
  err << '\r' << line;
  err.flush();
  drawn_ = true;
}

void ProgressLine::Clear() {
  if (!drawn_) return;
  std::ostream& err = invocation_.console.err;
  err << '\r' << std::string(width_, ' ') << '\r';
  err.flush();
  drawn_ = false;
}

// --- the commands' work ---

Status EncryptPairsToResult(const Invocation& inv, const Input& input, std::string_view password) {
  std::string bytes;
  if (Status s = ReadInput(inv, input, &bytes); !s.ok()) return s;
  if (Status s = CheckPlainEncoding(inv, bytes, input.shown); !s.ok()) return s;
  Text plain;
  if (inv.encoding == PlainEncoding::kCp936) {
    plain = std::move(bytes);
  } else {
    if (Status s = PlainFileToText(inv, bytes, input.shown, &plain); !s.ok()) return s;
    std::string().swap(bytes);
  }
  ResultOut out(inv, /*enciphered=*/true);
  ProgressLine progress(inv, "pairs");
  const ConvertResult result = EncryptText(
      std::move(plain), password, [&out](std::string_view piece) { return out.Write(piece); },
      [&progress](int64_t done, int64_t total) {
        progress.Update(done, total);
        return true;
      });
  progress.Clear();
  if (result.outcome == ConvertOutcome::kWriteFailed) return result.error;
  if (Status status = PairLoopStatus(result, input.shown); !status.ok()) return status;
  if (result.outcome == ConvertOutcome::kNothingFound) {
    return Status::Error(input.shown + " holds no pair to encrypt; nothing written");
  }
  return out.Finish();
}

Status DecryptPairsToResult(const Invocation& inv, const Input& input, std::string_view password) {
  std::string bytes;
  if (Status s = ReadInput(inv, input, &bytes); !s.ok()) return s;
  if (Status s = TransformWhole(password, &bytes); !s.ok()) return s;
  ProfileText output{std::string()};
  ConvertResult result;
  {
    ProgressLine progress(inv, "pairs");
    result = DecryptText(std::move(bytes), {}, password, output, [&progress](int64_t done, int64_t total) {
      progress.Update(done, total);
      return true;
    });
  }
  if (Status status = PairLoopStatus(result, input.shown); !status.ok()) return status;
  if (result.outcome == ConvertOutcome::kNothingFound) {
    return PlainFileHint(inv, WrongPassword(input.shown), bytes, password, input.shown);
  }
  if (output.size() == 0) {
    // Sections but not one readable pair: an empty result would replace a
    // whole output file with nothing.
    return Status::Error(input.shown + " holds no pair to decrypt; nothing written");
  }
  if (ResultToTerminal(inv)) return PrintText(inv, output.Bytes());
  ResultOut out(inv);
  if (inv.encoding == PlainEncoding::kCp936) {
    const ByteSink sink = [&out](std::string_view piece) { return out.Write(piece); };
    BlockWriter writer(sink, {});
    output.ForEachPiece([&writer](std::string_view piece) { writer.Add(piece); });
    if (Status s = writer.Finish(); !s.ok()) return s;
  } else {
    std::string converted;
    if (Status s = TextToPlainFile(inv, output.Bytes(), &converted); !s.ok()) return s;
    if (Status s = out.Write(converted); !s.ok()) return s;
  }
  return out.Finish();
}

Status TransformToResult(const Invocation& inv, const Input& input, std::string_view password,
                         bool decipher) {
  if (inv.encoding != PlainEncoding::kCp936) {
    // The whole text is converted at once.
    std::string result;
    if (decipher) {
      Text plain;
      if (Status s = ReadDeciphered(inv, input, password, &plain); !s.ok()) return s;
      if (Status s = TextToPlainFile(inv, plain, &result); !s.ok()) return s;
    } else {
      std::string bytes;
      if (Status s = ReadInput(inv, input, &bytes); !s.ok()) return s;
      if (Status s = CheckPlainEncoding(inv, bytes, input.shown); !s.ok()) return s;
      if (Status s = PlainFileToText(inv, bytes, input.shown, &result); !s.ok()) return s;
      if (Status s = CheckFirstToEncipher(inv, input, result, password); !s.ok()) return s;
      if (Status s = TransformWhole(password, &result); !s.ok()) return s;
    }
    return WriteResult(inv, result, /*enciphered=*/!decipher);
  }
  InputPieces in(inv, input);
  int64_t size = -1;
  if (Status s = in.Open(&size); !s.ok()) return s;
  PositionCipher cipher;
  cipher.SetPassword(password, 0);
  auto buffer = std::make_unique<char[]>(kPieceBytes);
  ResultOut out(inv, /*enciphered=*/!decipher);
  int64_t position = 0;
  {
    ProgressLine progress(inv, "MiB");
    for (;;) {
      size_t got = 0;
      if (Status s = in.Read(buffer.get(), kPieceBytes, &got); !s.ok()) return s;
      if (got == 0) break;
      const std::string_view bytes(buffer.get(), got);
      if (position == 0 && !decipher) {
        if (Status s = CheckFirstPlain(inv, input, bytes, got < kPieceBytes); !s.ok()) return s;
        if (Status s = CheckFirstToEncipher(inv, input, bytes, password); !s.ok()) return s;
      }
      cipher.TransformAt(position, reinterpret_cast<uint8_t*>(buffer.get()), got);
      if (position == 0 && decipher) {
        if (Status s = CheckFirstDeciphered(inv, input, bytes, password); !s.ok()) return s;
      }
      if (Status s = out.Write(std::string_view(buffer.get(), got)); !s.ok()) return s;
      position += static_cast<int64_t>(got);
      progress.Update(position >> 20, size < 0 ? -1 : size >> 20);
      if (got < kPieceBytes) break;
    }
  }
  return out.Finish();
}

Status PrintDeciphered(const Invocation& inv, const Input& input, std::string_view password) {
  InputPieces in(inv, input);
  int64_t size = -1;
  if (Status s = in.Open(&size); !s.ok()) return s;
  PositionCipher cipher;
  cipher.SetPassword(password, 0);
  std::string piece;  // a character or CR LF cut at the last piece's end, then the new bytes
  int64_t position = 0;
  {
    ProgressLine progress(inv, "MiB");
    for (;;) {
      const size_t carried = piece.size();
      piece.resize(carried + kPrintedPieceBytes);
      size_t got = 0;
      if (Status s = in.Read(piece.data() + carried, kPrintedPieceBytes, &got); !s.ok()) return s;
      piece.resize(carried + got);
      cipher.TransformAt(position, reinterpret_cast<uint8_t*>(piece.data() + carried), got);
      if (position == 0) {
        if (Status s = CheckFirstDeciphered(inv, input, piece, password); !s.ok()) return s;
      }
      position += static_cast<int64_t>(got);
      const bool last = got < kPrintedPieceBytes;
      const size_t cut = last ? piece.size() : SafeCut(piece);
      if (cut > 0) {
        if (Status s = PrintText(inv, std::string_view(piece).substr(0, cut)); !s.ok()) return s;
      }
      piece.erase(0, cut);
      progress.Update(position >> 20, size < 0 ? -1 : size >> 20);
      if (last) break;
    }
  }
  return Status::Ok();
}

}  // namespace inicrypt::cli
