// Where a command's password comes from. No option takes the password itself
// on the command line, where other users could read it.
//
// In this order: --password-file F (the first line of F, in the locale's
// encoding; "-" is stdin), --password-fd N (the first line read from it),
// --default-password, --ask-password (read from the terminal without echo,
// asked twice when it sets the password of a new file), the environment
// variable INICRYPT_PASSWORD. With none of them, a file being read falls back
// to the window's default password and a line on stderr says so; a file being
// made is refused: writing under the well-known default needs
// --default-password. Passwords are code page 936 inside; an empty one
// (INICRYPT_PASSWORD set but empty included) is refused.
#pragma once

#include <string_view>

#include "base/status.h"
#include "base/text.h"
#include "cli/command.h"

namespace inicrypt::cli {

enum class PasswordUse {
  kOpen,    // the password of an existing file: asked once
  kCreate,  // the password of a file being made: asked twice
};

[[nodiscard]] Status GetPassword(const Invocation& invocation, PasswordUse use, Text* password);

// The new password of rekey: --new-password-file F, --default-password,
// --ask-password (asked twice), INICRYPT_NEW_PASSWORD; none of them is refused.
[[nodiscard]] Status GetNewPassword(const Invocation& invocation, Text* password);

}  // namespace inicrypt::cli
