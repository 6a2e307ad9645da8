// What sort of failure a Status is, apart from the platform's error number.
#include <gtest/gtest.h>

#include <cerrno>

#include "base/status.h"

namespace inicrypt {
namespace {

TEST(StatusTest, KindAndCodeOfEachWayToMakeOne) {
  struct Case {
    const char* what;
    Status status;
    StatusKind kind;
    int code;
  };
  const Case cases[] = {
      {"ok", Status::Ok(), StatusKind::kOk, 0},
      {"errno", Status::Error("open a: gone", ENOENT), StatusKind::kSystem, ENOENT},
      {"no number", Status::Error("bad"), StatusKind::kOther, -1},
      {"-1", Status::Error("bad", -1), StatusKind::kOther, -1},
      {"header", Status::Error("x", StatusKind::kNoSectionHeader), StatusKind::kNoSectionHeader,
       kNoSectionHeaderCode},
      {"changed", Status::Error("x", StatusKind::kFileChanged), StatusKind::kFileChanged,
       kFileChangedCode},
      {"ok as a kind", Status::Error("x", StatusKind::kOk), StatusKind::kOther, -1},
      // Callers written before kinds, and messages rewritten with the code
      // passed on, keep the kind.
      {"old header code", Status::Error("x", kNoSectionHeaderCode), StatusKind::kNoSectionHeader,
       kNoSectionHeaderCode},
      {"old changed code", Status::Error("x", kFileChangedCode), StatusKind::kFileChanged,
       kFileChangedCode},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.status.kind(), c.kind) << c.what;
    EXPECT_EQ(c.status.code(), c.code) << c.what;
    EXPECT_EQ(c.status.ok(), c.kind == StatusKind::kOk) << c.what;
  }
}

}  // namespace
}  // namespace inicrypt
