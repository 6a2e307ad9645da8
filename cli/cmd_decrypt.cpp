// decrypt FILE [-o OUT] [--pairs]: the bytes of FILE deciphered as they
// stand, or with --pairs the plain INI of every pair of FILE.
#include "base/secure_clear.h"
#include "cli/command.h"
#include "cli/endpoints.h"
#include "cli/many_files.h"
#include "cli/passwords.h"
#include "cli/streams.h"
#include "cli/text_checks.h"

namespace inicrypt::cli {
namespace {

// The command's table entry: one or more FILE operands (up to kManyOperands, with many_files set),
// and options for output, in-place, raw, pairs, encoding, password and force.
constexpr CommandInfo kInfo{
    .name = "decrypt",
    .synopsis = "FILE... [-o OUT | -i] [--pairs] [--force]",
    .summary = "decipher a file into plain text",
    .description =
        "Deciphers FILE (\"-\": stdin) under the password and writes the plain\n"
        "result to OUT (default: stdout; on a terminal, in its encoding). With -i,\n"
        "or with several FILEs (which need -i), each file is replaced by its plain\n"
        "form, keeping its permissions, one after the other; the first failure\n"
        "stops the run and a line says which files were done.\n"
        "\n"
        "The bytes of FILE are deciphered as they stand: what encrypt was given\n"
        "comes back exactly (--raw says the same). When the text (its first 4 MiB,\n"
        "1 MiB on a terminal) holds no section header, or does not look like text,\n"
        "nothing is written and the exit code is 3: the password is probably wrong\n"
        "(--force writes it anyway).\n"
        "\n"
        "With --pairs the result is what the window writes: pairs only, in its\n"
        "layout, a new plain INI file holding every pair of FILE set one by one as\n"
        "the window's decrypt job sets them. When FILE yields no section, exit\n"
        "code 3; no pair at all, exit code 1; nothing is written then.\n",
    .options = kOptOutput | kOptInPlace | kOptRaw | kOptPairs | kOptEncoding | kOptPassword |
               kOptForce,
    .min_operands = 1,
    .max_operands = kManyOperands,
    .many_files = true,
};

// Holds no state of its own; everything a run needs comes in through the Invocation.
class Decrypt final : public Command {
 public:
  Decrypt() : Command(kInfo) {}

  // Each operand is handed to RunOnEachFile with the password used to open and no new password;
  // the lambda runs RunOne on the per-file Invocation it is given.
  int Run(Invocation& inv) const override {
    return RunOnEachFile(inv, PasswordUse::kOpen, /*new_password=*/false,
                         [this](Invocation& each) { return RunOne(each); });
  }

 private:
  // Runs one file: opens the input, gets the password, then picks one of three ways to produce the
  // result.
  int RunOne(Invocation& inv) const {
    Input input;
    // The input is opened before the password is fetched, so a FILE that cannot be opened fails
    // without any password being asked for.
    if (Status s = OpenInput(inv.operands[0], &input); !s.ok()) return inv.Fail(s);
    Text password;
    // Wipes the password on every return, including the early failure returns below.
    const WipeOnExit wipe_password(password);
    if (Status s = GetPassword(inv, PasswordUse::kOpen, &password); !s.ok()) return inv.Fail(s);
    // On a terminal the text is shown in its encoding, as view shows it.
    Status status;
    // --pairs is tested first, so with --pairs the result goes through DecryptPairsToResult even
    // when it would go to a terminal.
    if (inv.pairs) {
      status = DecryptPairsToResult(inv, input, password);
    } else if (ResultToTerminal(inv)) {
      status = PrintDeciphered(inv, input, password);
    } else {
      status = TransformToResult(inv, input, password, /*decipher=*/true);
    }
    // A failed status goes through inv.Fail, and its return value becomes the exit code.
    return status.ok() ? kExitOk : inv.Fail(status);
  }
};

}  // namespace

// A function-local static: built on the first call, and the same object is returned on every later
// call.
const Command& DecryptCommand() {
  static const Decrypt command;
  return command;
}

}  // namespace inicrypt::cli
