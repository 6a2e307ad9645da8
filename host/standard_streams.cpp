// The standard streams and arguments of a program's main (terminal.h).
#include "host/terminal.h"

#include <ostream>
#include <streambuf>

#include "base/cp936.h"

#ifdef _WIN32
#include <windows.h>
// After windows.h.
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <atomic>
#include <climits>
#include <cstdio>
#endif

namespace inicrypt {

#ifndef _WIN32

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

void PrepareStandardStreams(std::ostream&, std::ostream&) {}

bool TextForStream(std::string_view cp936, bool, std::string* out) {
  return Cp936ToLocale(cp936, out);
}

#else

namespace {

// The code page of a redirected stream's text; 0 for UTF-8 (a console,
// or no console at all).
std::atomic<UINT> out_code_page{0};
std::atomic<UINT> err_code_page{0};

bool IsConsole(HANDLE handle) {
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}

// Writes UTF-8 to a console as UTF-16. A sequence cut at the end of the
// buffer waits for its remaining bytes; bytes that are no UTF-8 show as
// U+FFFD.
class ConsoleBuffer final : public std::streambuf {
 public:
  explicit ConsoleBuffer(HANDLE console) : console_(console) {}
  ~ConsoleBuffer() override { sync(); }

 protected:
  int_type overflow(int_type c) override {
    if (c != traits_type::eof()) pending_ += static_cast<char>(c);
    if (pending_.size() >= 4096 && Flush(false) != 0) return traits_type::eof();
    return traits_type::not_eof(c);
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    pending_.append(s, static_cast<size_t>(n));
    if (pending_.size() >= 4096 && Flush(false) != 0) return 0;
    return n;
  }
  int sync() override { return Flush(true); }

 private:
  // Writes the complete UTF-8 sequences of pending_ (all of it when all).
  int Flush(bool all) {
    size_t end = pending_.size();
    if (!all) {
      // Leave a sequence that the next bytes complete.
      size_t back = 0;
      while (back < 3 && back < end &&
             (static_cast<unsigned char>(pending_[end - 1 - back]) & 0xC0) == 0x80) {
        ++back;
      }
      if (back < end && static_cast<unsigned char>(pending_[end - 1 - back]) >= 0xC0) {
        end -= back + 1;
      }
    }
    if (end == 0) return 0;
    const int size = static_cast<int>(end);
    const int n = MultiByteToWideChar(CP_UTF8, 0, pending_.data(), size, nullptr, 0);
    std::wstring wide(static_cast<size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, pending_.data(), size, wide.data(), n);
    pending_.erase(0, end);
    std::wstring_view rest = wide;
    while (!rest.empty()) {
      DWORD written = 0;
      const DWORD chunk = static_cast<DWORD>(rest.size() < 4096 ? rest.size() : 4096);
      if (!WriteConsoleW(console_, rest.data(), chunk, &written, nullptr) || written == 0) {
        return -1;
      }
      rest.remove_prefix(written);
    }
    return 0;
  }

  HANDLE console_;
  std::string pending_;
};

void Prepare(std::ostream& stream, DWORD which, std::atomic<UINT>* code_page) {
  HANDLE handle = GetStdHandle(which);
  if (IsConsole(handle)) {
    static ConsoleBuffer* buffers[2] = {};
    ConsoleBuffer*& buffer = buffers[which == STD_OUTPUT_HANDLE ? 0 : 1];
    buffer = new ConsoleBuffer(handle);  // lives as long as the stream
    stream.flush();
    stream.rdbuf(buffer);
    return;
  }
  // Redirected: the text in the console's code page when there is a
  // console, UTF-8 when there is none (a service, a pipe between programs).
  const UINT console = GetConsoleOutputCP();
  code_page->store(console == CP_UTF8 ? 0 : console);
}

}  // namespace

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  std::vector<std::string> args;
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
  for (int i = 1; i < count; ++i) {
    std::string utf8;
    if (!WideToUtf8(wide[i], &utf8)) utf8.clear();  // a lone surrogate: no name
    args.push_back(std::move(utf8));
  }
  LocalFree(wide);
  return args;
}

void PrepareStandardStreams(std::ostream& out, std::ostream& err) {
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  Prepare(out, STD_OUTPUT_HANDLE, &out_code_page);
  Prepare(err, STD_ERROR_HANDLE, &err_code_page);
}

bool TextForStream(std::string_view cp936, bool error_stream, std::string* out) {
  out->clear();
  const UINT code_page = (error_stream ? err_code_page : out_code_page).load();
  if (code_page == 0 || code_page == 936) {
    return code_page == 936 ? (out->assign(cp936), true) : Cp936ToUtf8(cp936, out);
  }
  std::wstring wide;
  if (!Cp936ToWide(cp936, &wide)) return false;
  if (wide.empty()) return true;
  if (wide.size() > INT_MAX / 4) return false;
  BOOL lossy = FALSE;
  const bool strict = code_page != CP_UTF7 && code_page != CP_UTF8;
  const int size = static_cast<int>(wide.size());
  const int n = WideCharToMultiByte(code_page, strict ? WC_NO_BEST_FIT_CHARS : 0, wide.data(), size,
                                    nullptr, 0, nullptr, strict ? &lossy : nullptr);
  if (n <= 0 || lossy) return false;
  out->resize(static_cast<size_t>(n));
  WideCharToMultiByte(code_page, strict ? WC_NO_BEST_FIT_CHARS : 0, wide.data(), size, out->data(),
                      n, nullptr, strict ? &lossy : nullptr);
  if (lossy) out->clear();
  return !lossy;
}

#endif

}  // namespace inicrypt
