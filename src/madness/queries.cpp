#include "madness/queries.h"

#include <algorithm>
#include <chrono>

#include "app/logger.h"
#include "core/clock.h"
#include "core/utf8.h"
#include "madness/action_steps.h"
#include "madness/madness_parts.h"
#include "madness/query_search.h"
#include "madness/rewind.h"
#include "platform/macos/ax/window_actions.h"
#include "platform/macos/inject/synthetic_input.h"
#include "platform/macos/pointer/mouse_clicks.h"
#include "platform/macos/screen/displays.h"
#include "windows/action_pops.h"

namespace quillon::madness {

namespace mac = platform::macos;
using namespace std::chrono_literals;

namespace {

constexpr auto kRestoreWait = 50ms, kShiftClickReturn = 20ms, kSpanGap = 50ms, kDeleteSettle = 10ms,
               kCutSettle = 40ms;

void log(app::LogLevel level, const std::string& target, const std::string& text) {
  app::session_log_line(level, target, text);
}

std::string some(const std::optional<QueryHit>& h) {
  return h ? "Some(" + std::to_string(h->byte) + ")" : std::string("None");
}

bool blank(const std::string& s) {
  return s.find_first_not_of(" \t\r\n\v\f") == std::string::npos;
}

// Queries are typed text: the log lines name their length, never the text.
std::string len(const std::string& s) { return std::to_string(core::utf8_char_count(s)); }

// Selects from the caret to the document's end (or start) and copies it; the
// text copied (polled as the query kind needs), or none when the keys failed.
struct DocProbe {
  bool sent = false;
  std::optional<std::string> text;
};
DocProbe probe_document(bool to_end, bool accept_empty) {
  DocProbe out;
  pasteboard_clear_text();
  {
    mac::SyntheticInputScope raised;
    auto st = madness_chord_keys({kVkShiftLeft, kVkControlLeft}, to_end ? kVkEnd : kVkHome, 1);
    if (st.ok()) st = madness_control_chord(kVkC);
    if (!st.ok()) return out;
  }
  out.sent = true;
  out.text = pasteboard_poll_text(accept_empty);
  return out;
}

void send_keys(const std::vector<uint16_t>& keys, const std::string& fail_prefix) {
  if (auto st = madness_send_taps(keys); !st.ok())
    log(app::LogLevel::Error, "madness", fail_prefix + st.error());
}

// Forward steps 1 to 5: the lowered document after the caret and the hit.
struct ForwardSearch {
  std::string lowered;
  std::optional<QueryHit> hit;
};
std::optional<ForwardSearch> search_forward(const std::string& query, uint32_t count, PasteboardSession& session,
                                            const char* fail_line) {
  auto probe = probe_document(true, false);
  if (!probe.sent) {
    log(app::LogLevel::Error, "madness", fail_line);
    session.restore();
    return std::nullopt;
  }
  ForwardSearch s;
  s.lowered = query_lower(query_normalize_line_ends(probe.text.value_or("")));
  s.hit = query_find_forward(s.lowered, query_lower(query), count);
  return s;
}

}  // namespace

void madness_query_forward(const std::string& query, uint32_t count) {
  madness_rewind_record();
  PasteboardSession session;
  auto s = search_forward(query, count, session, "query probe failed");
  if (!s) return;
  log(app::LogLevel::Info, "madness/search",
      "query_len=" + len(query) + " count=" + std::to_string(count) + " verb=false doc_chars=" +
          std::to_string(core::utf8_char_count(s->lowered)) + " match_byte=" + some(s->hit) +
          " char_offset=" + std::to_string(s->hit ? s->hit->chars : 0));
  std::vector<uint16_t> keys{kVkLeft};
  if (s->hit) keys.insert(keys.end(), s->hit->chars, kVkRight);
  send_keys(keys, "query finish failed: ");
  core::clock().sleep_for(kRestoreWait);
  session.restore();
}

void madness_query_back(const std::string& query, uint32_t count) {
  madness_rewind_record();
  PasteboardSession session;
  auto probe = probe_document(false, true);
  if (!probe.sent) {
    log(app::LogLevel::Error, "madness", "query-back probe failed");
    session.restore();
    return;
  }
  if (!probe.text) {
    // Nothing could be read: collapse to the caret, without a log line.
    (void)madness_send_taps({kVkRight});
    session.restore();
    return;
  }
  const std::string prefix = query_lower(query_normalize_line_ends(*probe.text));
  auto hit = query_find_backward(prefix, query_lower(query), count);
  const size_t d = core::utf8_char_count(prefix);
  const size_t p = hit ? d - std::min(d, hit->chars) : 0;
  log(app::LogLevel::Info, "madness/search",
      "query-back_len=" + len(query) + " count=" + std::to_string(count) + " prefix_chars=" + std::to_string(d) +
          " match_byte=" + some(hit) + " char_offset=" + std::to_string(p));
  std::vector<uint16_t> keys;
  if (!prefix.empty()) keys.push_back(kVkRight);
  if (hit) keys.insert(keys.end(), p, kVkLeft);
  if (!keys.empty()) send_keys(keys, "query-back finish failed: ");
  core::clock().sleep_for(kRestoreWait);
  session.restore();
}

void madness_query_decomposed(const std::string& query, uint32_t count) {
  madness_rewind_record();
  PasteboardSession session;
  auto s = search_forward(query, count, session, "java-decomp probe failed");
  if (!s) return;
  std::vector<uint16_t> keys{kVkLeft};
  if (s->hit) {
    const LineColumn lc = query_line_column(s->lowered, s->hit->byte);
    log(app::LogLevel::Info, "madness/search",
        "java-decomp: query_len=" + len(query) + " count=" + std::to_string(count) +
            " line_delta=" + std::to_string(lc.line_delta) + " col=" + std::to_string(lc.col));
    if (lc.line_delta > 0) {
      keys.insert(keys.end(), lc.line_delta, kVkDown);
      keys.push_back(kVkHome);
    }
    keys.insert(keys.end(), lc.col, kVkRight);
  }
  send_keys(keys, "java-decomp finish failed: ");
  core::clock().sleep_for(kRestoreWait);
  session.restore();
}

void madness_word_click(int32_t x, int32_t y) {
  madness_rewind_record();
  {
    mac::SyntheticInputScope raised;
    (void)madness_click_and_return(x, y, true);
  }
  madness_landing_store(x, y, 0);
}

namespace {

// Steps 4 and 5 of a verb on a selection made by clicks: the probed text
// decides; `what` starts the log lines.
void verb_on_clicked_selection(MadnessVerb verb, PasteboardSession& session, const std::string& what,
                               bool copy_keeps) {
  auto probe = madness_copy_probe_retry();
  const bool text = probe.has_text() && !blank(probe.text);
  if (!text) {
    session.restore();
    log(app::LogLevel::Warn, "madness",
        what + " " + std::to_string(static_cast<int>(verb)) + " bailed: selection probe empty/unreadable " +
            madness_diag_suffix());
    if (verb == MadnessVerb::Cut) windows::action_feedback(windows::ActionFeedbackKind::CutFailed);
    if (verb == MadnessVerb::Copy) windows::action_feedback(windows::ActionFeedbackKind::CopyFailed);
    madness_failure_cue();
    return;
  }
  switch (verb) {
    case MadnessVerb::Remove:
    case MadnessVerb::Change: {
      mac::SyntheticInputScope raised;
      (void)madness_send_taps({kVkDelete});
      core::clock().sleep_for(kDeleteSettle);
      raised.release();
      session.restore();
      return;
    }
    case MadnessVerb::Highlight:
      session.restore();
      return;
    case MadnessVerb::Copy:
      if (!copy_keeps) return;
      madness_collapse_right();
      session.keep();
      log(app::LogLevel::Info, "madness", what + " copy ok len=" + len(probe.text));
      madness_pop_copied();
      return;
    case MadnessVerb::Cut: {
      mac::SyntheticInputScope raised;
      auto st = madness_control_chord(kVkX);
      core::clock().sleep_for(kCutSettle);
      raised.release();
      if (st.ok()) {
        session.keep();
        log(app::LogLevel::Info, "madness", what + " cut ok");
        madness_pop_cut();
      } else {
        session.restore();
        windows::action_feedback(windows::ActionFeedbackKind::CutFailed);
        madness_failure_cue();
      }
      return;
    }
    default:
      // The selection stays; the pasteboard keeps the probed text.
      session.keep();
      return;
  }
}

}  // namespace

void madness_word_verb(int32_t x, int32_t y, int32_t h, MadnessVerb verb) {
  PasteboardSession session;
  log(app::LogLevel::Info, "madness/search",
      "verb-query range: shift+click word-start (" + std::to_string(x) + "," + std::to_string(y) +
          ") verb=" + std::to_string(static_cast<int>(verb)));
  {
    mac::SyntheticInputScope raised;
    const auto back = mac::cursor_location_points();
    madness_shift_click(x + 2, y + h / 2);
    core::clock().sleep_for(kShiftClickReturn);
    mac::mouse_move_to(back.first, back.second);
  }
  verb_on_clicked_selection(verb, session, "verb-query", true);
}

void madness_between_verb(const ScopeWord& a, const ScopeWord& b, std::optional<MadnessVerb> verb,
                          const std::vector<ScopeWord>& words) {
  // No verb, or copy: the span's text goes to the pasteboard by the span
  // copy (the application's own copy, else the recognised words).
  if (!verb || *verb == MadnessVerb::Copy) {
    const auto& copy = madness_parts().copy_span;
    std::optional<std::string> text;
    if (copy) text = copy(a, b, words);
    if (!text) madness_failure_cue();
    return;
  }
  PasteboardSession session;
  {
    mac::SyntheticInputScope raised;
    const auto back = mac::cursor_location_points();
    auto [ax, ay] = mac::pixels_to_points(a.x + 2, a.y + a.h / 2);
    (void)mac::mouse_click_at_point(0, ax, ay);
    core::clock().sleep_for(kSpanGap);
    madness_shift_click(b.x + b.w - 2, b.y + b.h / 2);
    core::clock().sleep_for(kShiftClickReturn);
    mac::mouse_move_to(back.first, back.second);
  }
  verb_on_clicked_selection(*verb, session, "between", true);
}

}  // namespace quillon::madness
