// Key dispatch: the sub-mode letters, query typing and matching, labelled
// queries, Backspace, Return and the Space-held label picks.
#include <algorithm>
#include <cctype>
#include <thread>

#include "app/logger.h"
#include "core/text_fold.h"
#include "core/utf8.h"
#include "highlight/highlight.h"
#include "windows/hint_labels.h"

namespace quillon::highlight {

namespace {

using Key = platform::macos::Key;

bool modifier_key(Key k) {
  switch (k.code) {
    case Key::Alt: case Key::AltGr: case Key::CapsLock: case Key::ControlLeft: case Key::ControlRight:
    case Key::MetaLeft: case Key::MetaRight: case Key::ShiftLeft: case Key::ShiftRight:
      return true;
    default:
      return false;
  }
}

bool text_kind(HighlightState::Kind k) {
  using K = HighlightState::Kind;
  return k == K::Query || k == K::Click || k == K::Range;
}

size_t alnum_count(const std::string& s) {
  size_t n = 0;
  for (char32_t c : core::utf8_to_u32(s))
    if (c >= 128 || std::isalnum(static_cast<int>(c))) ++n;
  return n;
}

bool starts_with(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

// Removes the last character (a whole UTF-8 sequence).
void pop_last_char(std::string& s) {
  if (!s.empty()) s.erase(core::utf8_char_start(s, s.size() - 1));
}

}  // namespace

std::vector<ScopeWord> Highlight::matches(const std::string& text) const {
  if (text.empty()) return {};
  const auto scope = ports_.scope();
  if (!scope) return {};
  return madness::madness_match_folded(*scope, text);
}

std::vector<ScopeWord> Highlight::range_matches(const HighlightState& s) const {
  auto out = matches(s.text);
  if (s.anchor) std::erase_if(out, [&](const ScopeWord& w) { return same_word(w, *s.anchor); });
  return out;
}

std::vector<std::string> Highlight::match_labels(size_t n) {
  if (n < 2) return {};
  return windows::hint_labels_assign(std::min<size_t>(n, 26), windows::kWordLabelAlphabet);
}

void Highlight::emit_highlights(const std::vector<ScopeWord>& rects, const std::vector<std::string>& labels,
                                const std::vector<size_t>& anchors, const std::vector<size_t>& drillable,
                                bool image_mode) {
  // Built in place, not from initializer lists (which copy every nested
  // value): a query's redraw sends hundreds of rectangles per keystroke.
  nlohmann::ordered_json::array_t r;
  r.reserve(rects.size());
  for (const auto& w : rects) {
    nlohmann::ordered_json::object_t o;
    o.emplace("x", w.x);
    o.emplace("y", w.y);
    o.emplace("w", w.w);
    o.emplace("h", w.h);
    r.emplace_back(std::move(o));
  }
  nlohmann::ordered_json::object_t payload;
  payload.emplace("rects", std::move(r));
  payload.emplace("selected", nullptr);
  payload.emplace("labels", labels);
  payload.emplace("anchorIndices", anchors);
  payload.emplace("drillable", drillable);
  payload.emplace("imageMode", image_mode);
  ports_.emit_highlights(nlohmann::ordered_json(std::move(payload)));
}

void Highlight::emit_state() {
  const HighlightState s = state();
  size_t image_count = 0;
  {
    std::lock_guard g(images_mu_);
    image_count = images_.size();
  }
  ports_.emit_state(
      {{"active", active()}, {"buffer", buffer_text(s, click_kind(), image_count)}, {"gen", gen_.load()}});
}

void Highlight::redraw() {
  const HighlightState s = state();
  switch (s.kind) {
    case Kind::Idle:
      emit_clear();
      return;
    case Kind::Images:
      image_redraw();
      return;
    case Kind::Query:
    case Kind::Click: {
      auto m = matches(s.text);
      emit_highlights(m, match_labels(m.size()), {}, {}, false);
      return;
    }
    case Kind::Range: {
      auto m = range_matches(s);
      std::vector<ScopeWord> rects{*s.anchor};
      rects.insert(rects.end(), m.begin(), m.end());
      std::vector<std::string> labels{""};
      for (auto& l : match_labels(m.size())) labels.push_back(l);
      if (labels.size() == 1) labels.clear();
      emit_highlights(rects, labels, {0}, {}, false);
      return;
    }
  }
}

bool Highlight::autopick(const HighlightSettings& s) {
  if (s.labeled_query || !s.autopick) return false;
  const HighlightState st = state();
  if (!text_kind(st.kind)) return false;
  const size_t n = st.kind == Kind::Range ? range_matches(st).size() : matches(st.text).size();
  if (n != 1) return false;
  ports_.space_tap_clear();
  accept(false);
  return true;
}

bool Highlight::space_tap_accept() {
  if (!active() || ports_.settings().labeled_query) return false;
  const HighlightState st = state();
  if (!text_kind(st.kind)) return false;
  const size_t n = st.kind == Kind::Range ? range_matches(st).size() : matches(st.text).size();
  if (n != 1) return false;
  accept(false);
  return true;
}

void Highlight::accept(bool stay) {
  const HighlightSettings settings = ports_.settings();
  HighlightState s = state();
  if (settings.labeled_query && text_kind(s.kind)) {
    for (const auto& e : labelled())
      if (starts_with(e.label, s.text)) return label_pick(e);
    return;
  }
  switch (s.kind) {
    case Kind::Query: {
      auto m = matches(s.text);
      if (m.empty()) return;
      set_state({Kind::Range, "", m.front()});
      ports_.cue("t");
      redraw();
      emit_state();
      return;
    }
    case Kind::Click: {
      auto m = matches(s.text);
      if (m.empty()) return;
      set_state({});
      click_pick(m.front(), stay);
      return;
    }
    case Kind::Range: {
      const ScopeWord anchor = *s.anchor;
      if (s.text.empty()) {
        set_state({});
        capture_text(anchor, anchor, stay);
        return;
      }
      auto m = range_matches(s);
      if (m.empty()) return;
      set_state({});
      capture_text(anchor, m.front(), stay);
      return;
    }
    case Kind::Images: {
      const auto list = images();
      if (list.empty()) return;
      set_state({});
      image_pick(list.front(), stay);
      return;
    }
    case Kind::Idle:
      return;
  }
}

void Highlight::space_pick(char32_t letter) {
  const HighlightState s = state();
  if (!text_kind(s.kind) || s.text.empty() || letter >= 128) return;
  const auto m = s.kind == Kind::Range ? range_matches(s) : matches(s.text);
  const auto labels = match_labels(m.size());
  const std::string l(1, static_cast<char>(letter));
  for (size_t i = 0; i < labels.size(); ++i) {
    if (labels[i] != l) continue;
    if (s.kind == Kind::Query) {
      set_state({Kind::Range, "", m[i]});
      ports_.cue("t");
      redraw();
      emit_state();
    } else if (s.kind == Kind::Click) {
      set_state({});
      click_pick(m[i], true);
    } else {
      set_state({});
      capture_text(*s.anchor, m[i], true);
    }
    return;
  }
}

void Highlight::run_now_or_thread(bool replayed, std::function<void()> fn) {
  if (replayed) return fn();
  auto st = ports_.spawn("highlight-switch", fn);
  if (!st) ports_.log(app::LogLevel::Warn, "highlight", "mode switch not started: " + st.error());
}

void Highlight::leave_with_invoker(bool replayed) {
  run_now_or_thread(replayed, [this] { exit_with_invoker(); });
}

void Highlight::exit_with_invoker() {
  const Invoker inv = invoker();
  if (inv == Invoker::Madness) ports_.mode_exit("madness");
  if (inv == Invoker::PowerUser) ports_.mode_exit("power_user");
  exit();
}

void Highlight::mode_letter(char32_t ch, bool replayed) {
  const HighlightSettings s = ports_.settings();
  if (ch == 'h') return run_now_or_thread(replayed, [this] { exit(); });
  if (ch == 'i') return leave_with_invoker(replayed);
  if (ch == 'm' && s.madness_enabled)
    return run_now_or_thread(replayed, [this] {
      const Invoker inv = invoker();
      if (inv == Invoker::PowerUser) ports_.mode_exit("power_user");
      exit();
      if (inv != Invoker::Madness) ports_.mode_enter("madness", "");
    });
  if (ch == 'p' && s.power_user_enabled)
    return run_now_or_thread(replayed, [this] {
      const Invoker inv = invoker();
      if (inv == Invoker::Madness) ports_.mode_exit("madness");
      exit();
      if (inv != Invoker::PowerUser) ports_.mode_enter("power_user", "highlight");
    });
}

void Highlight::backspace(const HighlightSettings& settings) {
  HighlightState s = state();
  if (s.kind == Kind::Images) return image_backspace();
  if (settings.labeled_query && text_kind(s.kind)) {
    if (!s.text.empty()) {
      s.text.pop_back();  // labels are ASCII letters
      set_state(s);
      label_filter();
    } else if (s.kind == Kind::Range) {
      set_state({Kind::Query, "", std::nullopt});
      label_scope();
      label_filter();
    } else {
      set_state({});
      {
        std::lock_guard g(labelled_mu_);
        labelled_.reset();
      }
      emit_clear();
    }
    emit_state();
    return;
  }
  if (text_kind(s.kind)) {
    if (!s.text.empty())
      pop_last_char(s.text);
    else if (s.kind == Kind::Range)
      s = {Kind::Query, "", std::nullopt};
    else
      s = {};
    set_state(s);
  }
  if (!autopick(settings)) {
    redraw();
    emit_state();
  }
}

void Highlight::handle_key(const HighlightKey& k, bool replayed) {
  if (modifier_key(k.key)) return;
  if (!replayed && enqueue(k)) return;
  dispatch(k, replayed);
}

void Highlight::dispatch(const HighlightKey& k, bool replayed) {
  if (!active()) return;
  if (k.key == Key::Tab && !k.ctrl && !k.alt && !k.cmd) {
    if (state().kind == Kind::Click) {
      click_kind_.store(static_cast<uint8_t>((click_kind() % 4 + 1) % 4));
      emit_state();
    }
    return;
  }
  if (k.alt || k.cmd) return;
  const HighlightSettings settings = ports_.settings();
  if (k.key == Key::Backspace) return backspace(settings);
  if (k.key == Key::Escape) return run_now_or_thread(replayed, [this] { exit(); });
  if (k.key == Key::Return || k.key == Key::KpReturn) return accept(!k.ctrl);

  if (!k.ch) return;
  char32_t ch = *k.ch;
  if (ch < 32 || (ch >= 127 && ch <= 159)) return;
  if (ch >= 'A' && ch <= 'Z') ch = ch - 'A' + 'a';

  HighlightState s = state();
  if (!k.ctrl && !k.shift) {
    if (s.kind == Kind::Idle && (ch == 'h' || ch == 'i' || ch == 'm' || ch == 'p')) return mode_letter(ch, replayed);
    if (ch == 'i' && (s.kind == Kind::Images || (settings.labeled_query && text_kind(s.kind))))
      return leave_with_invoker(replayed);
  }
  if (k.ctrl) return;
  if (s.kind == Kind::Images) return image_key(ch, k.space);
  if (settings.labeled_query && text_kind(s.kind)) return label_type(ch);

  const bool inverter = ports_.inverter_active();
  const bool as_text = inverter ? (!k.shift || s.kind == Kind::Idle) : !k.space;
  if (!as_text) return space_pick(ch);

  if (s.kind == Kind::Idle) {
    if (ch == 'c') {
      click_kind_.store(0);
      s = {Kind::Click, "", std::nullopt};
    } else if (ch == 'q') {
      s = {Kind::Query, "", std::nullopt};
    } else if (ch == 't') {
      const bool outdent = k.shift;
      busy_begin("highlight-indent", [this, outdent] { ports_.indent_line(outdent); });
      return;
    } else if (ch == 'w') {
      return start_images();
    } else {
      return;
    }
  } else {
    s.text += core::u32_to_utf8(std::u32string(1, ch));
  }
  set_state(s);
  if (settings.labeled_query && text_kind(s.kind)) {
    label_scope();
    label_filter();
    emit_state();
  } else if (!autopick(settings)) {
    redraw();
    emit_state();
  }
}

void Highlight::label_scope() {
  const HighlightState s = state();
  const auto scope = ports_.scope();
  std::lock_guard g(labelled_mu_);
  if (!scope) {
    labelled_.reset();
    return;
  }
  std::vector<ScopeWord> words;
  for (const auto& w : scope->words) {
    if (alnum_count(w.text) < 2) continue;
    if (s.kind == Kind::Range && s.anchor && same_word(w, *s.anchor)) continue;
    words.push_back(w);
  }
  const auto labels = windows::hint_labels_assign(words.size(), kLabelledAlphabet);
  if (labels.size() < words.size())
    ports_.log(app::LogLevel::Warn, "highlight",
                          "labeled set truncated: words=" + std::to_string(words.size()) +
                              " labeled=" + std::to_string(labels.size()) + " (bottom of scope dropped)");
  std::vector<LabelledWord> out;
  for (size_t i = 0; i < labels.size() && i < words.size(); ++i) out.push_back({words[i], labels[i]});
  labelled_ = std::move(out);
}

void Highlight::label_type(char32_t letter) {
  if (letter < 'a' || letter > 'z') return;
  HighlightState s = state();
  const std::string next = s.text + static_cast<char>(letter);
  std::optional<std::vector<LabelledWord>> set;
  {
    std::lock_guard g(labelled_mu_);
    set = labelled_;
  }
  if (!set) {
    s.text = next;
    set_state(s);
    emit_state();
    return;
  }
  const LabelledWord* only = nullptr;
  size_t n = 0;
  for (const auto& e : *set)
    if (starts_with(e.label, next)) {
      ++n;
      only = &e;
    }
  if (n == 0) return;
  s.text = next;
  set_state(s);
  if (n == 1) return label_pick(*only);
  label_redraw();
  emit_state();
}

void Highlight::label_filter() {
  HighlightState s = state();
  const auto set = labelled();
  auto count = [&](const std::string& prefix, const LabelledWord** only) {
    size_t n = 0;
    for (const auto& e : set)
      if (starts_with(e.label, prefix)) {
        ++n;
        *only = &e;
      }
    return n;
  };
  const LabelledWord* only = nullptr;
  if (!s.text.empty() && count(s.text, &only) == 0) {
    s.text.clear();
    set_state(s);
  }
  if (count(s.text, &only) == 1) return label_pick(*only);
  label_redraw();
}

void Highlight::label_redraw() {
  const HighlightState s = state();
  std::vector<ScopeWord> rects;
  std::vector<std::string> labels;
  std::vector<size_t> anchors;
  if (s.kind == Kind::Range && s.anchor) {
    rects.push_back(*s.anchor);
    labels.push_back("");
    anchors.push_back(0);
  }
  for (const auto& e : labelled())
    if (starts_with(e.label, s.text)) {
      rects.push_back(e.word);
      labels.push_back(e.label.substr(s.text.size()));
    }
  emit_highlights(rects, labels, anchors, {}, false);
}

void Highlight::label_pick(const LabelledWord& pick) {
  const LabelledWord e = pick;  // the set may be replaced below
  const HighlightState s = state();
  if (s.kind == Kind::Query) {
    set_state({Kind::Range, "", e.word});
    ports_.cue("t");
    label_scope();
    label_redraw();
    emit_state();
    return;
  }
  {
    std::lock_guard g(labelled_mu_);
    labelled_.reset();
  }
  set_state({});
  if (s.kind == Kind::Click)
    click_pick(e.word, true);
  else if (s.kind == Kind::Range && s.anchor)
    capture_text(*s.anchor, e.word, true);
}

}  // namespace quillon::highlight
