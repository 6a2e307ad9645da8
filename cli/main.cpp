// The inicrypt program: the process's streams and locale around RunCli.
#include <clocale>
#include <exception>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "base/fatal.h"
#include "cli/cli.h"
#include "cli/console.h"
#include "host/terminal.h"

int main(int argc, char** argv) {
  // Takes the locale from the environment instead of the C default, so locale-dependent
  // conversions follow the user's settings.
  std::setlocale(LC_ALL, "");
  // With the C++ streams untied from C stdio, buffered output must be flushed explicitly, as is
  // done before returning the code.
  std::ios::sync_with_stdio(false);
  inicrypt::PrepareStandardStreams(std::cout, std::cerr);
  // A fatal error writes its box text to stderr through ForMessage and flushes it at once.
  inicrypt::SetFatalHandler([](const inicrypt::Text& box_text) {
    std::cerr << inicrypt::cli::ForMessage(box_text) << std::flush;
  });
  try {
    const std::vector<std::string> args = inicrypt::ProgramArguments(argc, argv);
    inicrypt::cli::Console console = inicrypt::cli::ProcessConsole(std::cin, std::cout, std::cerr);
    const int code = inicrypt::cli::RunCli(args, console);
    std::cout.flush();
    return code;
  } catch (const std::bad_alloc&) {
    std::cerr << "inicrypt: out of memory\n";
  } catch (const std::exception& e) {
    std::cerr << "inicrypt: internal error: " << e.what() << "\n";
  } catch (...) {
    std::cerr << "inicrypt: internal error\n";
  }
  return 1;
}
