// diff A B: the differences between the plain texts of two enciphered files,
// as diff -u shows them, with diff's exit codes.
#include <optional>

#include "base/secure_clear.h"
#include "cli/command.h"
#include "cli/endpoints.h"
#include "cli/passwords.h"
#include "cli/paths.h"
#include "cli/plain_text.h"
#include "cli/unified_diff.h"

namespace inicrypt::cli {
namespace {

// diff's exit codes.
constexpr int kSame = 0;
constexpr int kDiffer = 1;
constexpr int kTrouble = 2;

// Exactly two operands, A and B; the only options are the password and the new password.
constexpr CommandInfo kInfo{
    .name = "diff",
    .synopsis = "A B [--new-password-file F]",
    .summary = "show how the plain texts of two files differ",
    .description =
        "Deciphers A and B (one of them may be \"-\": stdin) in memory and prints\n"
        "the differences of their plain texts as a unified diff (diff -u), in the\n"
        "terminal's encoding. Nothing plain is written to disk.\n"
        "\n"
        "A is read under the password; B under the new password of rekey when one\n"
        "is given (--new-password-file F or INICRYPT_NEW_PASSWORD), else under the\n"
        "same password.\n"
        "\n"
        "Exit codes as diff's: 0 the texts are the same, 1 they differ, 2 trouble\n"
        "(a file missing or unreadable, no section header under its password).\n",
    .options = kOptPassword | kOptNewPassword,
    .min_operands = 2,
    .max_operands = 2,
};

class Diff final : public Command {
 public:
  Diff() : Command(kInfo) {}

  // The order is: open both inputs, get both passwords, decipher both, then compare. Nothing is
  // printed before both texts have been read.
  int Run(Invocation& inv) const override {
    // Both operands "-" would read stdin twice. The call's return value is dropped and kTrouble is
    // returned instead.
    if (inv.operands[0] == kStdStream && inv.operands[1] == kStdStream) {
      inv.Usage("stdin can be only one of A and B");
      return kTrouble;
    }
    Input a, b;
    if (Status s = OpenInput(inv.operands[0], &a); !s.ok()) return Trouble(inv, s);
    if (Status s = OpenInput(inv.operands[1], &b); !s.ok()) return Trouble(inv, s);
    Text password, other;
    // The guards are declared after the Texts they wipe, so they are destroyed first and wipe
    // while the Texts still exist.
    const WipeOnExit wipe_password(password), wipe_other(other);
    if (Status s = GetPassword(inv, PasswordUse::kOpen, &password); !s.ok()) {
      return Trouble(inv, s);
    }
    // other may end up as a plain copy of A's password.
    if (Status s = PasswordOfB(inv, password, &other); !s.ok()) return Trouble(inv, s);
    Text plain_a, plain_b;
    const WipeOnExit wipe_a(plain_a), wipe_b(plain_b);
    if (Status s = ReadDeciphered(inv, a, password, &plain_a); !s.ok()) return Trouble(inv, s);
    if (Status s = ReadDeciphered(inv, b, other, &plain_b); !s.ok()) return Trouble(inv, s);
    // The labels of the two sides come from the inputs' shown names.
    std::string shown = UnifiedDiff(plain_a, plain_b, a.shown, b.shown);
    const WipeOnExit wipe_shown(shown);
    // An empty diff means the plain texts are the same: kSame, and nothing is printed.
    if (shown.empty()) return kSame;
    // A failed print gives kTrouble, not kDiffer.
    if (Status s = PrintText(inv, shown); !s.ok()) return Trouble(inv, s);
    return kDiffer;
  }

 private:
  // Static: it keeps only the side effect of inv.Fail and discards its return value.
  static int Trouble(const Invocation& inv, const Status& status) {
    inv.Fail(status);
    return kTrouble;
  }

  // B's password: rekey's new one when a source of it is given, else A's.
  static Status PasswordOfB(const Invocation& inv, const Text& password, Text* other) {
    std::optional<Text> variable;
    // A failed environment lookup is passed on as B's failure.
    if (Status s = inv.console.environment("INICRYPT_NEW_PASSWORD", &variable); !s.ok()) return s;
    // With no --new-password-file and the variable unset, B is read under A's password.
    if (!inv.new_password_file && !variable) {
      *other = password;
      return Status::Ok();
    }
    // Only the variable's presence is used here, so its value is wiped before the function goes
    // on.
    if (variable) SecureClear(&*variable);
    // Only the new password's own sources: --ask-password asked for A's.
    Invocation b_side = inv;
    b_side.ask_password = false;
    // Cleared as well, so a --default-password given for A does not become B's password.
    b_side.default_password = false;
    return GetNewPassword(b_side, other);
  }
};

}  // namespace

// A single static instance, built on the first call.
const Command& DiffCommand() {
  static const Diff command;
  return command;
}

}  // namespace inicrypt::cli
