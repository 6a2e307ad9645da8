#include "cli/unified_diff.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace inicrypt::cli {
namespace {

constexpr size_t kContext = 3;

// The lines of a text, each with its LF when it has one.
std::vector<std::string_view> LinesOf(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    const size_t length = end == std::string_view::npos ? text.size() : end + 1;
    lines.push_back(text.substr(0, length));
    text.remove_prefix(length);
  }
  return lines;
}

enum class Op { kSame, kDelete, kInsert };

using Lines = std::vector<std::string_view>;

// Above this many saved diagonal ends the two texts are told apart by
// deleting the rest of the one and inserting the rest of the other: still a
// correct diff, only longer, and memory stays bounded for texts that share
// nothing.
constexpr size_t kMaxTrace = size_t{1} << 22;

// Myers' greedy search for the shortest edit script from a to b: the row of
// diagonal ends after each number of edits d (index k + d), or empty when
// the search would pass kMaxTrace.
std::vector<std::vector<std::ptrdiff_t>> Search(const Lines& a, const Lines& b) {
  const auto n = static_cast<std::ptrdiff_t>(a.size());
  const auto m = static_cast<std::ptrdiff_t>(b.size());
  std::vector<std::vector<std::ptrdiff_t>> trace;
  std::vector<std::ptrdiff_t> last{0, 0, 0};  // d = -1: x of k = 1 is 0
  size_t saved = 0;
  for (std::ptrdiff_t d = 0; d <= n + m; ++d) {
    std::vector<std::ptrdiff_t> row(static_cast<size_t>(2 * d + 1));
    auto prev = [&](std::ptrdiff_t k) { return last[static_cast<size_t>(k + d)]; };  // k in d-1
    bool done = false;
    for (std::ptrdiff_t k = -d; k <= d; k += 2) {
      const bool down = k == -d || (k != d && prev(k - 1) < prev(k + 1));
      std::ptrdiff_t x = d == 0 ? 0 : (down ? prev(k + 1) : prev(k - 1) + 1);
      std::ptrdiff_t y = x - k;
      while (x < n && y < m && a[static_cast<size_t>(x)] == b[static_cast<size_t>(y)]) ++x, ++y;
      row[static_cast<size_t>(k + d)] = x;
      done = done || (x >= n && y >= m);
    }
    saved += row.size();
    last.assign(row.size() + 2, 0);
    std::copy(row.begin(), row.end(), last.begin() + 1);
    trace.push_back(std::move(row));
    if (done) return trace;
    if (saved > kMaxTrace) return {};
  }
  return trace;
}

// The ops of the path the search found, walked back from the end.
std::vector<Op> WalkBack(const std::vector<std::vector<std::ptrdiff_t>>& trace, std::ptrdiff_t n,
                         std::ptrdiff_t m) {
  std::vector<Op> ops;
  std::ptrdiff_t x = n;
  std::ptrdiff_t y = m;
  for (auto d = static_cast<std::ptrdiff_t>(trace.size()) - 1; d >= 0; --d) {
    std::ptrdiff_t prev_x = 0;
    std::ptrdiff_t prev_y = 0;
    bool down = false;
    if (d > 0) {
      const std::vector<std::ptrdiff_t>& row = trace[static_cast<size_t>(d - 1)];
      auto was = [&](std::ptrdiff_t k) { return row[static_cast<size_t>(k + d - 1)]; };
      const std::ptrdiff_t k = x - y;
      down = k == -d || (k != d && was(k - 1) < was(k + 1));
      const std::ptrdiff_t prev_k = down ? k + 1 : k - 1;
      prev_x = was(prev_k);
      prev_y = prev_x - prev_k;
    }
    const std::ptrdiff_t snake_x = d > 0 ? (down ? prev_x : prev_x + 1) : 0;
    while (x > snake_x) {
      ops.push_back(Op::kSame);
      --x, --y;
    }
    if (d > 0) ops.push_back(down ? Op::kInsert : Op::kDelete);
    x = prev_x;
    y = prev_y;
  }
  std::reverse(ops.begin(), ops.end());
  return ops;
}

