#include "highlight/range_copy.h"

#include <algorithm>
#include <cctype>

#include "app/logger.h"

namespace quillon::highlight {

namespace {

int32_t middle(const ScopeWord& w) { return w.y + w.h / 2; }

}  // namespace

std::optional<std::string> join_words_between(const ScopeWord& a, const ScopeWord& b,
                                              const std::vector<ScopeWord>& words) {
  std::vector<ScopeWord> order = words;
  std::stable_sort(order.begin(), order.end(), [](const ScopeWord& p, const ScopeWord& q) {
    const int32_t d = middle(p) - middle(q);
    if (d > 8 || d < -8) return middle(p) < middle(q);
    return p.x < q.x;
  });
  auto find = [&](const ScopeWord& w) -> std::optional<size_t> {
    for (size_t i = 0; i < order.size(); ++i)
      if (same_word(order[i], w)) return i;
    return std::nullopt;
  };
  auto ia = find(a), ib = find(b);
  if (!ia || !ib) return std::nullopt;
  const size_t from = std::min(*ia, *ib), to = std::max(*ia, *ib);
  std::string out;
  for (size_t i = from; i <= to; ++i) {
    if (i > from) {
      const int32_t d = middle(order[i]) - middle(order[i - 1]);
      if (d >= 9 || d <= -9)
        out += '\n';
      else if (out.empty() || !std::isspace(static_cast<unsigned char>(out.back())))
        out += ' ';
    }
    out += order[i].text;
  }
  return out;
}

std::optional<std::string> range_copy(const RangeCopyPorts& p, const ScopeWord& a, const ScopeWord& b,
                                      const std::vector<ScopeWord>& words) {
  auto held = p.lock();
  const clipboard::ClipboardData before = p.snapshot();
  p.clear();

  std::optional<std::string> copied;
  {
    auto restore_pointer = p.begin_input();
    bool posted = p.click(0, a.x + 2, middle(a)).ok();
    p.sleep(kShiftClickGap);
    posted = p.click(kShiftFlag, b.x + b.w - 2, middle(b)).ok() && posted;
    p.sleep(kAfterShiftClick);
    restore_pointer();
    if (posted) {
      const int64_t count = p.change_count();
      if (p.command_c().ok()) {
        for (int i = 0; i < kCopyPolls; ++i) {
          p.sleep(kCopyPoll);
          if (p.change_count() != count) {
            copied = p.read_text();
            break;
          }
        }
      }
    }
  }
  if (copied && !copied->empty()) {
    (void)p.write_text(*copied);
    return copied;
  }
  if (auto joined = join_words_between(a, b, words); joined && !joined->empty()) {
    (void)p.write_text(*joined);
    return joined;
  }
  // Nothing copied: everything the pasteboard held goes back.
  if (auto st = p.restore(before); !st)
    app::session_log_line(app::LogLevel::Warn, "highlight/capture", "pasteboard not restored: " + st.error());
  return std::nullopt;
}

}  // namespace quillon::highlight
