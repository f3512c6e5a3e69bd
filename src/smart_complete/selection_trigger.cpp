#include "smart_complete/selection_trigger.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <set>

#include <fmt/format.h>

#include "app/logger.h"
#include "core/utf8.h"
#include "didivovuv_hotswaps/hotswap_match.h"
#include "didivovuv_hotswaps/hotswap_store.h"
#include "expansion/expansion_check.h"
#include "keyboard/key_buffer.h"
#include "platform/macos/ax/window_list.h"
#include "platform/macos/workspace/frontmost_app.h"
#include "settings/store/settings_store.h"
#include "smart_complete/match_event.h"
#include "smart_complete/match_sources.h"
#include "smart_complete/popup_placement.h"
#include "smart_complete/popup_state.h"
#include "smart_complete/text_forms.h"

namespace quillon::smart_complete {

namespace {

namespace mac = platform::macos;
namespace hs = didivovuv_hotswaps;

constexpr char kTarget[] = "didivovuv";
constexpr char kFinder[] = "com.apple.finder";

void debug(const std::string& text) {
  if (app::log_enabled(app::LogLevel::Debug)) app::session_log_line(app::LogLevel::Debug, kTarget, text);
}

struct LastEnd {
  std::mutex mu;
  std::optional<core::SteadyTime> at;
};
LastEnd& last_end() {
  static auto* l = new LastEnd;
  return *l;
}

bool has_text_role(const std::optional<std::string>& role) {
  return role && (*role == "AXTextField" || *role == "AXTextArea" || *role == "AXComboBox");
}

// Why the acquisition must not run, or none.
std::optional<std::string> skip_reason(const TriggerSources& src, uint64_t press_serial) {
  if (press_serial == 0) return std::nullopt;
  int32_t front = src.frontmost_pid();
  if (front <= 0) return std::nullopt;
  auto [press_pid, serial] = src.last_press_owner();
  if (serial == press_serial && press_pid > 0 && press_pid != front)
    return "press landed on pid " + std::to_string(press_pid) + " but pid " + std::to_string(front) +
           " is frontmost (capture overlay?)";
  if (src.frontmost_bundle_id() == kFinder) {
    auto role = src.focused_role(front);
    if (!has_text_role(role)) return "Finder without a focused text field (role=" + role.value_or("-") + ")";
  }
  return std::nullopt;
}

bool is_blank(std::string_view s) { return trim_text(s).empty(); }

// Adds `extra` in order, skipping ids already present, up to `max` entries.
void append_new(std::vector<SnippetMatch>& list, std::vector<SnippetMatch> extra, size_t max) {
  std::set<std::string> ids;
  for (const auto& m : list) ids.insert(m.id);
  for (auto& m : extra) {
    if (list.size() >= max) break;
    if (ids.insert(m.id).second) list.push_back(std::move(m));
  }
}

}  // namespace

std::atomic<bool>& trigger_running() {
  static std::atomic<bool> running{false};
  return running;
}

std::optional<core::SteadyTime> trigger_last_end() {
  std::lock_guard g(last_end().mu);
  return last_end().at;
}

void smartcomplete_trigger_finished() {
  {
    std::lock_guard g(last_end().mu);
    last_end().at = core::clock().now();
  }
  trigger_running().store(false);
}

std::string smart_word_stem(std::string_view word) {
  if (word.size() > 3 && word.back() == 's' && core::utf8_char_count(word.substr(0, word.size() - 1)) > 2)
    return std::string(word.substr(0, word.size() - 1));
  return std::string(word);
}

std::vector<SnippetMatch> shared_word_candidates(std::string_view text, const std::vector<SnippetRecord>& snippets,
                                                 const std::vector<GeniusRecord>& genius,
                                                 const SharedWordOptions& o) {
  std::vector<std::string> query;
  {
    std::set<std::string> seen;
    for (const auto& w : smart_word_set(text, o.min_word_len)) {
      auto stem = smart_word_stem(w);
      if (seen.insert(stem).second) query.push_back(std::move(stem));
    }
  }
  const size_t n = query.size();
  const size_t t = std::min<size_t>(std::max<size_t>(n, 2), std::max<uint32_t>(o.min_shared, 1));
  if (t > n || o.max == 0) return {};

  struct Doc {
    const SnippetRecord* snippet = nullptr;
    const GeniusRecord* genius = nullptr;
    std::set<std::string> words;
  };
  std::vector<Doc> docs;
  for (const auto& s : snippets)
    if (!s.disabled && !is_blank(s.content)) docs.push_back({&s, nullptr, smart_word_set(s.content, o.min_word_len)});
  for (const auto& g : genius)
    if (!g.disabled && !is_blank(g.template_text))
      docs.push_back({nullptr, &g, smart_word_set(g.template_text, o.min_word_len)});
  if (docs.empty()) return {};
  const double total = static_cast<double>(docs.size());

  std::map<std::string, uint32_t, std::less<>> df;
  for (const auto& d : docs)
    for (const auto& w : d.words) ++df[smart_word_stem(w)];

  auto shorter_in = [](const std::set<std::string>& set, const std::string& w, size_t cut) {
    if (w.size() < cut) return false;
    std::string base = w.substr(0, w.size() - cut);
    return core::utf8_char_count(base) >= 3 && set.count(base) > 0;
  };

  struct Scored {
    SnippetMatch m;
    double score;
    uint32_t shared;
  };
  std::vector<Scored> kept;
  for (const auto& d : docs) {
    uint32_t shared = 0;
    double score = 0;
    for (const auto& w : query) {
      bool hit = d.words.count(w) || d.words.count(w + "s") || d.words.count(w + "es") ||
                 (w.ends_with("es") && shorter_in(d.words, w, 2)) || (w.ends_with("s") && shorter_in(d.words, w, 1));
      if (!hit) continue;
      ++shared;
      auto it = df.find(w);
      double freq = it == df.end() ? 1.0 : it->second;
      score += std::max(std::log(total / freq), 0.0) + 0.01;
    }
    if (shared < t) continue;
    SnippetMatch m;
    if (d.snippet) {
      const auto& s = *d.snippet;
      m.id = s.id;
      m.name = s.name;
      m.abbreviation = s.abbreviation;
      m.title = s.title;
      m.content = s.content;
      m.type = "text";
      m.tags = s.tags;
      m.folder_id = s.folder_id;
      m.line_count = rich_text_line_count(s.content);
      m.use_count = s.use_count;
    } else {
      const auto& g = *d.genius;
      m.id = g.id;
      m.name = g.title ? *g.title : g.abbreviation;
      m.abbreviation = g.abbreviation;
      m.title = g.title;
      m.template_text = g.template_text;
      m.type = "genius";
      m.tags = g.tags;
      m.folder_id = g.folder_id;
      m.line_count = rich_text_line_count(g.template_text);
      m.use_count = g.use_count;
    }
    m.smart_shared_words = shared;
    m.matched_by_smart = true;
    kept.push_back({std::move(m), score, shared});
  }
  std::stable_sort(kept.begin(), kept.end(), [](const Scored& a, const Scored& b) {
    if (a.score != b.score) return a.score > b.score;
    if (a.shared != b.shared) return a.shared > b.shared;
    return a.m.use_count > b.m.use_count;
  });
  std::vector<SnippetMatch> out;
  for (size_t i = 0; i < kept.size() && i < o.max; ++i) out.push_back(std::move(kept[i].m));
  return out;
}

namespace {

// Gives the entry its id ("hotswap:<scope>:<n>") and advances the counter.
void smartcomplete_push_hotswap_entry(std::vector<SnippetMatch>& out, SnippetMatch entry, bool line, size_t& counter) {
  entry.id = std::string("hotswap:") + (line ? "line" : "trigger") + ":" + std::to_string(counter++);
  out.push_back(std::move(entry));
}

}  // namespace

std::vector<SnippetMatch> hotswap_candidates(const hs::HotswapData& data, std::string_view text) {
  std::vector<SnippetMatch> out;
  size_t counter = 0;
  for (auto& e : hs::hotswap_entries(data, text)) {
    SnippetMatch m;
    m.name = std::move(e.name);
    m.abbreviation = std::move(e.trigger);
    m.type = "hotswap";
    m.content = std::move(e.content);
    m.line_count = e.line_count;
    smartcomplete_push_hotswap_entry(out, std::move(m), e.line, counter);
  }
  return out;
}

TriggerOutcome smartcomplete_trigger_run(const TriggerSources& src, std::atomic<bool>* popup_visible,
                                         const TriggerArgs& a) {
  TriggerOutcome outcome;
  debug(fmt::format("trigger started (dbl={}, force_clipboard={})", a.double_press, a.force_clipboard));
  if (src.policy_blocks_all()) {
    debug("window policy block_all — skipping acquisition");
    return outcome;
  }
  keyboard::key_buffer_clear();
  auto settings = settings::settings_snapshot();
  if (!settings.ok()) return outcome;
  const auto& s = **settings;
  core::clock().sleep_for(kTriggerSettle);

  if (auto reason = skip_reason(src, a.press_serial)) {
    app::session_log_line(app::LogLevel::Info, kTarget, "skipping acquisition: " + *reason);
    return outcome;
  }
  auto acquired = src.acquire();
  if (!acquired.ok()) {
    app::session_log_line(app::LogLevel::Error, kTarget, "clipboard acquisition failed: " + acquired.error());
    return outcome;
  }
  const std::string& text = acquired->text;
  if (is_blank(text)) {
    debug("empty selection (clipboard), aborting");
    return outcome;
  }
  debug("acquired via " + acquired->method);

  const size_t max = s.maxSuggestions;
  std::vector<SnippetMatch> list;
  if (s.didivovuvContentSearchEnabled) {
    auto snippets = src.snippets();
    auto genius = src.genius();
    list = smart_match_candidates(text, text, true, src.corpus(), max);
    if (s.didivovuvSmartEnabled) {
      auto smart = shared_word_candidates(text, snippets, genius,
                                          {s.didivovuvSmartMinWordLen, s.didivovuvSmartMinSharedWords, max});
      if (!smart.empty()) {
        debug("smart matching found " + std::to_string(smart.size()) + " candidate(s)");
        append_new(list, std::move(smart), max);
      }
    }
  }
  const bool multiline = text.find('\n') != std::string::npos;
  if (multiline) debug("selection spans multiple lines — expansion will use selection scope");
  if (s.didivovuvHotswapsEnabled) {
    auto swaps = hotswap_candidates(*src.hotswaps(), text);
    if (!swaps.empty()) {
      debug("prepending " + std::to_string(swaps.size()) + " hotswap match(es)");
      swaps.insert(swaps.end(), std::make_move_iterator(list.begin()), std::make_move_iterator(list.end()));
      list = std::move(swaps);
    }
  }
  if (s.didivovuvMaxLinesEnabled) {
    const uint32_t limit = std::max<uint32_t>(1, s.didivovuvMaxSuggestionLines);
    size_t before = list.size();
    std::erase_if(list, [&](const SnippetMatch& m) { return m.line_count > limit; });
    if (list.size() != before)
      debug(fmt::format("max-lines filter (<= {}) dropped {} match(es)", limit, before - list.size()));
  }
  debug("found " + std::to_string(list.size()) + " matches");
  auto hide = [&] {
    if (popup_visible) popup_visible->store(false);
    src.hide();
  };
  if (list.empty()) {
    hide();
    return outcome;
  }
  std::string side = "right";
  uint8_t flipped = src.place(a.x, a.y, list.size(), side);
  if (flipped == 2) {
    hide();
    return outcome;
  }
  MatchEvent ev;
  ev.matches = list;
  ev.input = text;
  ev.caret_x = a.x;
  ev.caret_y = a.y;
  ev.multiline_emoji_threshold = s.multilineEmojiThreshold;
  ev.is_didivovuv = true;
  ev.preview_side = side;
  ev.flipped = flipped == 1;
  src.emit(ev);
  // The pasteboard path reports no line range.
  smart_complete_context_store(PopupContext{true, multiline, std::nullopt});
  outcome.shown = true;
  outcome.matches = std::move(list);
  return outcome;
}

TriggerSources default_trigger_sources(std::atomic<bool>* popup_visible) {
  TriggerSources s;
  s.policy_blocks_all = [] { return expansion::window_policy_for_frontmost().mode == expansion::PolicyMode::BlockAll; };
  s.frontmost_pid = [] { return mac::frontmost_app_snapshot().pid; };
  s.frontmost_bundle_id = [] { return mac::frontmost_app_snapshot().bundle_id; };
  s.focused_role = [](int32_t pid) { return mac::focused_element_role(pid); };
  s.last_press_owner = [] { return mac::click_owner(); };
  s.acquire = [] { return mac::textacq_get_selected_text(false); };
  s.snippets = [] { return snippet_match_records(); };
  s.genius = [] { return genius_match_records(); };
  s.corpus = [] {
    MatchCorpus c;
    if (auto p = snippets_prepared(); p.ok()) c.snippets = *p;
    if (auto p = genius_prepared(); p.ok()) c.genius = *p;
    return c;
  };
  s.hotswaps = [] { return hs::hotswaps_cached(); };
  s.place = [popup_visible](int32_t x, int32_t y, size_t count, std::string& side) {
    PopupAnchor anchor;
    anchor.x = x;
    anchor.y = y;
    auto p = smartcomplete_popup_place(anchor, count, popup_visible);
    side = p.preview_side;
    return p.flipped;
  };
  s.emit = [](const MatchEvent& ev) { match_event_emit(ev); };
  s.hide = smart_complete_hide;
  return s;
}

void smartcomplete_trigger(std::atomic<bool>* popup_visible, const TriggerArgs& args) {
  (void)smartcomplete_trigger_run(default_trigger_sources(popup_visible), popup_visible, args);
}

void smartcomplete_job(std::atomic<bool>* popup_visible, TriggerArgs args) {
  smartcomplete_trigger(popup_visible, args);
  smartcomplete_trigger_finished();
}

}  // namespace quillon::smart_complete
