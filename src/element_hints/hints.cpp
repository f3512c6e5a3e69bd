#include "element_hints/hints.h"

#include <atomic>
#include <cctype>
#include <mutex>

#include <fmt/format.h>

#include "app/logger.h"
#include "element_hints/worker.h"
#include "platform/macos/panels/overlay_panels.h"
#include "platform/macos/screen/displays.h"
#include "shell/windows.h"
#include "windows/page_events.h"

namespace quillon::element_hints {

namespace {

constexpr ModeLook kModes[kModeCount] = {
    {"default", ""}, {"left", "L"}, {"right", "R"}, {"middle", "M"}, {"double", "2\u00d7"}};

using Ms = std::chrono::milliseconds;

struct Record {
  uint64_t gen = 0;
  bool logged = true;  // nothing to log before the first activation
  core::SteadyTime start{};
  std::optional<Ms> key_to_activate;
  std::optional<core::SteadyTime> key_press;
  std::string outcome, exe, cls;
  std::optional<bool> cold_window;
  bool overlay_shown = false;
  std::optional<Ms> stages[5];
  std::optional<size_t> kept;
};

struct State {
  std::atomic<bool> active{false};
  std::mutex mu;
  uint64_t gen = 0;
  uint64_t drawn_gen = 0;
  std::string alphabet;
  std::string prefix;
  std::vector<HintMeta> drawn;
  uint8_t mode = 0;
  Record record;
  // The last drawing's payload: the next drawing is written into its
  // storage, as a drawing of thousands of hints would otherwise allocate two
  // blocks for each and free them all again.
  nlohmann::ordered_json payload;
};

State& state() {
  static auto* s = new State;
  return *s;
}

void emit(const std::string& event, const nlohmann::ordered_json& payload) {
  windows::emit_to_window(kOverlayLabel, event, payload);
}

std::string ms_text(const std::optional<Ms>& v, bool offset) {
  if (!v) return "-";
  return fmt::format("{}{}ms", offset ? "+" : "", v->count());
}

Ms since(core::SteadyTime t) { return std::chrono::duration_cast<Ms>(core::clock().now() - t); }

// The pick of a full label, then the clear (state lock not held).
void pick(const HintMeta& item, uint8_t mode) {
  element_hints_worker_send(PickMessage{item.index, item.rect, mode});
  element_hints_clear();
}

using Json = nlohmann::ordered_json;

// Writes the hint into an item that hint_meta_json made, member by member
// (false, and nothing written, when the item's members are not of its types).
bool write_hint(Json& item, const HintMeta& h) {
  auto* o = item.get_ptr<Json::object_t*>();
  if (!o || o->size() != 3) return false;
  auto* m = o->data();  // the members in their order (ordered_map is a vector)
  auto* index = m[0].second.get_ptr<Json::number_unsigned_t*>();
  auto* label = m[1].second.get_ptr<Json::string_t*>();
  auto* rect = m[2].second.get_ptr<Json::array_t*>();
  if (!index || !label || !rect || rect->size() != 4) return false;
  Json::number_integer_t* r[4];
  for (size_t k = 0; k < 4; ++k)
    if (!(r[k] = (*rect)[k].get_ptr<Json::number_integer_t*>())) return false;
  *index = h.index;
  if (*label != h.label) *label = h.label;
  for (size_t k = 0; k < 4; ++k) *r[k] = h.rect[k];
  return true;
}

// The payload of "element-hints-draw", written into the last one's storage.
const Json& draw_payload(Json& payload, const std::vector<HintMeta>& hints, std::pair<int32_t, int32_t> origin,
                         uint64_t gen) {
  auto* members = payload.get_ptr<Json::object_t*>();
  if (!members || members->size() != 4 || !members->data()[0].second.is_array()) {
    // Member by member: an initializer list would copy the whole list.
    payload = Json(Json::value_t::object);
    members = payload.get_ptr<Json::object_t*>();
    members->reserve(4);
    members->emplace_back("items", Json(Json::value_t::array));
    members->emplace_back("originX", 0);
    members->emplace_back("originY", 0);
    members->emplace_back("gen", 0);
  }
  auto* m = members->data();
  auto& items = m[0].second.get_ref<Json::array_t&>();
  if (items.size() > hints.size()) items.resize(hints.size());
  items.reserve(hints.size());
  for (size_t i = 0; i < hints.size(); ++i) {
    if (i == items.size()) {
      items.push_back(hint_meta_json(hints[i]));
    } else if (!write_hint(items[i], hints[i])) {
      items[i] = hint_meta_json(hints[i]);
    }
  }
  m[1].second = origin.first;
  m[2].second = origin.second;
  m[3].second = gen;
  return payload;
}

}  // namespace

std::pair<int32_t, int32_t> desktop_origin_pixels() {
  if (auto b = platform::macos::desktop_bounds_pixels()) return {b->left, b->top};
  return {0, 0};
}

nlohmann::ordered_json hint_meta_json(const HintMeta& h) {
  // Built member by member: an initializer list copies every value again.
  nlohmann::ordered_json rect(nlohmann::ordered_json::value_t::array);
  auto& r = rect.get_ref<nlohmann::ordered_json::array_t&>();
  r.reserve(4);
  for (int32_t v : h.rect) r.emplace_back(v);
  nlohmann::ordered_json item(nlohmann::ordered_json::value_t::object);
  auto& o = item.get_ref<nlohmann::ordered_json::object_t&>();
  o.reserve(3);
  o.emplace_back("index", h.index);
  o.emplace_back("label", h.label);
  o.emplace_back("rect", std::move(rect));
  return item;
}

ModeLook mode_look(uint8_t mode) { return kModes[mode < kModeCount ? mode : 0]; }

std::string element_hints_sanitize_alphabet(std::string_view text) {
  std::string out;
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (u >= 0x80 || !std::isalpha(u)) continue;
    const char up = static_cast<char>(std::toupper(u));
    if (up == 'E' || up == 'I' || out.find(up) != std::string::npos) continue;
    out.push_back(up);
  }
  return out;
}