// One Op per line of a kept or deleted and per line of b inserted, in order.
std::vector<Op> EditScript(const Lines& a, const Lines& b) {
  // The common start and end need no search.
  size_t head = 0;
  while (head < a.size() && head < b.size() && a[head] == b[head]) ++head;
  size_t tail = 0;
  while (tail < a.size() - head && tail < b.size() - head &&
         a[a.size() - 1 - tail] == b[b.size() - 1 - tail]) {
    ++tail;
  }
  const Lines mid_a(a.begin() + static_cast<std::ptrdiff_t>(head),
                    a.end() - static_cast<std::ptrdiff_t>(tail));
  const Lines mid_b(b.begin() + static_cast<std::ptrdiff_t>(head),
                    b.end() - static_cast<std::ptrdiff_t>(tail));
  std::vector<Op> ops(head, Op::kSame);
  const auto trace = Search(mid_a, mid_b);
  if (trace.empty()) {
    ops.insert(ops.end(), mid_a.size(), Op::kDelete);
    ops.insert(ops.end(), mid_b.size(), Op::kInsert);
  } else {
    const std::vector<Op> middle = WalkBack(trace, static_cast<std::ptrdiff_t>(mid_a.size()),
                                            static_cast<std::ptrdiff_t>(mid_b.size()));
    ops.insert(ops.end(), middle.begin(), middle.end());
  }
  ops.insert(ops.end(), tail, Op::kSame);
  return ops;
}

// "l,n" of a hunk's range (diff -u writes "l" alone for one line, and the
// line before the range with ",0" for none).
std::string Range(size_t first, size_t count) {
  if (count == 1) return std::to_string(first + 1);
  return std::to_string(count == 0 ? first : first + 1) + "," + std::to_string(count);
}

void AddLine(char mark, std::string_view line, std::string* out) {
  out->push_back(mark);
  out->append(line);
  if (line.empty() || line.back() != '\n') out->append("\n\\ No newline at end of file\n");
}

}  // namespace

std::string UnifiedDiff(std::string_view a, std::string_view b, std::string_view label_a,
                        std::string_view label_b) {
  if (a == b) return {};
  const std::vector<std::string_view> la = LinesOf(a);
  const std::vector<std::string_view> lb = LinesOf(b);
  const std::vector<Op> ops = EditScript(la, lb);
  std::string out = "--- " + std::string(label_a) + "\n+++ " + std::string(label_b) + "\n";
  // Where each op starts in a and in b.
  std::vector<size_t> pos_a(ops.size() + 1), pos_b(ops.size() + 1);
  for (size_t i = 0; i < ops.size(); ++i) {
    pos_a[i + 1] = pos_a[i] + (ops[i] != Op::kInsert);
    pos_b[i + 1] = pos_b[i] + (ops[i] != Op::kDelete);
  }
  size_t i = 0;
  while (i < ops.size()) {
    if (ops[i] == Op::kSame) {
      ++i;
      continue;
    }
    // A hunk: from kContext lines before this change to kContext lines after
    // the last change that lies within 2 * kContext of the one before it.
    const size_t start = i >= kContext ? i - kContext : 0;
    size_t end = i;
    for (size_t same = 0; end < ops.size() && same <= 2 * kContext; ++end) {
      same = ops[end] == Op::kSame ? same + 1 : 0;
      if (same > 2 * kContext) break;
    }
    while (end > i && ops[end - 1] == Op::kSame) --end;
    end = std::min(end + kContext, ops.size());
    out += "@@ -" + Range(pos_a[start], pos_a[end] - pos_a[start]) + " +" +
           Range(pos_b[start], pos_b[end] - pos_b[start]) + " @@\n";
    for (size_t j = start; j < end; ++j) {
      if (ops[j] == Op::kInsert) {
        AddLine('+', lb[pos_b[j]], &out);
      } else {
        AddLine(ops[j] == Op::kSame ? ' ' : '-', la[pos_a[j]], &out);
      }
    }
    i = end;
  }
  return out;
}

}  // namespace inicrypt::cli
