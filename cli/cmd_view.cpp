// view FILE: the deciphered text on the terminal; nothing plain touches the
// disk.
#include "base/secure_clear.h"
#include "cli/command.h"
#include "cli/endpoints.h"
#include "cli/passwords.h"
#include "cli/streams.h"

namespace inicrypt::cli {
namespace {

// One operand, and only the password options and --force; there is no -o, so the deciphered text
// has no route to a file.
constexpr CommandInfo kInfo{
    .name = "view",
    .synopsis = "FILE [--force]",
    .summary = "print the deciphered text of a file",
    .description =
        "Deciphers FILE (\"-\": stdin) in memory and prints its text, as it\n"
        "stands, in the terminal's encoding. Nothing plain is written to disk.\n"
        "A text that holds no section header, or does not look like text, is not\n"
        "shown and the exit code is 3: the password is probably wrong (--force\n"
        "shows it anyway).\n",
    .options = kOptPassword | kOptForce,
    .min_operands = 1,
    .max_operands = 1,
};

class View final : public Command {
 public:
  View() : Command(kInfo) {}

  // The input is opened before the password is asked for, so a missing file or a folder fails
  // without a prompt.
  int Run(Invocation& inv) const override {
    Input input;
    if (Status s = OpenInput(inv.operands[0], &input); !s.ok()) return inv.Fail(s);
    Text password;
    // The password is wiped when Run returns by any path, the early failures included.
    const WipeOnExit wipe_password(password);
    if (Status s = GetPassword(inv, PasswordUse::kOpen, &password); !s.ok()) return inv.Fail(s);
    // When the text shows no section header, PrintDeciphered fails with a status whose kind Fail
    // turns into exit code 3.
    if (Status s = PrintDeciphered(inv, input, password); !s.ok()) return inv.Fail(s);
    return kExitOk;
  }
};

}  // namespace

const Command& ViewCommand() {
  static const View command;
  return command;
}

}  // namespace inicrypt::cli
