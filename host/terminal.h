// The terminal seam: what only a program's front end asks of the system, kept
// apart from the host (host.h), which every layer sees. The command line
// (cli/) and the window's main use it; the libraries below them never do.
//
// It holds the process's own edges: the terminal (a line read without echo,
// whether stdout or stderr is a terminal), an inherited descriptor, the
// clean-up when the process is interrupted, and the standard streams and
// arguments of a program's main. The platform's terminal lives beside the
// platform's host (host_posix.cpp, host_windows.cpp); tests put another in
// place with ScopedTerminal (MemoryTerminal, memory_host.h), and the command
// line's own tests hand their commands a scripted cli::Console instead.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "base/status.h"

namespace inicrypt {

class Terminal {
 public:
  virtual ~Terminal() = default;

  // Paths to remove (files, then empty folders) if the process is
  // interrupted or told to terminate (on POSIX every catchable signal whose
  // default ends the process and that is no fault: SIGINT, SIGTERM, SIGHUP,
  // SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGPIPE, SIGXCPU, SIGXFSZ ...) before
  // they are forgotten again; the process then ends as the signal would end
  // it. A relative path is taken against the current folder at the time of
  // the call.
  virtual void RemoveOnInterrupt(std::string_view path) = 0;
  virtual void ForgetOnInterrupt(std::string_view path) = 0;
  // Reads one line from the terminal without echoing it (prompt shown
  // first). The prompt is code page 936, shown in the terminal's encoding
  // (the locale's); *line is the line as typed, in that encoding, without its
  // line end: the caller converts it (LocaleToCp936). No terminal, or end of
  // input before any byte, is an error; echo is restored on every way out,
  // an interrupt included.
  virtual Status ReadSecretLine(std::string_view prompt, std::string* line) = 0;
  // True when the process's standard output is a terminal (where control
  // characters in what is printed would act on the terminal).
  virtual bool StandardOutputIsTerminal() { return false; }
  // True when the process's standard error is a terminal (where a progress
  // line may be drawn).
  virtual bool StandardErrorIsTerminal() { return false; }
  // Reads an inherited file descriptor up to its first line feed (included)
  // or its end, at most max_bytes (a password handed over by a parent
  // process). Fails where the system has no descriptors.
  virtual Status ReadDescriptorLine(int fd, std::string* bytes, size_t max_bytes = 4096);
};

// The terminal in use: the platform's own unless a test has put another in
// place.
Terminal& GetTerminal();
// The platform's own terminal; it lives until the process ends.
Terminal& PlatformTerminal();

// Puts a terminal in place for the lifetime of the object (tests). Scopes nest.
class ScopedTerminal {
 public:
  explicit ScopedTerminal(Terminal& terminal);
  ~ScopedTerminal();
  ScopedTerminal(const ScopedTerminal&) = delete;
  ScopedTerminal& operator=(const ScopedTerminal&) = delete;

 private:
  Terminal* previous_;
};

// --- a program's main: its arguments and standard streams ---
// Texts at these edges are in the encoding of the locale (see base/cp936.h:
// UTF-8 on Windows).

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
