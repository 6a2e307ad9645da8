// The reference the INI engine (ini/ini_text.h) is tested against: the INI
// calls as the file store runs them, one scan of the open file per call and
// the value set in place with the store's line editing (InsertLine,
// DeleteData), and the pair loops of the encrypt and decrypt jobs that call
// them once per pair. Slow (a scan per pair, a shift of the rest of the file
// per edit) and plain to read.
#pragma once

#include <string_view>

#include "app/convert.h"
#include "base/status.h"
#include "base/text.h"

namespace inicrypt::reference {

// As ini::ListSections, ListKeys, ReadValue and WriteValue (ini/ini.h), over
// the numbered store. WriteValue edits the file in place and refuses only
// what CheckWritablePair refuses.
[[nodiscard]] Status ListSections(std::string_view path, std::string_view password,
                                  TextList* sections);
Lookup ListKeys(std::string_view path, std::string_view password, std::string_view section,
                TextList* keys);
Lookup ReadValue(std::string_view path, std::string_view password, std::string_view section,
                 std::string_view key, Text* value);
[[nodiscard]] Status WriteValue(std::string_view path, std::string_view password,
                                std::string_view section, std::string_view key,
                                std::string_view value);

// The encrypt pair loop into target (missing or empty): the sections and
// keys of source listed, each value read by the profile service, each pair
// written with WriteValue above. kNothingFound when no pair was written.
[[nodiscard]] ConvertResult EncryptPairs(std::string_view source, std::string_view target,
                                         std::string_view password);
// The same into a staged copy that replaces target when complete.
[[nodiscard]] ConvertResult EncryptConfigByPairs(std::string_view source,
                                                 std::string_view target,
                                                 std::string_view password);
// The decrypt pair loop: names listed and each value read with the calls
// above, one scan per pair; each pair set by the profile service in a staged
// copy of output that replaces it when complete.
[[nodiscard]] ConvertResult DecryptConfigByPairs(std::string_view names_file,
                                                 std::string_view values_file,
                                                 std::string_view password,
                                                 std::string_view output);

}  // namespace inicrypt::reference
