// rekey FILE: the same plain text under a new password.
#include "base/secure_clear.h"
#include "cli/command.h"
#include "cli/endpoints.h"
#include "cli/file_bytes.h"
#include "cli/many_files.h"
#include "cli/passwords.h"
#include "cli/paths.h"
#include "cli/text_checks.h"

namespace inicrypt::cli {
namespace {

// Many operands with many_files; the options are the password, the new password and force.
constexpr CommandInfo kInfo{
    .name = "rekey",
    .synopsis = "FILE... [--new-password-file F] [--force]",
    .summary = "encipher a file under a new password",
    .description =
        "Deciphers FILE under its password and enciphers the same text under a new\n"
        "one, in place. The new password comes from --new-password-file F,\n"
        "--ask-password (asked after the old one, twice), or the environment\n"
        "variable INICRYPT_NEW_PASSWORD, or --default-password (the well-known\n"
        "default 73580647); with none of them nothing is done. A FILE that shows no\n"
        "section header under the old password is left alone unless --force is\n"
        "given (exit code 3): a mistyped old password would otherwise turn it into\n"
        "noise. A text that holds a NUL byte or starts with a UTF-8 or UTF-16 mark\n"
        "is refused too (--force rekeys it anyway).\n"
        "\n"
        "Several FILEs are rekeyed one after the other, the passwords asked for\n"
        "once; each is replaced on its own, and the first failure stops the run\n"
        "with a line that says which files were done.\n",
    .options = kOptPassword | kOptNewPassword | kOptForce,
    .min_operands = 1,
    .max_operands = kManyOperands,
    .many_files = true,
};

// Holds no state; each run works only on the Invocation it is given.
class Rekey final : public Command {
 public:
  Rekey() : Command(kInfo) {}

  // new_password=true, unlike encrypt and decrypt: each run needs both the old and the new
  // password.
  int Run(Invocation& inv) const override {
    return RunOnEachFile(inv, PasswordUse::kOpen, /*new_password=*/true,
                         [this](Invocation& each) { return RunOne(each); });
  }

 private:
  // Runs one file: lock, read, get both passwords, decipher, check, then encipher under the new
  // password and replace.
  int RunOne(Invocation& inv) const {
    // The text is written back to the path, so stdin is refused as a usage error.
    if (inv.operands[0] == kStdStream)
      return inv.Usage("rekey changes FILE in place; \"-\" is no file");
    Text path;
    std::string text;
    WriterLock lock;  // held from the read to the write
    Status status = ResolvePath(inv.operands[0], &path);
    // The lock is taken before the read, so the bytes deciphered are the ones that get replaced.
    if (status.ok()) status = LockTarget(lock, path);
    if (status.ok()) status = ReadWholeFile(path, &text);
    if (!status.ok()) return inv.Fail(status);
    Text old_password;
    const WipeOnExit wipe_old_password(old_password);
    Text new_password;
    const WipeOnExit wipe_new_password(new_password);
    status = GetPassword(inv, PasswordUse::kOpen, &old_password);
    // The new password is asked for only after the old one succeeded, and both come before any
    // deciphering.
    if (status.ok()) status = GetNewPassword(inv, &new_password);
    // Deciphers in place under the old password; the same call later enciphers under the new one.
    if (status.ok()) status = TransformWhole(old_password, &text);
    if (!status.ok()) return inv.Fail(status);
    // Without --force there are three checks in turn: byte-order marks only, then a section
    // header, then the full text check. --force skips all three.
    if (!inv.force) {
      if (Status s = CheckIniText(text, path, /*marks_only=*/true); !s.ok()) return inv.Fail(s);
    }
    // An empty text skips the header test, so an empty FILE can still be rekeyed.
    if (!inv.force && !text.empty() && !HoldsSectionHeader(text)) {
      return inv.Fail(Status::Error(path +
                                        " holds no section header under this password; the "
                                        "password may be wrong; nothing changed (--force rekeys "
                                        "anyway)",
                                    StatusKind::kNoSectionHeader));
    }
    if (!inv.force) {
      if (Status s = CheckIniText(text, path); !s.ok()) return inv.Fail(s);
    }
    // For example, when both passwords are 73580647, nothing is written and the file's bytes stay
    // as they were.
    if (new_password == old_password) {
      inv.Note("the new password is the old one; " + path + " is unchanged");
      return kExitOk;
    }
    status = TransformWhole(new_password, &text);
    // ReplaceFile is given inv.force, and it runs only when the encipher succeeded.
    if (status.ok()) status = ReplaceFile(path, text, inv.force);
    return status.ok() ? kExitOk : inv.Fail(status);
  }
};

}  // namespace

// A function-local static shared by every caller.
const Command& RekeyCommand() {
  static const Rekey command;
  return command;
}

}  // namespace inicrypt::cli
