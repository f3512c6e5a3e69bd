#include "window_picker/picker.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <deque>
#include <mutex>

#include "core/clock.h"
#include "core/console.h"
#include "halfqwerty/key_substitutions.h"
#include "keyboard/hook_worker_pool.h"
#include "typing_feedback/musical_notes.h"
#include "platform/host/window_list.h"
#include "platform/macos/ax/ax_elements.h"
#include "platform/macos/ax/window_actions.h"
#include "platform/macos/ax/window_list.h"
#include "platform/macos/panels/overlay_panels.h"
#include "platform/macos/screen/displays.h"
#include "platform/macos/tap/tap_state.h"
#include "keyboard/modal_mode.h"
#include "settings/store/settings_store.h"
#include "shell/hooks.h"
#include "shell/windows.h"
#include "window_picker/running_windows.h"
#include "windows/overlay_pool.h"
#include "windows/window_access.h"

namespace quillon::window_picker {

namespace {

namespace mac = quillon::platform::macos;
namespace host = quillon::platform::host;

constexpr std::chrono::milliseconds kMinimizedCacheLife{1500};
constexpr std::chrono::milliseconds kCenterAfterPick{30};

struct State {
  std::atomic<bool> open{false};
  std::atomic<bool> group_shown{false};
  std::atomic<uint64_t> gen{0};
  std::mutex mu;
  std::optional<char> pending;
  std::vector<WindowPickerEntry> entries;
};
State& state() {
  static auto* s = new State;
  return *s;
}

// Typed keys, handled in arrival order by whichever drain runs.
struct KeyQueue {
  std::mutex mu;
  std::deque<char> keys;
  std::mutex drain;
};
KeyQueue& key_queue() {
  static auto* q = new KeyQueue;
  return *q;
}

shell::App* hook_app() {
  auto* handle = mac::hook_app_handle().get();
  return handle ? *handle : nullptr;
}

bool is_ascii_alnum(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::string ascii_lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

bool minimized_now(int64_t window) {
  const auto snap = mac::window_list_snapshot();
  if (auto it = snap.find(static_cast<int32_t>(window)); it != snap.end()) {
    if (core::clock().now() - it->second.second < kMinimizedCacheLife) return it->second.first;
  }
  auto found = mac::ax_window_for_id(static_cast<int32_t>(window));
  return found && mac::ax_get_bool_attribute(found->second, "AXMinimized") == 1;
}

// Sizes, centres on the main display and fills the page with the entries.
void page_show(const std::vector<WindowPickerEntry>& entries) {
  auto w = shell::window_find(kPickerLabel);
  if (!w) return;
  const auto height = static_cast<int32_t>(std::lround(picker_window_height(entries.size())));
  w->set_size(kPickerWidth, height);
  const auto displays = mac::display_list_cached();
  const double dw = displays.empty() ? 1920 : displays.front().width, dh = displays.empty() ? 1080 : displays.front().height;
  const double dx = displays.empty() ? 0 : displays.front().x, dy = displays.empty() ? 0 : displays.front().y;
  w->set_position(static_cast<int32_t>(std::lround(dx + (dw - kPickerWidth) / 2)),
                  static_cast<int32_t>(std::lround(dy + (dh - height) / 2)));
  w->set_always_on_top(true);
  shell::hook_call(kPickerLabel, "windowPickerInit",
                   nlohmann::ordered_json::array({window_picker_items_json(entries)}));
  mac::overlay_panel_show({w->label(), w->native()});
}

void page_clear() {
  auto w = shell::window_find(kPickerLabel);
  if (!w) return;
  shell::hook_call(kPickerLabel, "windowPickerClear", nlohmann::json::array());
  mac::overlay_panel_hide({w->label(), w->native()});
}

void badges_clear() {
  auto& family = windows::window_picker_numbers_family();
  windows::overlay_emit_per_monitor(family, "window-picker-badges", {{"items", nlohmann::json::array()}});
  windows::overlay_panels_hide_per_monitor(family);
  if (auto base = shell::window_find("window-picker-numbers")) mac::overlay_panel_hide({base->label(), base->native()});
}

nlohmann::ordered_json badge_rects(const std::vector<WindowPickerEntry>& group) {
  std::vector<int32_t> onscreen;
  for (const auto& e : mac::cg_window_list(host::kWindowListOnScreenOnly | mac::kCgListExcludeDesktop, 0))
    onscreen.push_back(e.window_number);
  nlohmann::ordered_json items = nlohmann::ordered_json::array();
  for (const auto& e : group) {
    if (std::find(onscreen.begin(), onscreen.end(), e.window) == onscreen.end()) continue;
    const std::string digits = e.tag.substr(1);
    if (digits.empty() || digits.size() > 3 || !std::all_of(digits.begin(), digits.end(), ::isdigit)) continue;
    const int number = std::stoi(digits);
    if (number > 255) continue;
    auto frame = mac::window_frame_pixels_by_id(static_cast<int32_t>(e.window));
    if (!frame) continue;
    items.push_back({{"number", number},
                     {"x", frame->left},
                     {"y", frame->top},
                     {"w", frame->right - frame->left},
                     {"h", frame->bottom - frame->top}});
  }
  return items;
}

// The close path: also taken when an opening cannot show its window, so no
// key is swallowed with nothing on screen.
void close_state() {
  auto& s = state();
  s.gen.fetch_add(1);
  s.group_shown.store(false);
  badges_clear();
  s.open.store(false);
  std::lock_guard g(s.mu);
  s.pending.reset();
  s.entries.clear();
}

void show_group(shell::App& app, char c, std::vector<WindowPickerEntry> group) {
  auto& s = state();
  {
    std::lock_guard g(s.mu);
    s.pending = c;
  }
  auto badges = badge_rects(group);
  s.group_shown.store(true);
  if (shell::window_find(kPickerLabel)) page_show(group);
  if (!badges.empty()) {
    auto& family = windows::window_picker_numbers_family();
    auto out = windows::overlay_pool_ensure(app, family, "window-picker");
    windows::overlay_windows_show(out.labels);
    windows::overlay_emit_per_monitor(family, "window-picker-badges", {{"items", badges}});
  }
  typing_feedback::musical_notes_play("gb");
}

void drain_keys() {
  auto& q = key_queue();
  std::lock_guard drain(q.drain);
  for (;;) {
    char c;
    {
      std::lock_guard g(q.mu);
      if (q.keys.empty()) return;
      c = q.keys.front();
      q.keys.pop_front();
    }
    if (shell::App* app = hook_app()) window_picker_key(*app, c);
  }
}

}  // namespace

std::map<std::string, char> window_picker_bindings(const std::map<std::string, std::string>& setting) {
  std::map<std::string, char> out;
  for (const auto& [exe, value] : setting) {
    if (value.empty()) continue;
    const char c = upper(value.front());
    if (c < 'A' || c > 'Z' || c == 'I') continue;
    out[ascii_lower(exe)] = c;
  }
  return out;
}

std::optional<char> window_picker_tag_letter(const std::string& exe_name, const std::string& name,
                                             const std::map<std::string, char>& bindings) {
  if (auto it = bindings.find(ascii_lower(exe_name)); it != bindings.end()) return it->second;
  for (char c : name) {
    if (is_ascii_alnum(c) && upper(c) != 'I') return upper(c);
  }
  return std::nullopt;
}

std::vector<WindowPickerEntry> window_picker_assign_tags(const std::vector<PickerCandidate>& candidates) {
  std::map<char, std::vector<const PickerCandidate*>> groups;
  for (const auto& c : candidates) groups[c.letter].push_back(&c);
  std::vector<WindowPickerEntry> out;
  for (bool singles : {true, false}) {
    for (const auto& [letter, members] : groups) {
      if ((members.size() == 1) != singles) continue;
      if (singles) {
        const auto& m = *members.front();
        out.push_back({std::string(1, letter), m.name, m.title, m.icon, m.window, m.minimized});
        continue;
      }
      if (members.size() > kMaxGroup)
        core::print_out("[WindowPicker] '{}' group has {} windows; only first 9 are reachable", letter, members.size());
      for (size_t i = 0; i < members.size() && i < kMaxGroup; ++i) {
        const auto& m = *members[i];
        out.push_back({std::string(1, letter) + std::to_string(i + 1), m.name, m.title, m.icon, m.window, m.minimized});
      }
    }
  }
  return out;
}

nlohmann::ordered_json window_picker_items_json(const std::vector<WindowPickerEntry>& entries) {
  nlohmann::ordered_json items = nlohmann::ordered_json::array();
  for (const auto& e : entries) {
    items.push_back({{"tag", e.tag},
                     {"name", e.name},
                     {"title", e.title},
                     {"minimized", e.minimized},
                     {"icon", e.icon ? nlohmann::ordered_json(*e.icon) : nlohmann::ordered_json(nullptr)}});
  }
  return items;
}

double picker_window_height(size_t n) {
  const double rows = std::max<double>(std::ceil(static_cast<double>(n) / 2), 1);
  return std::clamp(130 + 38 * rows + 3 * std::max(rows - 1, 0.0), 200.0, 720.0);
}

bool window_picker_active() { return state().open.load(); }
bool window_picker_group_shown() { return state().group_shown.load(); }

std::vector<WindowPickerEntry> window_picker_entries() {
  auto& s = state();
  std::lock_guard g(s.mu);
  return s.entries;
}

void window_picker_open(shell::App& app) {
  auto& s = state();
  if (s.open.load()) return;
  std::map<std::string, char> bindings;
  if (auto snap = settings::settings_snapshot(); snap.ok())
    bindings = window_picker_bindings(snap.value()->windowPickerExeBindings);
  std::vector<PickerCandidate> candidates;
  for (const auto& w : running_windows_list()) {
    if (w.hwnd_id == -1 || !mac::window_is_foreign_standard(static_cast<int32_t>(w.hwnd_id))) continue;
    const std::string name = running_window_display_name(w);
    auto letter = window_picker_tag_letter(w.exe_name, name, bindings);
    if (!letter) continue;
    candidates.push_back({name, w.window_title, app_icon_data_url(w.exe_path), w.hwnd_id, *letter,
                          minimized_now(w.hwnd_id)});
  }
  auto entries = window_picker_assign_tags(candidates);
  if (entries.empty()) {
    core::print_out("[WindowPicker] no windows to pick");
    return;
  }
  uint64_t g;
  {
    std::lock_guard lk(s.mu);
    s.entries = entries;
    s.pending.reset();
    s.open.store(true);
    g = s.gen.fetch_add(1) + 1;
  }
  auto ready = windows::window_ensure_ready(app, kPickerLabel);
  if (!ready.ok()) {
    core::print_out("[WindowPicker] failed to create modal: {}", ready.error());
    close_state();
    return;
  }
  if (s.gen.load() == g && s.open.load()) page_show(entries);
  if (s.gen.load() != g || !s.open.load()) page_clear();
}

void window_picker_key(shell::App& app, char c) {
  auto& s = state();
  if (!s.open.load()) return;
  c = upper(c);
  std::optional<char> pending;
  std::vector<WindowPickerEntry> entries;
  {
    std::lock_guard g(s.mu);
    pending = s.pending;
    entries = s.entries;
  }
  auto find_tag = [&](const std::string& tag) {
    return std::find_if(entries.begin(), entries.end(), [&](const WindowPickerEntry& e) { return e.tag == tag; });
  };
  if (c >= '0' && c <= '9' && pending) {
    auto it = find_tag(std::string(1, *pending) + c);
    if (it == entries.end()) {
      {
        std::lock_guard g(s.mu);
        s.pending.reset();
      }
      window_picker_show_all(app);
      return;
    }
    const int64_t window = it->window;
    close_state();
    page_clear();
    (void)window_picker_raise(window);
    return;
  }
  // A letter, or a digit with no group waiting: a tag of its own or a group.
  {
    std::lock_guard g(s.mu);
    s.pending.reset();
  }
  if (auto it = find_tag(std::string(1, c)); it != entries.end()) {
    const int64_t window = it->window;
    window_picker_close(app);
    (void)window_picker_raise(window);
    return;
  }
  std::vector<WindowPickerEntry> group;
  for (const auto& e : entries)
    if (e.tag.size() >= 2 && e.tag.front() == c) group.push_back(e);
  if (!group.empty()) {
    if (s.group_shown.load()) window_picker_show_all(app);
    show_group(app, c, std::move(group));
    return;
  }
  if (s.group_shown.load()) window_picker_show_all(app);
}

void window_picker_close(shell::App&) {
  if (!state().open.load()) return;
  close_state();
  // A Space held over the picker must not reach the next overlay.
  halfqwerty::inverter_space_state().overlay_space_held.store(false);
  page_clear();
}

void window_picker_show_all(shell::App&) {
  auto& s = state();
  if (!s.group_shown.exchange(false)) return;
  badges_clear();
  if (shell::window_find(kPickerLabel)) page_show(window_picker_entries());
}

bool window_picker_raise(int64_t window) {
  if (!mac::window_raise(static_cast<int32_t>(window))) return false;
  // Launched by another mode (power-user navigation): the pointer follows.
  if (keyboard::modal_handoff_active()) {
    core::clock().sleep_for(kCenterAfterPick);
    mac::cursor_center_on_window(static_cast<int32_t>(window));
  }
  return true;
}

void window_picker_open_job() {
  if (shell::App* app = hook_app()) window_picker_open(*app);
}

void window_picker_close_job() {
  if (shell::App* app = hook_app()) window_picker_close(*app);
}

void window_picker_type_char(char c) {
  {
    auto& q = key_queue();
    std::lock_guard g(q.mu);
    q.keys.push_back(c);
  }
  keyboard::hook_worker_post(drain_keys);
}

void window_picker_force_exit() { window_picker_close_job(); }

}  // namespace quillon::window_picker
