// The unified form of the differences between two texts, line by line, as
// diff -u prints it: "--- A" and "+++ B", then hunks "@@ -l,n +l,n @@" with
// three lines of context; a last line without its line end is followed by
// "\ No newline at end of file".
#pragma once

#include <string>
#include <string_view>

namespace inicrypt::cli {

// Empty when a and b are the same bytes. A line ends at LF; the bytes are
// compared as they stand (a CR stays part of its line).
std::string UnifiedDiff(std::string_view a, std::string_view b, std::string_view label_a,
                        std::string_view label_b);

}  // namespace inicrypt::cli
