// encrypt PLAIN [-o OUT] [--raw]: the window's encrypt job for one file, or
// the file's bytes enciphered as they stand.
#include "base/secure_clear.h"
#include "cli/command.h"
#include "cli/endpoints.h"
#include "cli/passwords.h"
#include "cli/streams.h"

namespace inicrypt::cli {
namespace {

constexpr CommandInfo kInfo{
    .name = "encrypt",
    .synopsis = "PLAIN [-o OUT] [--raw] [--encoding ENC]",
    .summary = "encipher a plain INI file",
    .description =
        "Enciphers the plain INI file PLAIN (\"-\": stdin) under the password and\n"
        "writes the result to OUT (default: stdout).\n"
        "\n"
        "Without --raw the result holds every pair of PLAIN exactly as the window's\n"
        "encrypt job writes it: sections and keys in file order, \"[section]\" and\n"
        "\"key=value\" lines ending in CR LF. Blank lines, lines without \"=\" and\n"
        "lines before the first section are left out. A PLAIN without any pair is\n"
        "refused.\n"
        "With --raw the bytes of PLAIN are enciphered as they stand.\n"
        "\n"
        "With --ask-password the password is asked twice.\n",
    .options = kOptOutput | kOptRaw | kOptEncoding | kOptPassword,
    .min_operands = 1,
    .max_operands = 1,
};

class Encrypt final : public Command {
 public:
  Encrypt() : Command(kInfo) {}

  int Run(Invocation& inv) const override {
    Input input;
    if (Status s = OpenInput(inv.operands[0], &input); !s.ok()) return inv.Fail(s);
    Text password;
    const WipeOnExit wipe_password(password);
    if (Status s = GetPassword(inv, PasswordUse::kCreate, &password); !s.ok()) return inv.Fail(s);
    const Status status = inv.raw ? TransformToResult(inv, input, password, /*decipher=*/false)
                                  : EncryptPairsToResult(inv, input, password);
    return status.ok() ? kExitOk : inv.Fail(status);
  }
};

}  // namespace

const Command& EncryptCommand() {
  static const Encrypt command;
  return command;
}

}  // namespace inicrypt::cli
