// The rules of the plain INI layout that the file calls (profile.cpp) share
// with the engine in memory (profile_text.cpp), where they live. Not part of
// the installed API.
#pragma once

#include <string_view>

#include "base/text.h"

namespace inicrypt::profile_layout {

// The caller's section or key as it is looked up and written: without the
// spaces at its ends (a tab stays part of the name).
[[nodiscard]] std::string_view TrimName(std::string_view name);

// What a lookup that finds nothing answers for a default: the default
// without its trailing spaces, cut as a value is.
[[nodiscard]] Text DefaultValue(std::string_view default_value);

}  // namespace inicrypt::profile_layout
