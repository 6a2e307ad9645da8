// decrypt FILE [-o OUT] [--raw]: the plain INI of every pair of FILE, or its
// bytes deciphered as they stand.
#include "base/secure_clear.h"
#include "cli/command.h"
#include "cli/endpoints.h"
#include "cli/passwords.h"
#include "cli/streams.h"

namespace inicrypt::cli {
namespace {

constexpr CommandInfo kInfo{
    .name = "decrypt",
    .synopsis = "FILE [-o OUT] [--raw] [--encoding ENC]",
    .summary = "write the plain INI of an enciphered file",
    .description =
        "Deciphers FILE (\"-\": stdin) under the password and writes the plain\n"
        "result to OUT (default: stdout).\n"
        "\n"
        "Without --raw the result is a new plain INI file holding every pair of\n"
        "FILE, names and values both taken from FILE, set one by one as the\n"
        "window's decrypt job sets them; it can be given to encrypt again. When\n"
        "FILE yields no section or no pair at all, nothing is written and the exit\n"
        "code is 1: the password may be wrong. With --raw the bytes of FILE are deciphered as\n"
        "they stand (comments, order and blank lines kept).\n",
    .options = kOptOutput | kOptRaw | kOptEncoding | kOptPassword,
    .min_operands = 1,
    .max_operands = 1,
};

class Decrypt final : public Command {
 public:
  Decrypt() : Command(kInfo) {}

  int Run(Invocation& inv) const override {
    Input input;
    if (Status s = OpenInput(inv.operands[0], &input); !s.ok()) return inv.Fail(s);
    Text password;
    const WipeOnExit wipe_password(password);
    if (Status s = GetPassword(inv, PasswordUse::kOpen, &password); !s.ok()) return inv.Fail(s);
    const Status status = inv.raw ? TransformToResult(inv, input, password, /*decipher=*/true)
                                  : DecryptPairsToResult(inv, input, password);
    return status.ok() ? kExitOk : inv.Fail(status);
  }
};

}  // namespace

const Command& DecryptCommand() {
  static const Decrypt command;
  return command;
}

}  // namespace inicrypt::cli
