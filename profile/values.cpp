// One-value reads and writes of plain INI files over the profile service.
#include "profile/values.h"

#include "profile/profile.h"
#include "profile/profile_path.h"
#include "profile/system_profile.h"

namespace inicrypt {
namespace {

// text without its leading bytes 0x01-0x20.
std::string_view SkipControlBytes(std::string_view text) {
  // Skips bytes 0x01 to 0x20 by subtracting 1 as unsigned, so a NUL byte wraps to a large value
  // and stops the loop. For example, a space (0x20) gives 0x1f and is skipped, while 0x00 is kept.
  size_t i = 0;
  while (i < text.size() && static_cast<unsigned char>(text[i]) - 1u < 0x20u) ++i;
  return text.substr(i);
}

}  // namespace

Lookup profile::ReadValue(std::string_view path, std::string_view section, std::string_view key,
                          Text* value) {
  value->clear();
  // Trimming happens before the empty check, so a path made only of spaces or control bytes gives
  // NotFound.
  path = SkipControlBytes(path);
  section = SkipControlBytes(section);
  key = SkipControlBytes(key);
  if (path.empty() || section.empty() || key.empty()) return Lookup::NotFound();
  Text full_path;
  // A bare name whose folder is unknown ends here as Failed, carrying the status.
  if (Status status = ProfilePath(path, &full_path); !status.ok()) return Lookup::Failed(status);
#ifdef _WIN32
  // The system's service is used only when SystemProfileInUse holds; otherwise this module's own
  // reader answers.
  if (SystemProfileInUse()) return SystemProfileRead(full_path, section, key, value);
#endif
  return ProfileGetString(full_path, section, key, value);
}

Status profile::WriteValue(std::string_view path, std::string_view section, std::string_view key,
                           std::string_view value, ProfileSync sync) {
  // Unlike ReadValue, no leading bytes are skipped, and an empty path is an error rather than a
  // miss.
  if (path.empty()) return Status::Error("profile: empty path");
  Text full_path;
  if (Status status = ProfilePath(path, &full_path); !status.ok()) return status;
#ifdef _WIN32
  if (SystemProfileInUse()) {
    // Pairs are checked here, before the system's service is given them.
    if (!IsProfilePair(section, key, value)) {
      return Status::Error(
          "profile: refused an empty section or key, or a line break in a name or value");
    }
    return SystemProfileWrite(full_path, section, key, value);
  }
#endif
  // kEachWrite passes true and kByCaller passes false.
  return ProfileWriteString(full_path, section, key, value, sync == ProfileSync::kEachWrite);
}

Lookup profile::ReadValueIn(ProfileReader& text, std::string_view section,
                            std::string_view key, Text* value) {
  value->clear();
  section = SkipControlBytes(section);
  key = SkipControlBytes(key);
  if (section.empty() || key.empty()) return Lookup::NotFound();
  return text.Get(section, key, value);
}

Lookup profile::ReadValueIn(ProfileText& text, std::string_view section, std::string_view key,
                            Text* value) {
  value->clear();
  section = SkipControlBytes(section);
  key = SkipControlBytes(key);
  if (section.empty() || key.empty()) return Lookup::NotFound();
  return text.Get(section, key, value);
}

Status profile::WriteValueIn(ProfileText& text, std::string_view section, std::string_view key,
                             std::string_view value) {
  // Section and key are passed on untrimmed.
  return text.Set(section, key, value);
}

Text ReadProfileValue(std::string_view path, std::string_view section, std::string_view key,
                      std::string_view default_value) {
  // This check is repeated so that empty names give the empty text instead of the default.
  if (SkipControlBytes(path).empty() || SkipControlBytes(section).empty() ||
      SkipControlBytes(key).empty()) {
    return {};
  }
  Text value;
  if (profile::ReadValue(path, section, key, &value).found()) return value;
  // The empty names make the service return only the default, shaped as it shapes defaults.
  return ProfileGetString({}, {}, {}, default_value);  // the default as the service gives it
}

bool WriteProfileValue(std::string_view path, std::string_view section, std::string_view key,
                       std::string_view value, ProfileSync sync) {
  // The status text is dropped, leaving only success or failure.
  return profile::WriteValue(path, section, key, value, sync).ok();
}

}  // namespace inicrypt
