// The program's own edges: its arguments and its standard streams, for a
// program's main (the command line). Texts at these edges are in the
// encoding of the locale (see base/cp936.h: UTF-8 on Windows).
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace inicrypt {

// The arguments after the program's name. On Windows they are read as
// UTF-16 from the command line (GetCommandLineW, split as the C runtime
// splits it) and handed on as UTF-8, so that a name in any script arrives
// whole whatever the system's ANSI code page; elsewhere argv as it is.
std::vector<std::string> ProgramArguments(int argc, char** argv);

// Readies the process's standard streams for a program (call once, first).
// On Windows: stdin, stdout and stderr carry bytes unchanged (no LF to CR LF
// and no Ctrl-Z end), a stream that is a console is written through
// WriteConsoleW (its UTF-8 text shown as it is, whatever the console's code
// page), and the text of a redirected stream is written in the console's
// code page (TextForStream). Elsewhere nothing changes.
void PrepareStandardStreams(std::ostream& out, std::ostream& err);

// Code page 936 text as it is to be written to stdout (or stderr): in the
// locale's encoding; on Windows, once PrepareStandardStreams has run, in the
// console's code page when the stream is redirected and a console is there.
// False (and *out empty) when the text has no form there.
[[nodiscard]] bool TextForStream(std::string_view cp936, bool error_stream, std::string* out);

}  // namespace inicrypt
