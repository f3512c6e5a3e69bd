#include "madness/line_char_walk.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include "app/logger.h"
#include "core/clock.h"
#include "core/utf8.h"
#include "madness/action_steps.h"
#include "platform/macos/inject/synthetic_input.h"
#include "platform/macos/pasteboard/clipboard_text.h"
#include "platform/macos/pasteboard/pasteboard_access.h"
#include "windows/action_pops.h"

namespace quillon::madness {

namespace mac = platform::macos;
using namespace std::chrono_literals;
using Clock = core::SteadyTime;

namespace {

constexpr auto kShiftLead = 15ms, kShiftTailMax = 90ms, kBeforeShrink = 20ms, kVerifyGap = 60ms,
               kRestoreWait = 50ms, kChangePoll = 3ms, kReadGap = 5ms;
constexpr auto kFirstProbeLimit = 300ms, kVerifyLimit = 400ms, kSuffixMin = 100ms, kSuffixMax = 300ms;
constexpr int kReads = 10, kVerifyAttempts = 2;

void log(app::LogLevel level, const std::string& text) { app::session_log_line(level, "madness/linechar", text); }

std::string b(bool v) { return v ? "true" : "false"; }

char32_t fold_ascii(char32_t c) { return c >= U'A' && c <= U'Z' ? c - U'A' + U'a' : c; }

// Left Shift held around n taps of the key.
core::Status shifted_keys(uint16_t key, size_t n) {
  if (n == 0) return core::ok_status();
  mac::SyntheticInputScope raised;
  if (auto st = madness_send_key(kVkShiftLeft, true); !st.ok()) return st;
  core::clock().sleep_for(kShiftLead);
  auto result = madness_send_taps(std::vector<uint16_t>(n, key));
  core::clock().sleep_for(std::min<std::chrono::milliseconds>(kShiftTailMax, std::chrono::milliseconds(3 * n + 5)));
  auto up = madness_send_key(kVkShiftLeft, false);
  return result.ok() ? up : result;
}

void tap(uint16_t key) {
  mac::SyntheticInputScope raised;
  (void)madness_send_taps({key});
}

// Copy and wait for the change count to move (at most `limit`).
CopyProbeResult copy_with_wait(std::chrono::milliseconds limit) {
  std::string expected = madness_sentinel_text();
  if (!mac::clipboard_set_text(expected).ok()) {
    expected.clear();
    (void)mac::clipboard_set_text("");
  }
  const int64_t before = mac::pasteboard_change_count();
  {
    mac::SyntheticInputScope raised;
    if (!madness_control_chord(kVkC).ok()) return {};
  }
  auto good = [&](const std::string& t) { return !t.empty() && t != expected; };
  const auto start = core::clock().now();
  while (core::clock().now() - start < limit) {
    core::clock().sleep_for(kChangePoll);
    if (mac::pasteboard_change_count() == before) continue;
    for (int i = 0; i < kReads; ++i) {
      auto t = mac::clipboard_get_text();
      if (t.ok() && good(*t)) return {CopyProbeResult::Kind::Text, *t};
      if (t.ok()) break;  // readable but not (yet) the copy: keep waiting for another change
      core::clock().sleep_for(kReadGap);
      if (i + 1 == kReads) return {};
    }
  }
  auto t = mac::clipboard_get_text();
  if (!t.ok()) return {};
  if (good(*t)) return {CopyProbeResult::Kind::Text, *t};
  return {CopyProbeResult::Kind::Empty, {}};
}

std::u32string trim_line_ends(std::u32string s) {
  while (!s.empty() && (s.back() == U'\n' || s.back() == U'\r')) s.pop_back();
  return s;
}

int64_t ms_since(Clock start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(core::clock().now() - start).count();
}

}  // namespace

std::optional<size_t> line_char_offset(const std::u32string& probe, char32_t target, uint32_t count, Direction dir) {
  const char32_t want = target < 128 ? fold_ascii(target) : target;
  std::vector<size_t> hits;
  const size_t n = probe.size();
  for (size_t i = 0; i < n; ++i) {
    char32_t c = dir == Direction::Forward ? probe[i] : probe[n - 1 - i];
    if (c < 128) c = fold_ascii(c);
    if (c == want) hits.push_back(i);
  }
  size_t k = std::max<uint32_t>(count, 1) - 1;
  if (k >= hits.size()) return std::nullopt;
  if (hits[k] == 0) {
    if (k + 1 >= hits.size()) return std::nullopt;
    return hits[k + 1];
  }
  return hits[k];
}

void madness_line_char_walk(uint32_t count, char32_t target, Direction dir, std::optional<MadnessVerb> verb) {
  count = std::clamp<uint32_t>(count, 1, 100);
  const bool fwd = dir == Direction::Forward;
  const uint16_t edge = fwd ? kVkEnd : kVkHome, walk = fwd ? kVkRight : kVkLeft, collapse = fwd ? kVkLeft : kVkRight;
  const auto start = core::clock().now();
  mac::SyntheticInputScope raised;
  PasteboardSession session;
  const std::string verb_text = verb ? std::to_string(static_cast<int>(*verb)) : std::string("none");
  // The target is a typed character: the line gives its length, not the character.
  log(app::LogLevel::Info, "linechar: target_len=1 verb=" + verb_text + " count=" + std::to_string(count) +
                               " dir=" + (fwd ? "forward" : "backward") + " strategy=walk fg_class='' " +
                               madness_diag_suffix());
  auto fail = [&] {
    if (verb) {
      madness_pop_verb_failed(*verb);
      madness_failure_cue();
    }
    session.restore();
  };

  if (auto st = shifted_keys(edge, 1); !st.ok()) {
    log(app::LogLevel::Error, "probe batch failed: " + st.error());
    return session.restore();
  }
  auto first = copy_with_wait(kFirstProbeLimit);
  const int64_t p1 = ms_since(start);
  if (first.kind == CopyProbeResult::Kind::Empty) {
    log(app::LogLevel::Info, "bail: empty edge probe (caret already at the probed line edge) verb=" + verb_text);
    if (verb) {
      windows::action_feedback(windows::ActionFeedbackKind::AtLineEdge);
      madness_failure_cue();
    }
    return session.restore();
  }
  if (first.kind == CopyProbeResult::Kind::Unreadable) {
    log(app::LogLevel::Warn, "probe clipboard unreadable \u2014 bailing");
    tap(collapse);
    return fail();
  }
  const std::u32string probe = trim_line_ends(core::utf8_to_u32(first.text));
  const size_t sel_len = probe.size();
  if (sel_len > kLineCharMaxChars) {
    log(app::LogLevel::Warn, "probe selection too long (" + std::to_string(sel_len) + " chars) \u2014 bailing");
    tap(collapse);
    return fail();
  }

  size_t s_len = 0, m = sel_len;
  int64_t p2 = 0;
  if (!fwd) {
    core::clock().sleep_for(kBeforeShrink);
    if (auto st = shifted_keys(kVkEnd, 1); !st.ok()) {
      log(app::LogLevel::Error, "suffix probe batch failed: " + st.error());
      return session.restore();
    }
    const auto limit = std::clamp<std::chrono::milliseconds>(std::chrono::milliseconds(3 * sel_len), kSuffixMin,
                                                             kSuffixMax);
    auto second = copy_with_wait(limit);
    p2 = ms_since(start);
    if (second.kind == CopyProbeResult::Kind::Unreadable) {
      log(app::LogLevel::Warn, "suffix probe clipboard unreadable \u2014 bailing");
      tap(kVkLeft);
      return fail();
    }
    if (second.kind == CopyProbeResult::Kind::Text) {
      const std::u32string s = trim_line_ends(core::utf8_to_u32(second.text));
      const bool longer = s.size() > probe.size();
      if (longer && s.compare(0, probe.size(), probe) == 0) {
        log(app::LogLevel::Warn, "probe2 returned prefix+suffix (extend-to-union Shift+End, " +
                                     std::to_string(s.size()) + " > " + std::to_string(probe.size()) +
                                     " chars) \u2014 bailing");
        tap(kVkLeft);
        return fail();
      }
      if (s == probe) {
        s_len = 0;
      } else if (!probe.empty() && longer && s.find(probe) != std::u32string::npos) {
        log(app::LogLevel::Info, "probe2: collapsed-empty whole-line copy (" + std::to_string(s.size()) + " > " +
                                     std::to_string(probe.size()) + " chars) \u2014 s_len=0");
        s_len = 0;
      } else {
        s_len = s.size();
      }
    }
    if (s_len > kLineCharMaxChars) {
      log(app::LogLevel::Warn, "suffix too long (" + std::to_string(s_len) + " chars) \u2014 bailing");
      tap(kVkLeft);
      return fail();
    }
    m = s_len;
  }

  auto found = line_char_offset(probe, target, count, dir);
  const size_t o = found.value_or(0);
  log(app::LogLevel::Debug, "probe: sel_len=" + std::to_string(sel_len) + " offset=" + b(found.has_value()));

  if (!verb) {
    core::clock().sleep_for(kBeforeShrink);
    if (auto st = shifted_keys(kVkLeft, m); !st.ok()) log(app::LogLevel::Error, "motion un-select failed: " + st.error());
    if (found) {
      mac::SyntheticInputScope walking;
      if (auto st = madness_send_taps(std::vector<uint16_t>(o, walk)); !st.ok())
        log(app::LogLevel::Error, "motion walk failed: " + st.error());
    }
    log(app::LogLevel::Info, "linechar done: motion found=" + b(found.has_value()) + " sel_len=" +
                                 std::to_string(sel_len) + " s_len=" + std::to_string(s_len) +
                                 " taps=" + std::to_string(o) + " p1=" + std::to_string(p1) +
                                 " p2=" + std::to_string(p2) + " ms=" + std::to_string(ms_since(start)));
    core::clock().sleep_for(kRestoreWait);
    return session.restore();
  }

  if (!found) {
    size_t tabs = 0, spaces = 0;
    bool eol = false;
    for (char32_t c : probe) {
      tabs += c == U'\t';
      spaces += c == U' ';
      eol = eol || c == U'\n' || c == U'\r';
    }
    log(app::LogLevel::Warn, "bail: target not in probe copy (found=false o=0 sel_len=" + std::to_string(sel_len) +
                                 " s_len=" + std::to_string(s_len) + " tabs=" + std::to_string(tabs) +
                                 " spaces=" + std::to_string(spaces) + " has_eol=" + b(eol) + ")");
    core::clock().sleep_for(kBeforeShrink);
    (void)shifted_keys(kVkLeft, m);
    windows::action_feedback(windows::ActionFeedbackKind::NotOnLine);
    madness_failure_cue();
    return session.restore();
  }

  const size_t shrink = fwd ? sel_len - o : o + s_len;
  core::clock().sleep_for(kBeforeShrink);
  if (auto st = shifted_keys(kVkLeft, shrink); !st.ok()) {
    log(app::LogLevel::Error, "shrink batch failed: " + st.error());
    return session.restore();
  }
  const int64_t shr = ms_since(start);
  const std::u32string expected = fwd ? probe.substr(0, o) : probe.substr(probe.size() - o);
  bool verified = false;
  for (int attempt = 1; attempt <= kVerifyAttempts && !verified; ++attempt) {
    if (attempt > 1) core::clock().sleep_for(kVerifyGap);
    auto v = copy_with_wait(kVerifyLimit);
    const std::string n = std::to_string(attempt);
    if (v.kind == CopyProbeResult::Kind::Unreadable) {
      log(app::LogLevel::Warn, "verify clipboard unreadable (attempt " + n + ")");
    } else if (v.kind == CopyProbeResult::Kind::Empty) {
      log(app::LogLevel::Warn, "verify copy landed empty \u2014 selection missing at verify time (attempt " + n +
                                   " sel_len=" + std::to_string(sel_len) + " s_len=" + std::to_string(s_len) +
                                   " o=" + std::to_string(o) + ")");
    } else {
      const std::u32string raw = core::utf8_to_u32(v.text), c = trim_line_ends(raw);
      verified = c == expected;
      if (!verified) {
        const size_t pos = probe.find(c);
        const bool edge = fwd ? probe.compare(0, c.size(), c) == 0
                              : c.size() <= probe.size() && probe.compare(probe.size() - c.size(), c.size(), c) == 0;
        log(app::LogLevel::Warn, "verify mismatch (attempt " + n + "): expected " + std::to_string(expected.size()) +
                                     " chars, selection copied " + std::to_string(c.size()) +
                                     " (raw_len=" + std::to_string(raw.size()) +
                                     " pos=" + (pos == std::u32string::npos ? "-1" : std::to_string(pos)) +
                                     " sel_len=" + std::to_string(sel_len) + " s_len=" + std::to_string(s_len) +
                                     " copied_eq_line=" + b(c == probe) + " edge_match=" + b(edge) +
                                     " expected_at_caret=" + b(c.find(expected) == 0) + ")");
      }
    }
  }
  const int64_t vfy = ms_since(start);
  if (!verified) {
    tap(kVkLeft);
    return fail();
  }
  switch (*verb) {
    case MadnessVerb::Remove:
    case MadnessVerb::Change:
      if (auto st = madness_send_taps({kVkDelete}); !st.ok()) log(app::LogLevel::Error, "delete failed: " + st.error());
      break;
    case MadnessVerb::Copy:
      if (auto st = madness_control_chord(kVkC); !st.ok()) log(app::LogLevel::Error, "copy failed: " + st.error());
      tap(walk);
      break;
    case MadnessVerb::Cut:
      if (auto st = madness_control_chord(kVkX); !st.ok()) log(app::LogLevel::Error, "cut failed: " + st.error());
      break;
    case MadnessVerb::Highlight:
      break;
    default:
      tap(kVkLeft);
      break;
  }
  log(app::LogLevel::Info, "linechar done: verb=" + verb_text + " o=" + std::to_string(o) + " sel_len=" +
                               std::to_string(sel_len) + " s_len=" + std::to_string(s_len) +
                               " shrink=" + std::to_string(shrink) + " p1=" + std::to_string(p1) +
                               " p2=" + std::to_string(p2) + " shr=" + std::to_string(shr) +
                               " vfy=" + std::to_string(vfy) + " ms=" + std::to_string(ms_since(start)));
  core::clock().sleep_for(kRestoreWait);
  if (*verb == MadnessVerb::Copy || *verb == MadnessVerb::Cut)
    session.keep();
  else
    session.restore();
}

}  // namespace quillon::madness