bool element_hints_active() { return state().active.load(); }

uint64_t element_hints_generation() {
  auto& s = state();
  std::lock_guard g(s.mu);
  return s.gen;
}

std::string element_hints_prefix() {
  auto& s = state();
  std::lock_guard g(s.mu);
  return s.prefix;
}

uint8_t element_hints_mode() {
  auto& s = state();
  std::lock_guard g(s.mu);
  return s.mode < kModeCount ? s.mode : 0;
}

std::vector<HintMeta> element_hints_drawn() {
  auto& s = state();
  std::lock_guard g(s.mu);
  return s.drawn;
}

bool element_hints_begin(const std::string& alphabet, std::optional<core::SteadyTime> key_press, uint64_t& gen) {
  auto& s = state();
  bool expected = false;
  if (!s.active.compare_exchange_strong(expected, true)) return false;
  std::lock_guard g(s.mu);
  s.alphabet = alphabet;
  s.prefix.clear();
  s.drawn.clear();
  s.mode = 0;
  gen = ++s.gen;
  s.record = Record{};
  s.record.gen = gen;
  s.record.logged = false;
  s.record.start = core::clock().now();
  s.record.key_press = key_press;
  if (key_press) s.record.key_to_activate = std::chrono::duration_cast<Ms>(s.record.start - *key_press);
  return true;
}

bool element_hints_drawn_generation(uint64_t gen) {
  auto& s = state();
  std::lock_guard g(s.mu);
  return s.drawn_gen == gen;
}

bool element_hints_draw(uint64_t gen, std::vector<HintMeta> items) {
  auto& s = state();
  std::lock_guard g(s.mu);
  if (gen != s.gen || !s.active.load()) return false;
  s.drawn = std::move(items);
  if (s.record.gen == gen) {
    s.record.kept = s.drawn.size();
    s.record.stages[static_cast<int>(Stage::Emit)] = since(s.record.start);
    s.record.outcome = s.drawn.empty() ? "empty" : "drawn";
  }
  if (s.drawn.empty()) {
    emit("element-hints-empty", nullptr);
  } else {
    emit("element-hints-draw", draw_payload(s.payload, s.drawn, desktop_origin_pixels(), gen));
  }
  s.drawn_gen = gen;
  return true;
}

void element_hints_key(char32_t c) {
  auto& s = state();
  if (!s.active.load()) return;
  if (c >= 'a' && c <= 'z') c = c - 'a' + 'A';
  std::optional<HintMeta> chosen;
  uint8_t mode = 0;
  {
    std::lock_guard g(s.mu);
    if (c >= 0x80 || s.alphabet.find(static_cast<char>(c)) == std::string::npos) return;
    s.prefix.push_back(static_cast<char>(c));
    const HintMeta* only = nullptr;
    size_t matches = 0;
    for (const auto& h : s.drawn) {
      if (h.label.compare(0, s.prefix.size(), s.prefix) != 0) continue;
      ++matches;
      only = &h;
    }
    if (matches == 0) {
      s.prefix.clear();
      emit("element-hints-flash", nullptr);
      return;
    }
    if (matches == 1 && only->label == s.prefix) {
      chosen = *only;
      mode = s.mode < kModeCount ? s.mode : 0;
    } else {
      emit("element-hints-narrow", s.prefix);
      return;
    }
  }
  pick(*chosen, mode);
}

