/*
 * Runs a per-file command over several operands, or over one operand with -i. The passwords are
 * asked for once, and each file gets its own copy of the invocation. Each file is locked for
 * writing before the command runs on it. The first failure stops the loop, and a report then names
 * which operands were done and which were not. Joined and SayWhereStopped only build that report.
 */
#include "cli/many_files.h"

#include <ostream>
#include <string>
#include <vector>

#include "base/secure_clear.h"
#include "cli/endpoints.h"
#include "cli/paths.h"

namespace inicrypt::cli {
namespace {

std::string Joined(const std::vector<std::string>& names, size_t from, size_t to) {
  std::string joined;
  // Joins names[from, to) with ", ": for names a, b, c, from 1 and to 3 give "b, c"; an empty
  // range gives "".
  for (size_t i = from; i < to; ++i) joined += (i == from ? "" : ", ") + names[i];
  return joined;
}

// Says where a run over several files stopped. The names are the operands
// as typed, in the terminal's encoding already.
void SayWhereStopped(const Invocation& inv, size_t failed) {
  const std::vector<std::string>& names = inv.operands;
  std::string line = "stopped at " + names[failed] + "; ";
  // For operands x, y, z failing at 1: "stopped at y; done: x; not changed: y, z". The failed file
  // counts as not changed.
  line += failed == 0 ? "no file changed" : "done: " + Joined(names, 0, failed);
  line += "; not changed: " + Joined(names, failed, names.size());
  inv.console.err << "inicrypt: " << inv.verb << ": " << line << "\n";
}

}  // namespace

int RunOnEachFile(Invocation& inv, PasswordUse use, bool new_password, const OneFile& one) {
  // A single operand without -i runs unchanged. The command then gets its own password, and no
  // lock is taken here.
  if (inv.operands.size() == 1 && !inv.in_place) return one(inv);
  Text password;
  const WipeOnExit wipe_password(password);
  Text new_one;
  const WipeOnExit wipe_new(new_one);
  if (Status s = GetPassword(inv, use, &password); !s.ok()) return inv.Fail(s);
  if (new_password) {
    if (Status s = GetNewPassword(inv, &new_one); !s.ok()) return inv.Fail(s);
  }
  for (size_t i = 0; i < inv.operands.size(); ++i) {
    // The copy keeps every option of the original. known_password points at the local password,
    // which outlives the loop.
    Invocation each = inv;
    each.operands = {inv.operands[i]};
    if (inv.in_place) each.output = inv.operands[i];
    each.known_password = &password;
    if (new_password) each.known_new_password = &new_one;
    // Held from the read to the replacement: writers elsewhere wait.
    WriterLock lock;
    Text path;
    Status locked = ResolvePath(inv.operands[i], &path);
    if (locked.ok()) locked = LockTarget(lock, path);
    // A path that cannot be resolved or locked counts as that file's failure and stops the run
    // like any other.
    const int code = locked.ok() ? one(each) : inv.Fail(locked);
    if (code != kExitOk) {
      // A single file under -i stops without the report line.
      if (inv.operands.size() > 1) SayWhereStopped(inv, i);
      return code;
    }
  }
  return kExitOk;
}

}  // namespace inicrypt::cli
