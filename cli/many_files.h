// encrypt, decrypt and rekey over several files, or one file with -i: each
// FILE is replaced by its own result through the safe replacement, one after
// the other, so that a failure leaves every file either done or untouched.
#pragma once

#include <functional>

#include "cli/command.h"
#include "cli/passwords.h"

namespace inicrypt::cli {

// What a command does to one file: the invocation holds that file as its
// only operand (and, in place, as its output).
using OneFile = std::function<int(Invocation&)>;

// Runs one over each FILE operand. With one FILE and no -i, runs it as it
// stands. Otherwise the passwords are asked for once (use; and the new one
// when new_password), each file runs with itself as its output (with -i) or
// as it is (rekey), and the first failure stops the run: a line then says
// which files were done and which were not.
int RunOnEachFile(Invocation& invocation, PasswordUse use, bool new_password, const OneFile& one);

}  // namespace inicrypt::cli
