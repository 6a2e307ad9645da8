// The work of the encrypt and decrypt jobs as functions over paths and a
// password, shared by the window and the command line.
//
// Encrypt: the sections and keys of a plain INI file as the INI reader
// lists them, each value as the profile service reads it, each pair set by
// the INI writer's rules under the password, in source order. The result
// holds "[" section "]" and key "=" value lines ending in CR LF, enciphered
// by position: the bytes the window's encrypt job writes.
//
// Decrypt: the names of an enciphered file under the password, each value
// read from a value file under the same password (the window uses the run
// directory's "config.ini"; a caller that wants the file's own values
// passes the same path twice), each pair set in a plain INI file by the
// profile service's rules.
//
// Paths are Text (code page 936), "\" or "/" as separators. The INI rules
// apply: a path with no separator names a file in the folder of FolderKind::kIniFiles.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "base/cp936_literal.h"
#include "base/status.h"
#include "base/text.h"
#include "profile/profile.h"
#include "store/cipher.h"

namespace inicrypt {

// Files of the run directory.
inline constexpr std::string_view kConfigFileName = "config.ini";
inline constexpr std::string_view kDecryptedFileName = u8"解密后config.ini"_cp936;
inline constexpr std::string_view kSampleFileName = u8"样板config.ini"_cp936;

// The password the window's password box starts with, and the command line's
// when it is given none.
inline constexpr std::string_view kDefaultPassword = "73580647";

// The plain sample configuration offered at start: 262 bytes of INI text,
// 13 lines each ending in CR LF, three sections of 3, 2 and 5 keys.
inline constexpr std::string_view SampleConfiguration =
    u8"[我的配置]\r\n"
    u8"程序编写=20191014\r\n"
    u8"当前版本=1.0\r\n"
    u8"配置节=要按照格式[这样是节]\r\n"
    u8"[我的出品]\r\n"
    u8"Brev首发=BrevTolm\r\n"
    u8"可以再加=理论支持很长吧\r\n"
    u8"[我的自由增加]\r\n"
    u8"你也可以自定义增加=按照格式节[我是节]\r\n"
    u8"我是配置项=我是项\r\n"
    u8"写点什么吧=ABC123bca\r\n"
    u8"哇啊=1233333222\r\n"
    u8"DDDD=a1b2D33FD33Z\r\n"_cp936;

// Called after each pair (the window lets its events run there); returning
// false stops the run after that pair.
using PairProgress = std::function<bool()>;

enum class ConvertOutcome {
  kDone,              // every pair written (the target replaced, for *Config)
  kSourceUnreadable,  // the source (names and, for encrypt, values) could not be opened or read
  kValuesUnreadable,  // decrypt: the value file could not be opened or read
  kNothingFound,      // encrypt: no pair to write; decrypt: no section at all
  kWriteFailed,       // the result could not be written completely
  kStopped,           // progress asked to stop
};

struct ConvertResult {
  ConvertOutcome outcome = ConvertOutcome::kDone;
  int sections = 0;  // section names listed in the source
  int pairs = 0;     // pairs written
  int missing = 0;   // decrypt: names the value file does not hold (set with empty values)
  Status error;      // for the failures (kSourceUnreadable, kValuesUnreadable, kWriteFailed):
                     // what failed and where
};

// The decrypt pair loop into output, whose other pairs stay: the names file
// and the value file are each read once, and each pair is set in output by
// the profile service (for an output the service keeps in UTF-16). Each
// pair is set in place and not forced to disk: output is meant to be a file being
// built under a temporary name (DecryptConfig), forced to disk once when it
// is complete. A pair the profile service refuses (IsProfilePair) is passed
// over. A names file that fails to open or read gives kSourceUnreadable, a
// value file that fails kValuesUnreadable, a failing WriteProfileValue
// kWriteFailed; each stops the loop at once.
[[nodiscard]] ConvertResult DecryptPairs(std::string_view names_file, std::string_view values_file,
                                         std::string_view password, std::string_view output,
                                         const PairProgress& progress = {});

// Sets the pairs of names_file (values from values_file) in output:
// kSourceUnreadable when names_file does not open or read, kNothingFound
// when it lists no section (a wrong password, or a file that is not
// enciphered); otherwise a copy of output is updated by DecryptPairs in a
// temporary file and renamed over it, a new output readable by its owner
// only (0600). On any outcome but kDone output is
// exactly as it was.
[[nodiscard]] ConvertResult DecryptConfigByPairs(std::string_view names_file,
                                                 std::string_view values_file,
                                                 std::string_view password,
                                                 std::string_view output,
                                                 const PairProgress& progress = {});

// --- One pass ---
//
// The forms below read each file once, build the result in memory by the
// same rules and write it once. The per-pair loops that write every pair
// with WriteValue (tests/support/pair_loops.h) are the reference they are
// tested against: they give the same bytes.

// Called as the one-pass loops go: done pairs of total (the keys listed in
// the source); false stops the run.
using PassProgress = std::function<bool(int64_t done, int64_t total)>;

// Where a one-pass result goes, piece after piece in order.
using ByteSink = std::function<Status(std::string_view bytes)>;

// The enciphered file EncryptPairs writes for a source file holding source
// (a plain INI text, taken over: no copy of it is made), handed to sink in
// pieces. kNothingFound (sink never called) when no pair would be written;
// kWriteFailed when sink fails; kStopped when progress says so.
[[nodiscard]] ConvertResult EncryptText(std::string source, std::string_view password,
                                        const ByteSink& sink, const PassProgress& progress = {});

// Reads the enciphered bytes of the value file, for DecryptText.
using ValueReader = std::function<Status(std::string* bytes)>;

// Sets in output (the text of the file DecryptPairs writes into) the pairs
// DecryptPairs sets: names is the text of the names file, deciphered, taken
// over (no copy of it is made) unless the outcome is kNothingFound;
// read_values gives the value file's enciphered bytes the first time a value
// is needed (absent: the names file is the value file too). kNothingFound
// when the names show no section (output and names untouched);
// kValuesUnreadable when read_values fails.
[[nodiscard]] ConvertResult DecryptText(std::string&& names, const ValueReader& read_values,
                                        std::string_view password, ProfileText& output,
                                        const PassProgress& progress = {});

// What the window's jobs and the command line run. EncryptConfig replaces
// target with the enciphered pairs of source, never leaving a half file:
// the source must read (else kSourceUnreadable) and yield at least one pair
// (else kNothingFound); writers in other processes wait for each other
// (WriterLock); on any outcome but kDone target is as it was. DecryptConfig
// sets the pairs in output as DecryptConfigByPairs does. The source, the names file, the value file and the old output are
// each read once (the source as NormalizePath names it), the result is
// built in memory (EncryptText, DecryptText) and written once through the
// replacement.
[[nodiscard]] ConvertResult EncryptConfig(std::string_view source, std::string_view target,
                                          std::string_view password,
                                          const PassProgress& progress = {});
[[nodiscard]] ConvertResult DecryptConfig(std::string_view names_file, std::string_view values_file,
                                          std::string_view password, std::string_view output,
                                          const PassProgress& progress = {});

// Hands pieces on to sink in blocks of up to 1 MiB, enciphered by position
// when a password is given.
class BlockWriter {
 public:
  BlockWriter(const ByteSink& sink, std::string_view password);
  ~BlockWriter();
  BlockWriter(const BlockWriter&) = delete;
  BlockWriter& operator=(const BlockWriter&) = delete;
  void Add(std::string_view piece);
  // Hands on what is left; the first failure of sink, if any.
  [[nodiscard]] Status Finish();

 private:
  void Flush();
  const ByteSink& sink_;
  std::unique_ptr<PositionCipher> cipher_;
  std::string block_;
  int64_t position_ = 0;
  Status status_;
};

}  // namespace inicrypt
