// The preamble that list and get share: operand 0 read once as an INI
// source under the password (or plain), its text checked (a wrong password
// is exit code 3), then the command's own work on it.
#pragma once

#include "base/text.h"
#include "cli/command.h"
#include "cli/ini_source.h"

namespace inicrypt::cli {

class SourceCommand : public Command {
 public:
  using Command::Command;

  int Run(Invocation& inv) const final {
    IniSource source;
    if (Status s = OpenIniSource(inv, &source); !s.ok()) return inv.Fail(s);
    return RunWithSource(inv, source);
  }

 protected:
  // The command's work once the source is open; returns the exit code.
  virtual int RunWithSource(Invocation& inv, const IniSource& source) const = 0;

  // The keys of section in the source: kExitOk, or the failure reported
  // ("no section [S] in FILE").
  static int KeysOf(const Invocation& inv, const IniSource& source, const Text& section,
                    TextList* keys) {
    std::vector<std::string> names;
    const Lookup listed = source.document.Keys(section, &names);
    if (listed.failed()) return inv.Fail(listed.status());
    if (listed.not_found()) return inv.Fail("no section [" + section + "] in " + source.shown);
    *keys = AsTextList(names);
    return kExitOk;
  }
};

}  // namespace inicrypt::cli
