// encrypt PLAIN [-o OUT] [--pairs]: the file's bytes enciphered as they
// stand, or with --pairs the window's encrypt job for one file.
#include "base/secure_clear.h"
#include "cli/command.h"
#include "cli/endpoints.h"
#include "cli/many_files.h"
#include "cli/passwords.h"
#include "cli/streams.h"
#include "cli/text_checks.h"

namespace inicrypt::cli {
namespace {

// The same option set as decrypt, with many operands. Several PLAIN files run one after another
// through RunOnEachFile.
constexpr CommandInfo kInfo{
    .name = "encrypt",
    .synopsis = "PLAIN... [-o OUT | -i] [--pairs] [--encoding ENC]",
    .summary = "encipher a plain INI file",
    .description =
        "Enciphers the plain INI file PLAIN (\"-\": stdin) under the password and\n"
        "writes the result to OUT (default: stdout; never a terminal). With -i, or\n"
        "with several PLAIN files (which need -i), each file is replaced by its\n"
        "enciphered form, one after the other; the first failure stops the run and\n"
        "a line says which files were done.\n"
        "\n"
        "The bytes of PLAIN are enciphered as they stand: comments, order, blank\n"
        "lines, duplicates and line ends are kept, and decrypt gives them back\n"
        "exactly (--raw says the same). PLAIN that starts with a UTF-8 or UTF-16\n"
        "mark, or is UTF-8 text with multi-byte characters, is refused unless\n"
        "--encoding (or INICRYPT_ENCODING) says what it is.\n"
        "\n"
        "With --pairs the result is what the window writes: pairs only, in its\n"
        "layout (sections and keys in file order, \"[section]\" and \"key=value\"\n"
        "lines ending in CR LF; comments, blank lines, lines without \"=\", lines\n"
        "before the first section and later duplicates left out). A PLAIN without\n"
        "any pair is then refused.\n"
        "\n"
        "Which form? The bytes as they stand suit any program that reads this\n"
        "format line by line, as the window's own reader does: comments and order\n"
        "stay. Use --pairs when the file must be exactly what the window writes\n"
        "(a program compares it with the window's own output, or expects its\n"
        "layout).\n"
        "\n"
        "The password must be given (or --default-password); with --ask-password it\n"
        "is asked twice.\n"
        "\n"
        "PLAIN that does not look like plain INI text, or that shows no section\n"
        "header while deciphering it under the password shows one (enciphered\n"
        "already: an encrypt run twice would write the plain text back), is\n"
        "refused with exit code 3 unless --force is given; the check reads the\n"
        "first 4 MiB.\n",
    .options = kOptOutput | kOptInPlace | kOptRaw | kOptPairs | kOptEncoding | kOptPassword | kOptForce,
    .min_operands = 1,
    .max_operands = kManyOperands,
    .many_files = true,
};

// Holds no state; everything comes from the Invocation.
class Encrypt final : public Command {
 public:
  Encrypt() : Command(kInfo) {}

  // Unlike decrypt, the password use is kCreate, the same use RunOne asks for; no new password is
  // involved.
  int Run(Invocation& inv) const override {
    return RunOnEachFile(inv, PasswordUse::kCreate, /*new_password=*/false,
                         [this](Invocation& each) { return RunOne(each); });
  }

 private:
  // Runs one file. The terminal refusal comes first, so a refused run neither opens the input nor
  // fetches a password.
  int RunOne(Invocation& inv) const {
    if (Status s = RefuseCipherOnTerminal(inv); !s.ok()) return inv.Fail(s);
    Input input;
    // The input is opened before the password is requested, so an unreadable PLAIN fails without a
    // prompt.
    if (Status s = OpenInput(inv.operands[0], &input); !s.ok()) return inv.Fail(s);
    Text password;
    // Wipes the password on every return, early failures included.
    const WipeOnExit wipe_password(password);
    if (Status s = GetPassword(inv, PasswordUse::kCreate, &password); !s.ok()) return inv.Fail(s);
    // --pairs sends the input to EncryptPairsToResult. Otherwise it goes to TransformToResult with
    // decipher=false, the routine decrypt calls with true.
    const Status status = inv.pairs ? EncryptPairsToResult(inv, input, password)
                                    : TransformToResult(inv, input, password, /*decipher=*/false);
    // A failed status becomes the exit code through inv.Fail.
    return status.ok() ? kExitOk : inv.Fail(status);
  }
};

}  // namespace

// A function-local static shared by every caller.
const Command& EncryptCommand() {
  static const Encrypt command;
  return command;
}

}  // namespace inicrypt::cli
