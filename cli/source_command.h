// The preamble that list and get share: operand 0 opened as an INI source
// under the password (or plain), its text checked (a wrong password is exit
// code 3), then the command's own work on it.
#pragma once

#include "base/text.h"
#include "cli/command.h"
#include "cli/ini_source.h"
#include "cli/private_folder.h"
#include "ini/ini.h"

namespace inicrypt::cli {

class SourceCommand : public Command {
 public:
  using Command::Command;

  int Run(Invocation& inv) const final {
    PrivateFolder folder(inv);
    IniSource source;
    if (Status s = OpenIniSource(inv, folder, &source); !s.ok()) return inv.Fail(s);
    return RunWithSource(inv, source);
  }

 protected:
  // The command's work once the source is open; returns the exit code.
  virtual int RunWithSource(Invocation& inv, const IniSource& source) const = 0;

  // The keys of section in the source: kExitOk, or the failure reported
  // ("cannot read FILE", "no section [S] in FILE").
  static int KeysOf(const Invocation& inv, const IniSource& source, const Text& section,
                    TextList* keys) {
    const Lookup listed = ini::ListKeys(source.path, source.password, section, keys);
    if (listed.failed()) return inv.Fail("cannot read " + source.shown);
    if (listed.not_found()) return inv.Fail("no section [" + section + "] in " + source.shown);
    return kExitOk;
  }
};

}  // namespace inicrypt::cli
