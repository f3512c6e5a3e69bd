#include "mouse_menu/menu_view.h"

#include <chrono>
#include <cmath>
#include <limits>

#include "core/clock.h"
#include "core/console.h"
#include "core/utf8.h"
#include "expansion/delivery/cursor_pipeline.h"
#include "expansion/delivery/expansion_timing.h"
#include "expansion/delivery/newline_flash.h"
#include "expansion/expansion_sources.h"
#include "keyboard/popup_flag.h"
#include "mouse_menu/menu_store.h"
#include "platform/macos/inject/synthetic_input.h"
#include "platform/macos/tap/key_codes.h"
#include "radial_menu/radial_geometry.h"
#include "settings/store/settings_store.h"
#include "shell/app_handle.h"
#include "shell/hooks.h"
#include "shell/windows.h"
#include "snippets/expansion_variables.h"
#include "snippets/snippet_store.h"
#include "windows/window_access.h"

namespace quillon::mouse_menu {

namespace mac = platform::macos;
using namespace std::chrono_literals;

namespace {

constexpr auto kBeforeResize = 16ms;
constexpr auto kAfterShow = 30ms;
constexpr auto kBeforeReturn = 10ms;
constexpr auto kReturnHold = 5ms;
constexpr double kDeadZoneOfRadius = 0.1;

bool blank(std::string_view s) {
  for (unsigned char c : s)
    if (!std::isspace(c)) return false;
  return true;
}

std::string strip_tags(std::string_view html) {
  std::string out;
  bool in_tag = false;
  for (char c : html) {
    if (c == '<') in_tag = true;
    else if (c == '>' && in_tag) in_tag = false;
    else if (!in_tag) out.push_back(c);
  }
  return out;
}

// Every run of white space (ASCII and the Unicode spaces decoding can give)
// becomes one space.
std::string collapse_space(std::string_view s) {
  std::string out;
  bool in_space = false;
  for (size_t i = 0; i < s.size();) {
    size_t n = 0;
    const unsigned char c = s[i];
    if (std::isspace(c)) n = 1;
    else if (s.substr(i, 2) == "\xC2\xA0") n = 2;  // no-break space
    if (n) {
      if (!in_space) out.push_back(' ');
      in_space = true;
      i += n;
      continue;
    }
    in_space = false;
    out.push_back(s[i++]);
  }
  return out;
}

// The first `chars` characters of UTF-8 text, and whether it was longer.
std::pair<std::string, bool> cut_chars(const std::string& s, size_t chars) {
  const std::string_view cut = core::utf8_first_chars(s, chars);
  return {std::string(cut), cut.size() < s.size()};
}

int32_t saturate(double v) {
  if (std::isnan(v)) return 0;
  if (v >= std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (v <= std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

void sleep_for(std::chrono::milliseconds d) { core::clock().sleep_for(d); }

}  // namespace

int32_t mouse_menu_size(size_t entries, double scale) {
  const double base = entries < 4 ? 400 : entries <= 6 ? 480 : 560;
  return saturate(base * scale);
}

int32_t mouse_menu_sector(double dx, double dy, size_t entries, int32_t size) {
  if (entries == 0) return -1;
  // The dead zone is the mouse menu's own (a tenth of its radius, where the
  // radial menu's is a tenth of its size); the sectors are the radial menu's.
  if (std::hypot(dx, dy) < kDeadZoneOfRadius * (size / 2.0)) return -1;
  return radial_menu::radial_sector(dx, dy, entries);
}

std::string mouse_menu_preview(const snippets::Snippet& s) {
  std::string text = s.isRichText ? snippets::html_entities_decode(strip_tags(s.content)) : s.content.str();
  auto [cut, longer] = cut_chars(collapse_space(text), kPreviewChars);
  return longer ? cut + "…" : cut;
}

std::string mouse_menu_display_name(const MouseMenuItem& item, const snippets::Snippet& s) {
  if (item.label && !blank(*item.label)) return *item.label;
  if (s.title && !blank(*s.title)) return s.title->str();
  if (auto p = mouse_menu_preview(s); !blank(p)) return p;
  return s.name.str();
}

MenuEntries mouse_menu_entries(const std::vector<MouseMenuItem>& items, const std::vector<snippets::Snippet>& all) {
  MenuEntries out;
  for (const auto& item : items) {
    auto it = std::find_if(all.begin(), all.end(),
                           [&](const snippets::Snippet& s) { return s.id == item.snippetId && !s.disabled; });
    if (it == all.end()) continue;
    std::string name = mouse_menu_display_name(item, *it);
    out.items.push_back(
        {{"id", item.id}, {"name", name}, {"abbreviation", it->abbreviation}, {"snippetId", it->id}});
    out.shown.push_back({it->id.str(), it->abbreviation.str(), std::move(name), it->isRichText});
  }
  return out;
}

std::vector<ShownEntry> MouseMenu::shown() const {
  std::lock_guard g(entries_mu_);
  return shown_;
}

void MouseMenu::set_trigger(std::string mode, std::optional<mac::Key> hold_key) {
  std::lock_guard g(trigger_mu_);
  trigger_mode_ = std::move(mode);
  hold_key_ = hold_key;
}

std::string MouseMenu::trigger_mode() const {
  std::lock_guard g(trigger_mu_);
  return trigger_mode_;
}

std::optional<mac::Key> MouseMenu::hold_key() const {
  std::lock_guard g(trigger_mu_);
  return hold_key_;
}

void MouseMenu::show(int32_t x, int32_t y) {
  const auto items = mouse_menu_items();
  auto snippets = snippets::snippets_snapshot();
  if (!snippets) {
    core::print_err("[MouseMenu] Failed to load snippets: {}", snippets.error());
    return;
  }
  MenuEntries entries = mouse_menu_entries(items, *snippets);
  if (entries.shown.empty()) {
    core::print_out("[MouseMenu] No valid snippets to show");
    return;
  }
  keyboard::completion_popup_hide();
  const size_t count = entries.shown.size();
  {
    std::lock_guard g(entries_mu_);
    shown_ = std::move(entries.shown);
  }
  // The window is made on first use (the main window creates it ahead when
  // it can); its page announces "window-ready" once its hooks exist.
  auto window = shell::window_find(kMenuWindow);
  if (!window) {
    auto* handle = shell::global_app_handle().get();
    if (handle && *handle) {
      if (auto made = windows::window_ensure_ready(**handle, kMenuWindow)) window = *made;
    }
  }
  const int32_t size = mouse_menu_size(count, window ? window->scale_factor() : 1.0);
  cx_.store(x);
  cy_.store(y);
  size_.store(size);
  highlighted_.store(-1);
  if (!window) return;
  window->set_position(x - size / 2, y - size / 2);
  sleep_for(kBeforeResize);
  window->set_size(size, size);
  window->set_always_on_top(true);
  window->set_ignore_cursor_events(true);
  window->show();
  window->set_always_on_top(true);
  sleep_for(kAfterShow);
  // The entries travel as JSON arguments, never as script text.
  shell::hook_call(kMenuWindow, "mouseMenuInit", nlohmann::ordered_json::array({entries.items, size}));
  visible_.store(true);
  core::print_out("[MouseMenu] Shown at ({}, {}), {} items", x, y, count);
}

void MouseMenu::pointer_moved(double x, double y) {
  if (!visible_.load()) return;
  const double dx = x - cx_.load(), dy = y - cy_.load();
  size_t n;
  {
    std::lock_guard g(entries_mu_);
    n = shown_.size();
  }
  highlighted_.store(mouse_menu_sector(dx, dy, n, size_.load()));
  shell::hook_call(kMenuWindow, "mouseMenuUpdateCursor", nlohmann::json::array({dx, dy}));
}

void MouseMenu::hide() {
  visible_.store(false);
  set_trigger(trigger_mode(), std::nullopt);
  highlighted_.store(-1);
  auto window = shell::window_find(kMenuWindow);
  if (!window) {
    auto* handle = shell::global_app_handle().get();
    if (!handle || !*handle) return;
    auto made = windows::window_get_or_create(**handle, kMenuWindow);
    if (!made) return;
    window = *made;
  }
  shell::hook_call(kMenuWindow, "mouseMenuClear", nlohmann::json::array());
  window->hide();
}

void MouseMenu::expand() {
  const int32_t index = highlighted_.load();
  if (index < 0) {
    hide();
    return;
  }
  ShownEntry entry;
  {
    std::lock_guard g(entries_mu_);
    if (static_cast<size_t>(index) >= shown_.size()) {
      entry.snippet_id.clear();
    } else {
      entry = shown_[static_cast<size_t>(index)];
    }
  }
  hide();
  if (entry.snippet_id.empty()) return;
  auto found = snippets::snippet_by_id(entry.snippet_id);
  if (!found || !*found) {
    core::print_err("[MouseMenu] Snippet not found: {}", entry.snippet_id);
    return;
  }
  const snippets::Snippet& s = **found;
  if (s.disabled) {
    core::print_err("[MouseMenu] Snippet is disabled: {}", entry.snippet_id);
    return;
  }
  const std::string text = snippets::snippet_variables_resolve(s.content);
  expansion::expansion_timing_begin("menu", core::clock().now());
  auto delivery = expansion::expansion_delivery();
  core::Status delivered =
      entry.rich_text ? delivery.paste_expansion_pipeline(text, 0) : delivery.cursor_expansion_run(text, 0);
  if (!delivered.ok()) {
    core::print_err("[MouseMenu] Expansion failed: {}", delivered.error());
    return;
  }
  core::print_out("[MouseMenu] Expanded snippet '{}'", s.name);
  auto snap = settings::settings_snapshot();
  if (!snap.ok()) return;
  if (!expansion::contains_cursor_marker(text) && (*snap)->newlineOnTrigger) {
    mac::SyntheticInputScope output;
    sleep_for(kBeforeReturn);
    (void)mac::post_key_event(mac::kKeyCodeReturn, true, 0);
    sleep_for(kReturnHold);
    (void)mac::post_key_event(mac::kKeyCodeReturn, false, 0);
    expansion::newline_indicator_flash();
  }
}

MouseMenu& mouse_menu() {
  static auto* m = new MouseMenu();
  return *m;
}

}  // namespace quillon::mouse_menu
