// The unified diff of diff: the form diff -u prints, and a script that turns
// the first text into the second.
#include "cli/unified_diff.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace inicrypt::cli {
namespace {

std::string Hunks(std::string_view a, std::string_view b) {
  const std::string diff = UnifiedDiff(a, b, "A", "B");
  EXPECT_EQ(diff.rfind("--- A\n+++ B\n", 0), 0u) << diff;
  return diff.substr(12);
}

TEST(UnifiedDiffTest, TheFormOfDiffU) {
  EXPECT_EQ(UnifiedDiff("same\n", "same\n", "A", "B"), "");
  const struct {
    std::string a, b, hunks;
  } cases[] = {
      // Changes more than six lines apart make two hunks.
      {"a\nb\nc\nd\ne\nf\ng\nh\ni\nj\nk\nl\nm\nn\n", "a\nB\nc\nd\ne\nf\ng\nh\ni\nj\nk\nl\nM\nn\n",
       "@@ -1,5 +1,5 @@\n a\n-b\n+B\n c\n d\n e\n"
       "@@ -10,5 +10,5 @@\n j\n k\n l\n-m\n+M\n n\n"},
      // Six apart: one hunk.
      {"a\nb\nc\nd\ne\nf\ng\nh\n", "A\nb\nc\nd\ne\nf\ng\nH\n",
       "@@ -1,8 +1,8 @@\n-a\n+A\n b\n c\n d\n e\n f\n g\n-h\n+H\n"},
      {"", "x\n", "@@ -0,0 +1 @@\n+x\n"},
      {"x\n", "", "@@ -1 +0,0 @@\n-x\n"},
      {"x\n", "x", "@@ -1 +1 @@\n-x\n+x\n\\ No newline at end of file\n"},
      // CR stays part of its line.
      {"k=1\r\n", "k=1\n", "@@ -1 +1 @@\n-k=1\r\n+k=1\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(Hunks(c.a, c.b), c.hunks) << c.a << "|" << c.b;
}

// Applies the hunks of a diff to a: what they keep and add, in order.
std::string Apply(std::string_view a, const std::string& diff) {
  std::vector<std::string> lines;
  for (size_t at = 0; at < a.size();) {
    const size_t end = std::min(a.find('\n', at), a.size() - 1);
    lines.emplace_back(a.substr(at, end - at + 1));
    at = end + 1;
  }
  std::string out;
  size_t next = 0;  // the next line of a not yet copied
  std::vector<std::string> rows;
  for (size_t at = 12; at < diff.size();) {
    const size_t end = diff.find('\n', at);
    rows.push_back(diff.substr(at, end - at + 1));
    at = end + 1;
  }
  for (size_t r = 0; r < rows.size(); ++r) {
    const std::string& row = rows[r];
    const bool no_newline = r + 1 < rows.size() && rows[r + 1].starts_with("\\ No newline");
    std::string line = row.substr(1);
    if (no_newline) line.pop_back();
    if (row.starts_with("@@")) {
      const size_t first = std::stoul(row.substr(4));
      const size_t start = first == 0 ? 0 : first - 1;
      // An empty range names the line before it.
      const bool empty = row.find(",0 ") != std::string::npos && row.find(",0 ") < row.find('+');
      for (; next < (empty ? first : start); ++next) out += lines[next];
    } else if (row[0] == ' ') {
      EXPECT_EQ(lines[next], line);
      out += lines[next++];
    } else if (row[0] == '-') {
      EXPECT_EQ(lines[next++], line);
    } else if (row[0] == '+') {
      out += line;
    }
  }
  for (; next < lines.size(); ++next) out += lines[next];
  return out;
}

TEST(UnifiedDiffTest, HunksTurnTheFirstTextIntoTheSecond) {
  std::mt19937 random(18);
  auto text = [&random](size_t lines) {
    std::string t;
    for (size_t i = 0; i < lines; ++i) t += "k" + std::to_string(random() % 5) + "\n";
    if (random() % 4 == 0 && !t.empty()) t.pop_back();
    return t;
  };
  for (int round = 0; round < 2000; ++round) {
    const std::string a = text(random() % 30);
    const std::string b = text(random() % 30);
    const std::string diff = UnifiedDiff(a, b, "A", "B");
    if (a == b) {
      EXPECT_EQ(diff, "");
      continue;
    }
    ASSERT_EQ(Apply(a, diff), b) << a << "\n--\n" << b << "\n--\n" << diff;
  }
  // Texts that share nothing but their ends: past its bound the search
  // gives up, and the diff deletes the one and inserts the other.
  std::string a = "[s]\n", b = "[s]\n";
  for (int i = 0; i < 4000; ++i) {
    a += "a" + std::to_string(i) + "\n";
    b += "b" + std::to_string(i) + "\n";
  }
  a += "end\n";
  b += "end\n";
  const std::string diff = UnifiedDiff(a, b, "A", "B");
  EXPECT_EQ(Apply(a, diff), b);
  EXPECT_NE(diff.find("@@ -1,4002 +1,4002 @@\n [s]\n-a0\n"), std::string::npos);
}

}  // namespace
}  // namespace inicrypt::cli
