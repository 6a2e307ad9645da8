// sample [-o OUT]: the window's built-in sample configuration.
#include "app/convert.h"
#include "cli/command.h"
#include "cli/endpoints.h"
#include "cli/plain_text.h"
#include "cli/text_checks.h"

namespace inicrypt::cli {
namespace {

// Minimum and maximum operands are both zero, so Run is reached only with no operands, since the
// dispatcher counts them first; -o and --encoding are the only options.
constexpr CommandInfo kInfo{
    .name = "sample",
    .synopsis = "[-o OUT] [--encoding ENC]",
    .summary = "write the built-in sample configuration",
    .description =
        "Writes the plain sample configuration that the window offers at start\n"
        "(262 bytes of code page 936 INI text, three sections) to OUT (default:\n"
        "stdout; on a terminal, in its encoding). It is a valid source for encrypt.\n",
    .options = kOptOutput | kOptEncoding,
    .min_operands = 0,
    .max_operands = 0,
};

class Sample final : public Command {
 public:
  Sample() : Command(kInfo) {}

  int Run(Invocation& inv) const override {
    // On a terminal the sample is printed as text in the terminal's encoding. Anywhere else,
    // TextToPlainFile first turns it into file bytes, and they are written whole.
    if (ResultToTerminal(inv)) {
      Status status = PrintText(inv, SampleConfiguration);
      return status.ok() ? kExitOk : inv.Fail(status);
    }
    std::string bytes;
    Status status = TextToPlainFile(inv, SampleConfiguration, &bytes);
    // WriteResult runs with enciphered left false, so a new OUT file is made 0600. An existing one
    // keeps its bits.
    if (status.ok()) status = WriteResult(inv, bytes);
    return status.ok() ? kExitOk : inv.Fail(status);
  }
};

}  // namespace

// A function-local static: it is built once on the first call, and every later call returns that
// same object.
const Command& SampleCommand() {
  static const Sample command;
  return command;
}

}  // namespace inicrypt::cli
