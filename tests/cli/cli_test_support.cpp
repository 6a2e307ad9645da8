/*
 * Runs the command-line tool in-process for tests. Cli::Run builds a Console from string streams,
 * the test's environment map, its queue of scripted secrets and its descriptor map, calls RunCli,
 * and returns the exit code, both output streams and every secret prompt shown. Environment values
 * go from UTF-8 to code page 936 before the tool sees them. Encipher applies the position cipher
 * from offset 0, and Utf8 gives back what a user of the UTF-8 locale would read.
 */
#include "cli_test_support.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <sstream>

#include "base/cp936.h"
#include "cli/cli.h"
#include "store/cipher.h"

namespace inicrypt::cli::testing {
namespace {

#ifdef _WIN32
// The Windows host's edges (console, command line) are UTF-8 whatever the C
// runtime's locale.
const bool kUtf8Locale = true;
#else
// The locale is set once, when the program starts; Run checks the result on every call, so a
// missing locale fails each test that runs the tool.
const bool kUtf8Locale = std::setlocale(LC_ALL, "C.UTF-8") != nullptr;
#endif

}  // namespace

Result Cli::Run(const std::vector<std::string>& args) {
  EXPECT_TRUE(kUtf8Locale) << "the C.UTF-8 locale is missing";
  std::istringstream in(stdin_bytes);
  std::ostringstream out;
  std::ostringstream err;
  Result result;
  Console console{
      in,
      out,
      err,
      [this](std::string_view name, std::optional<Text>* value) {
        // Cleared first, so an unset variable reads as absent rather than as whatever the caller
        // passed in.
        value->reset();
        auto found = environment.find(std::string(name));
        if (found == environment.end()) return Status::Ok();
        Text text;
        if (!Utf8ToCp936(found->second, &text)) {
          return Status::Error("environment " + std::string(name) +
                               ": its value has no code page 936 form");
        }
        *value = text;
        return Status::Ok();
      },
      [this, &result](std::string_view prompt, std::string* line) {
        result.prompts.emplace_back(prompt);
        // The prompt is recorded before the check, so it is counted even when refused. An empty
        // queue stands for having no terminal, which is what a test that supplies too few secrets
        // sees.
        if (secrets.empty()) return Status::Error("no terminal");
        *line = secrets.front();
        secrets.pop_front();
        return Status::Ok();
      },
      out_is_terminal,
      [this](int fd, std::string* bytes) {
        auto found = descriptors.find(fd);
        if (found == descriptors.end()) return Status::Error("read file descriptor: bad");
        *bytes = found->second.substr(0, found->second.find('\n') + 1);
        return Status::Ok();
      },
      err_is_terminal,
  };
  result.code = RunCli(args, console);
  result.out = out.str();
  result.err = err.str();
  return result;
}

std::string Encipher(std::string_view plain, std::string_view password) {
  std::string bytes(plain);
  PositionCipher cipher;
  // The cipher depends only on password and position. A whole text transformed from offset 0 is
  // its enciphered form, and running it again gives the plain text back, which is how Decipher is
  // built on it.
  cipher.SetPassword(password, 0);
  cipher.TransformAt(0, reinterpret_cast<uint8_t*>(bytes.data()), bytes.size());
  return bytes;
}

std::string Utf8(std::string_view cp936) {
  std::string utf8;
  EXPECT_TRUE(Cp936ToUtf8(cp936, &utf8));
  return utf8;
}

}  // namespace inicrypt::cli::testing
