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
#include "genius/genius_store.h"
#include "snippets/snippet_store.h"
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

std::shared_ptr<const SharedWordIndex> shared_word_index(const std::vector<SnippetRecord>& snippets,
                                                         const std::vector<GeniusRecord>& genius, uint32_t min_word_len) {
  auto index = std::make_shared<SharedWordIndex>();
  index->min_word_len = min_word_len;
  auto add = [&](SnippetMatch m, std::string_view text) {
    const auto id = static_cast<uint32_t>(index->docs.size());
    for (const auto& w : smart_word_set(text, min_word_len)) {
      index->postings[w].push_back(id);
      ++index->df[smart_word_stem(w)];
    }
    index->docs.push_back(std::move(m));
  };
  for (const auto& s : snippets) {
    if (s.disabled || is_blank(s.content)) continue;
    SnippetMatch m{};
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
    m.matched_by_smart = true;
    add(std::move(m), s.content);
  }
  for (const auto& g : genius) {
    if (g.disabled || is_blank(g.template_text)) continue;
    SnippetMatch m{};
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
    m.matched_by_smart = true;
    add(std::move(m), g.template_text);
  }
  return index;
}

std::vector<SnippetMatch> shared_word_candidates(std::string_view text, const SharedWordIndex& index,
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
  if (t > n || o.max == 0 || index.docs.empty()) return {};
  const double total = static_cast<double>(index.docs.size());

  std::vector<uint32_t> shared(index.docs.size(), 0);
  std::vector<double> score(index.docs.size(), 0.0);
  std::vector<uint32_t> seen_for(index.docs.size(), 0);  // the query word (1-based) that last counted the doc
  uint32_t word_no = 0;
  for (const auto& w : query) {
    ++word_no;
    // The document holds w, w+"s", w+"es", or (at least 3 characters left)
    // w without a final "es" or "s".
    std::vector<std::string> forms = {w, w + "s", w + "es"};
    auto shorter = [&](size_t cut) {
      std::string base = w.substr(0, w.size() - cut);
      if (core::utf8_char_count(base) >= 3) forms.push_back(std::move(base));
    };
    if (w.ends_with("es")) shorter(2);
    if (w.ends_with("s")) shorter(1);
    auto d = index.df.find(w);
    const double weight = std::max(std::log(total / (d == index.df.end() ? 1.0 : d->second)), 0.0) + 0.01;
    for (const auto& f : forms) {
      auto it = index.postings.find(f);
      if (it == index.postings.end()) continue;
      for (uint32_t doc : it->second) {
        if (seen_for[doc] == word_no) continue;
        seen_for[doc] = word_no;
        ++shared[doc];
        score[doc] += weight;
      }
    }
  }
  std::vector<uint32_t> kept;
  for (uint32_t i = 0; i < index.docs.size(); ++i)
    if (shared[i] >= t) kept.push_back(i);
  std::stable_sort(kept.begin(), kept.end(), [&](uint32_t a, uint32_t b) {
    if (score[a] != score[b]) return score[a] > score[b];
    if (shared[a] != shared[b]) return shared[a] > shared[b];
    return index.docs[a].use_count > index.docs[b].use_count;
  });
  std::vector<SnippetMatch> out;
  for (size_t i = 0; i < kept.size() && i < o.max; ++i) {
    SnippetMatch m = index.docs[kept[i]];
    m.smart_shared_words = shared[kept[i]];
    out.push_back(std::move(m));
  }
  return out;
}

std::vector<SnippetMatch> shared_word_candidates(std::string_view text, const std::vector<SnippetRecord>& snippets,
                                                 const std::vector<GeniusRecord>& genius,
                                                 const SharedWordOptions& o) {
  return shared_word_candidates(text, *shared_word_index(snippets, genius, o.min_word_len), o);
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
    SnippetMatch m{};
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
    list = smart_match_candidates(text, text, true, src.corpus(), max);
    if (s.didivovuvSmartEnabled) {
      auto index = src.shared_words(s.didivovuvSmartMinWordLen);
      auto smart = shared_word_candidates(text, *index, {s.didivovuvSmartMinWordLen, s.didivovuvSmartMinSharedWords, max});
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

namespace {

// One index per published snippet and genius list and word length.
std::shared_ptr<const SharedWordIndex> shared_word_index_cached(uint32_t min_len) {
  struct Cache {
    std::mutex mu;
    std::weak_ptr<const void> snippets, genius;
    std::shared_ptr<const SharedWordIndex> index;
  };
  static auto* cache = new Cache;
  auto snippets = snippets::snippets_shared();
  auto genius = genius::genius_shared();
  std::lock_guard g(cache->mu);
  if (!cache->index || cache->index->min_word_len != min_len || cache->snippets.lock() != snippets ||
      cache->genius.lock() != genius) {
    cache->index = shared_word_index(snippet_match_records(), genius_match_records(), min_len);
    cache->snippets = snippets;
    cache->genius = genius;
  }
  return cache->index;
}

}  // namespace

TriggerSources default_trigger_sources(std::atomic<bool>* popup_visible) {
  TriggerSources s;
  s.policy_blocks_all = [] { return expansion::window_policy_for_frontmost().mode == expansion::PolicyMode::BlockAll; };
  s.frontmost_pid = [] { return mac::frontmost_app_snapshot().pid; };
  s.frontmost_bundle_id = [] { return mac::frontmost_app_snapshot().bundle_id; };
  s.focused_role = [](int32_t pid) { return mac::focused_element_role(pid); };
  s.last_press_owner = [] { return mac::click_owner(); };
  s.acquire = [] { return mac::textacq_get_selected_text(false); };
  s.shared_words = [](uint32_t min_len) { return shared_word_index_cached(min_len); };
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
