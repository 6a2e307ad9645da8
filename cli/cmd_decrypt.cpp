// decrypt FILE [-o OUT] [--pairs]: the bytes of FILE deciphered as they
// stand, or with --pairs the plain INI of every pair of FILE.
#include "app/convert.h"
#include "base/secure_clear.h"
#include "cli/command.h"
#include "cli/endpoints.h"
#include "cli/file_bytes.h"
#include "cli/pair_loop.h"
#include "cli/passwords.h"
#include "cli/plain_text.h"
#include "cli/private_folder.h"
#include "cli/text_checks.h"

namespace inicrypt::cli {
namespace {

// Every pair of the input, names and values both from it, set one by one in
// a new plain file by the profile service, as the window's decrypt job does.
Status DecipherPairs(const Invocation& inv, const Input& input, std::string_view password,
                     Text* plain) {
  PrivateFolder folder(inv);
  Text names;
  Text output;
  if (Status s = InputPath(inv, input, folder, &names); !s.ok()) return s;
  if (Status s = folder.AddFile("result.ini", "", &output); !s.ok()) return s;
  const ConvertResult result = DecryptPairs(names, names, password, output);
  if (Status status = PairLoopStatus(result, input.shown); !status.ok()) return status;
  if (result.outcome == ConvertOutcome::kNothingFound) return WrongPassword(input.shown);
  if (Status s = ReadWholeFile(output, plain); !s.ok()) return s;
  if (plain->empty()) {
    // Sections but not one readable pair: an empty result would replace a
    // whole output file with nothing.
    return Status::Error(input.shown + " holds no pair to decrypt; nothing written");
  }
  return Status::Ok();
}

constexpr CommandInfo kInfo{
    .name = "decrypt",
    .synopsis = "FILE [-o OUT] [--pairs] [--encoding ENC] [--force]",
    .summary = "decipher a file into plain text",
    .description =
        "Deciphers FILE (\"-\": stdin) under the password and writes the plain\n"
        "result to OUT (default: stdout; on a terminal, in its encoding).\n"
        "\n"
        "The bytes of FILE are deciphered as they stand: what encrypt was given\n"
        "comes back exactly (--raw says the same). When the text holds no section\n"
        "header, or does not look like text, nothing is written and the exit code\n"
        "is 3: the password is probably wrong (--force writes it anyway).\n"
        "\n"
        "With --pairs the result is what the window writes: pairs only, in its\n"
        "layout, a new plain INI file holding every pair of FILE set one by one as\n"
        "the window's decrypt job sets them. When FILE yields no section, exit\n"
        "code 3; no pair at all, exit code 1; nothing is written then.\n",
    .options = kOptOutput | kOptRaw | kOptPairs | kOptEncoding | kOptPassword | kOptForce,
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
    Text plain;
    Status status = inv.pairs ? DecipherPairs(inv, input, password, &plain)
                              : ReadDeciphered(inv, input, password, &plain);
    if (status.ok() && ResultToTerminal(inv)) {
      status = PrintText(inv, plain);
    } else if (status.ok()) {
      std::string bytes;
      status = TextToPlainFile(inv, plain, &bytes);
      if (status.ok()) status = WriteResult(inv, bytes);
    }
    return status.ok() ? kExitOk : inv.Fail(status);
  }
};

}  // namespace

const Command& DecryptCommand() {
  static const Decrypt command;
  return command;
}

}  // namespace inicrypt::cli
