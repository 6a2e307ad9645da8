// The system's profile service. This file may include <windows.h>: the
// service is the system's own (see system_profile.h).
#include "profile/system_profile.h"

#include <windows.h>

#include <string>

#include "host/host.h"
#include "profile/profile.h"

namespace inicrypt {
namespace {

bool UnderWine() {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// A value read back never holds a line feed: the default that says "not
// found".
constexpr char kNotFound[] = "\n";

// "<what>: <the system's text for the error>", with the error's number. The
// service is used only where the ANSI code page is 936, so the ANSI form of
// the text is code page 936 already.
Status SystemError(const std::string& what, DWORD error) {
  char* text = nullptr;
  const DWORD flags =
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
  const DWORD n =
      FormatMessageA(flags, nullptr, error, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string reason = text != nullptr ? std::string(text, n) : std::string();
  if (text != nullptr) LocalFree(text);
  reason.erase(reason.find_last_not_of("\r\n ") + 1);  // npos + 1 empties it
  if (reason.empty()) reason = "error " + std::to_string(error);
  return Status::Error(what + ": " + reason, static_cast<int>(error));
}

}  // namespace

bool SystemProfileInUse() {
  return GetACP() == 936 && !UnderWine() && &GetHost() == &PlatformHost();
}

Lookup SystemProfileRead(std::string_view path, std::string_view section, std::string_view key,
                         Text* value) {
  value->clear();
  const std::string file(path), section_z(section), key_z(key);
  if (file.find('\0') != std::string::npos || section_z.find('\0') != std::string::npos ||
      key_z.find('\0') != std::string::npos) {
    return Lookup::NotFound();
  }
  std::string buffer(static_cast<size_t>(kProfileValueMax) + 1, '\0');
  const DWORD n = GetPrivateProfileStringA(section_z.c_str(), key_z.c_str(), kNotFound,
                                           buffer.data(), static_cast<DWORD>(buffer.size()),
                                           file.c_str());
  buffer.resize(n);
  if (buffer == kNotFound) return Lookup::NotFound();
  *value = std::move(buffer);
  return Lookup::Found();
}

Status SystemProfileWrite(std::string_view path, std::string_view section, std::string_view key,
                          std::string_view value) {
  const std::string file(path), section_z(section), key_z(key), value_z(value);
  if (file.find('\0') != std::string::npos) {
    return Status::Error("write " + file + ": the path holds a NUL byte", ERROR_INVALID_NAME);
  }
  if (!WritePrivateProfileStringA(section_z.c_str(), key_z.c_str(), value_z.c_str(),
                                  file.c_str())) {
    return SystemError("write " + file, GetLastError());
  }
  return Status::Ok();
}

}  // namespace inicrypt
