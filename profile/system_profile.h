// The system's own profile service, on Windows: GetPrivateProfileStringA
// and WritePrivateProfileStringA. It is the one place outside host/ that
// calls the operating system (system_profile_windows.cpp), as the service is
// the system's own and has no form of its own at the host seam. Nothing of
// it exists elsewhere.
#pragma once

#ifdef _WIN32

#include <string_view>

#include "base/status.h"
#include "base/text.h"

namespace inicrypt {

// True when profile::ReadValue and profile::WriteValue (values.h) go to the
// system's service: the ANSI code page is 936 (the system's functions read
// and write a file's bytes in it, and take the code page 936 names as they
// are), the process does not run under Wine (whose functions rewrite the
// whole file from their parsed copy, and read some lines otherwise; our own
// service follows Windows) and the platform's own host is in use (the
// system's service would go around a test's host).
[[nodiscard]] bool SystemProfileInUse();

// The value of key in section of the file at path (a full path), at most
// kProfileValueMax bytes: found, or not found (the system's service cannot
// tell a file it failed to read).
Lookup SystemProfileRead(std::string_view path, std::string_view section, std::string_view key,
                         Text* value);

// Sets key in section of the file at path to value through the system's
// service: "write PATH: REASON" and the system's error number on failure.
[[nodiscard]] Status SystemProfileWrite(std::string_view path, std::string_view section,
                                        std::string_view key, std::string_view value);

}  // namespace inicrypt

#endif  // _WIN32