void element_hints_erase(bool all) {
  auto& s = state();
  if (!s.active.load()) return;
  std::lock_guard g(s.mu);
  if (s.prefix.empty()) return;
  if (all) {
    s.prefix.clear();
  } else {
    s.prefix.pop_back();
  }
  emit("element-hints-narrow", s.prefix);
}

void element_hints_cycle_mode() {
  auto& s = state();
  if (!s.active.load()) return;
  std::lock_guard g(s.mu);
  s.mode = static_cast<uint8_t>(((s.mode < kModeCount ? s.mode : 0) + 1) % kModeCount);
  const ModeLook look = mode_look(s.mode);
  emit("element-hints-action", {{"css", look.css}, {"tag", look.tag}});
}

void element_hints_clear() {
  auto& s = state();
  if (!s.active.exchange(false)) return;
  uint64_t ended;
  {
    std::lock_guard g(s.mu);
    ended = s.gen;
    ++s.gen;
    s.prefix.clear();
    s.drawn.clear();
    s.mode = 0;
  }
  auto window = shell::window_find(kOverlayLabel);
  if (window) emit("element-hints-clear", nullptr);
  element_hints_worker_send(ClearMessage{});
  if (window) platform::macos::overlay_panel_hide({window->label(), window->native()});
  if (!element_hints_record_logged(ended)) {
    {
      std::lock_guard g(s.mu);
      if (s.record.gen == ended && s.record.outcome.empty()) s.record.outcome = "cleared";
    }
    element_hints_activation_log(ended, false);
  }
}

bool element_hints_record_logged(uint64_t gen) {
  auto& s = state();
  std::lock_guard g(s.mu);
  return s.record.gen != gen || s.record.logged;
}

void element_hints_drawn_listener(const nlohmann::json& payload) {
  if (!payload.is_object() || !payload.contains("gen") || !payload["gen"].is_number_unsigned()) return;
  element_hints_activation_log(payload["gen"].get<uint64_t>(), true);
}

void activation_note_stage(uint64_t gen, Stage stage) {
  auto& s = state();
  std::lock_guard g(s.mu);
  if (s.record.gen == gen) s.record.stages[static_cast<int>(stage)] = since(s.record.start);
}

void activation_note_app(uint64_t gen, const std::string& exe, const std::string& cls) {
  auto& s = state();
  std::lock_guard g(s.mu);
  if (s.record.gen != gen) return;
  s.record.exe = exe;
  s.record.cls = cls;
}

void activation_note_kept(uint64_t gen, size_t kept) {
  auto& s = state();
  std::lock_guard g(s.mu);
  if (s.record.gen == gen) s.record.kept = kept;
}

void activation_note_outcome(uint64_t gen, const std::string& outcome) {
  auto& s = state();
  std::lock_guard g(s.mu);
  if (s.record.gen == gen) s.record.outcome = outcome;
}

void activation_note_window(uint64_t gen, bool cold, bool shown) {
  auto& s = state();
  std::lock_guard g(s.mu);
  if (s.record.gen != gen) return;
  s.record.cold_window = cold;
  s.record.overlay_shown = shown;
}

void element_hints_activation_log(uint64_t gen, bool painted) {
  auto& s = state();
  std::string line;
  {
    std::lock_guard g(s.mu);
    Record& r = s.record;
    if (r.gen != gen || r.logged) return;
    r.logged = true;
    std::optional<Ms> key_to_paint;
    if (painted && r.key_press) key_to_paint = std::chrono::duration_cast<Ms>(core::clock().now() - *r.key_press);
    auto text = [](const std::string& v) { return v.empty() ? std::string("-") : v; };
    line = fmt::format(
        "activation gen={} src=fresh miss=- cache_age=- outcome={} exe={} class={} key_to_activate={} "
        "cold_window={} overlay_shown={} walk_start={} find={} loop={} returned={} kept={} emit={} painted={} "
        "key_to_paint={}",
        gen, text(r.outcome), text(r.exe), text(r.cls), ms_text(r.key_to_activate, false),
        r.cold_window ? (*r.cold_window ? "true" : "false") : "-", r.overlay_shown ? "true" : "false",
        ms_text(r.stages[0], true), ms_text(r.stages[1], true), ms_text(r.stages[2], true),
        ms_text(r.stages[3], true), r.kept ? std::to_string(*r.kept) : std::string("-"), ms_text(r.stages[4], true),
        painted ? "true" : "false", ms_text(key_to_paint, false));
  }
  app::session_log_line(app::LogLevel::Info, kLogTarget, line);
}

void element_hints_reset_for_testing() {
  auto& s = state();
  s.active.store(false);
  std::lock_guard g(s.mu);
  ++s.gen;
  s.prefix.clear();
  s.drawn.clear();
  s.mode = 0;
  s.record = Record{};
}

}  // namespace quillon::element_hints
