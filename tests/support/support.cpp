/*
 * Test helpers for the whole suite. A TempFolder is a uniquely named scratch folder, reached
 * through UTF-8 names and whole-file reads and writes, and deleted with all it holds on
 * destruction. A ScopedEnv records a variable's old value before setting or unsetting it, and puts
 * that value back on destruction. The free functions read and write raw bytes, list a folder, turn
 * a Status into a gtest assertion, and report fault-point counts.
 */
#include "tests/support/support.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>

#ifdef _WIN32
#include <windows.h>

#include "base/cp936.h"
#endif

namespace inicrypt::testing {

namespace fs = std::filesystem;

namespace {
// A name given as UTF-8, as the file system takes it on every system (a
// plain char string is the ANSI code page on Windows).
fs::path Utf8(std::string_view name) { return std::u8string(name.begin(), name.end()); }
}  // namespace

// Keeps drawing random suffixes until create_directory returns true; it returns false when the
// name already exists, so two tests never share a folder.
TempFolder::TempFolder() {
  std::random_device random;
  const fs::path base = fs::temp_directory_path();
  do {
    path_ = base / ("inicrypt-test-" + std::to_string(random()));
  } while (!fs::create_directory(path_));
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  // Owner permissions are added back to the root and to every subfolder first, so folders a test
  // made read-only can still be removed. The error_code overloads keep the destructor from
  // throwing.
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
  for (auto it = fs::recursive_directory_iterator(path_, ignored);
       it != fs::recursive_directory_iterator(); it.increment(ignored)) {
    if (it->is_directory(ignored)) {
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
  }
  fs::remove_all(path_, ignored);
}

void TempFolder::Write(std::string_view name, std::string_view bytes) const {
  WriteAll(path_ / Utf8(name), bytes);
}

std::string TempFolder::Read(std::string_view name) const { return ReadAll(path_ / Utf8(name)); }

bool TempFolder::Exists(std::string_view name) const { return fs::exists(path_ / Utf8(name)); }

std::vector<std::string> TempFolder::Names() const { return NamesIn(path_); }

// The mask 07777 keeps the nine rwx bits plus setuid, setgid and sticky, and drops the file-type
// bits.
uint32_t TempFolder::Mode(std::string_view name) const {
  return static_cast<uint32_t>(fs::status(path_ / name).permissions()) & 07777;
}

void TempFolder::SetMode(std::string_view name, uint32_t mode) const {
  // Uses the default replace option: the given mode becomes the whole permission set. It is not
  // added to the old one.
  fs::permissions(path_ / name, static_cast<fs::perms>(mode));
}

#ifdef _WIN32
// On Windows the environment is UTF-16; values are given and kept as UTF-8,
// the encoding tests use for the edges of every host.
namespace {
std::wstring Wide(std::string_view utf8) {
  std::wstring wide;
  // A value that is not UTF-8 fails the running test, but the call still goes on.
  if (!Utf8ToWide(utf8, &wide)) ADD_FAILURE() << "not UTF-8: " << utf8;
  return wide;
}
}  // namespace

ScopedEnv::ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
  const std::wstring wide_name = Wide(name);
  // 32767 wide characters is the buffer size passed in. GetEnvironmentVariableW writes into it and
  // returns the length without the terminator.
  std::wstring old(32767, L'\0');
  // The error is cleared first so that a variable that exists but is empty (n == 0, no error) is
  // told apart from a missing one (ERROR_ENVVAR_NOT_FOUND).
  SetLastError(ERROR_SUCCESS);
  DWORD n = GetEnvironmentVariableW(wide_name.c_str(), old.data(), static_cast<DWORD>(old.size()));
  if (n > 0 || GetLastError() != ERROR_ENVVAR_NOT_FOUND) {
    old.resize(n);
    std::string utf8;
    // If the old value cannot be converted, old_ stays empty, and the destructor then unsets the
    // variable.
    if (WideToUtf8(old, &utf8)) old_ = utf8;
  }
  Set(value);
}

// Restores the recorded value, or unsets the variable if it had none before.
ScopedEnv::~ScopedEnv() { Set(old_); }

void ScopedEnv::Set(const std::optional<std::string>& value) const {
  SetEnvironmentVariableW(Wide(name_).c_str(), value ? Wide(*value).c_str() : nullptr);
}
#else
ScopedEnv::ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
  // getenv's pointer is copied into old_ before Set runs, because setenv or unsetenv may
  // invalidate it.
  if (const char* old = std::getenv(name)) old_ = old;
  Set(value);
}

ScopedEnv::~ScopedEnv() { Set(old_); }

void ScopedEnv::Set(const std::optional<std::string>& value) const {
  if (value) {
    setenv(name_.c_str(), value->c_str(), 1);
  } else {
    unsetenv(name_.c_str());
  }
}
#endif

std::optional<std::string> TryReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  // Binary mode returns the bytes exactly as stored, with no newline translation.
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A missing file and an empty file both give "", so callers that must tell them apart use
// TryReadAll.
std::string ReadAll(const fs::path& path) { return TryReadAll(path).value_or(std::string()); }

void WriteAll(const fs::path& path, std::string_view bytes) {
  // trunc drops any longer old content, so the file ends up holding exactly these bytes.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::string> NamesIn(const fs::path& folder) {
  std::vector<std::string> names;
  // Without an error_code this iterator throws if the folder cannot be listed.
  for (const auto& entry : fs::directory_iterator(folder)) {
    // As UTF-8 on every system.
    const std::u8string name = entry.path().filename().u8string();
    names.emplace_back(name.begin(), name.end());
  }
  // Plain byte-order sort of the UTF-8 names, so results are stable across systems.
  std::sort(names.begin(), names.end());
  return names;
}

::testing::AssertionResult IsOk(const Status& status) {
  if (status.ok()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << status.message();
}

void RecordFaultPoints(std::string_view operation, int points) {
  std::string key = "fault_points_" + std::string(operation);
  // Every byte that is not alphanumeric becomes '_', so the key is a single token. For example,
  // "encrypt config" becomes "fault_points_encrypt_config".
  for (char& c : key) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  ::testing::Test::RecordProperty(key, points);
  // %.* with the size prints the view without needing a NUL terminator.
  std::printf("fault points: %.*s: %d\n", static_cast<int>(operation.size()), operation.data(),
              points);
}

}  // namespace inicrypt::testing
