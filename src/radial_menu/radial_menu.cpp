#include "radial_menu/radial_menu.h"

#include <algorithm>

#include "core/utf8.h"
#include "didivovuv_hotswaps/hotswap_match.h"
#include "keyboard/shortcut.h"
#include "settings/settings.h"

namespace quillon::radial_menu {

namespace {

using didivovuv_hotswaps::Hotswap;

std::string trim(const std::string& s) { return didivovuv_hotswaps::trim_space(s); }

}  // namespace

RadialMenu::RadialMenu(RadialPorts ports) : p_(std::move(ports)) {}

// ---- small helpers -------------------------------------------------------

void RadialMenu::out(const std::string& line) const {
  if (p_.out) p_.out(line);
}
void RadialMenu::err(const std::string& line) const {
  if (p_.err) p_.err(line);
}
void RadialMenu::log(app::LogLevel level, const std::string& message) const {
  if (p_.log) p_.log(level, message);
}
void RadialMenu::sleep(std::chrono::milliseconds d) const { (p_.clock ? *p_.clock : core::clock()).sleep_for(d); }
void RadialMenu::call(const std::string& function, const nlohmann::ordered_json& args) const {
  if (p_.hook) p_.hook(function, args);
}

// An action thread that cannot start is reported; the menu is already hidden.
void RadialMenu::start(std::function<void()> work) {
  core::Status st = p_.spawn ? p_.spawn(std::move(work)) : core::Status(core::err("no thread"));
  if (!st) {
    err("[RadialMenu] Could not start the action: " + st.error());
    if (visible_.load()) {
      clear();
      entries_clear();
    }
  }
}

std::string RadialMenu::trigger_mode() const {
  std::lock_guard g(mode_mu_);
  return trigger_mode_;
}
std::optional<platform::macos::Key> RadialMenu::hold_key() const {
  std::lock_guard g(mode_mu_);
  return hold_key_;
}
std::vector<RadialEntry> RadialMenu::entries() const {
  std::lock_guard g(entries_mu_);
  return entries_;
}
std::string RadialMenu::skin() const {
  std::lock_guard g(skin_mu_);
  return skin_;
}

std::vector<RadialItem> RadialMenu::items(const settings::Settings& s,
                                          const std::optional<std::string>& disabled_id) const {
  return radial_quick_settings_items(s, disabled_id, p_.sources);
}

std::vector<std::string> RadialMenu::missing() const {
  std::vector<std::string> out;
  auto need = [&out](bool have, const char* name) {
    if (!have) out.emplace_back(name);
  };
  need(bool(p_.settings), "settings");
  need(bool(p_.window_find) && bool(p_.window_ensure) && bool(p_.hook), "window");
  need(bool(p_.post) && bool(p_.spawn), "threads");
  need(bool(p_.sources.monitors), "monitor group");
  need(bool(p_.sources.workspaces) && bool(p_.workspace_find) && bool(p_.workspace_apply), "workspaces");
  need(bool(p_.sources.quicklaunch) && bool(p_.quicklaunch_launch), "quick launch");
  need(bool(p_.sources.chains) && bool(p_.chain_start), "chains");
  need(bool(p_.sources.starred_notes) && bool(p_.starred_notes), "starred notes");
  need(bool(p_.selected_text), "selection");
  need(bool(p_.stash) && bool(p_.snippet_from_selection), "snippets");
  need(bool(p_.hotswaps) && bool(p_.add_swap), "hotswaps");
  need(bool(p_.emit), "page events");
  return out;
}

// ---- key-press handler, router -------------------------------------------

bool RadialMenu::escape_key() {
  if (!visible_.load()) return false;
  p_.post([this] { clear(); });
  entries_clear();
  out("[RadialMenu] Dismissed via Escape");
  return true;
}

void RadialMenu::shortcut_pressed(const settings::Settings& s, int32_t x, int32_t y) {
  const std::string shortcut = s.radialMenuShortcut.value_or("");
  if (s.radialMenuTriggerMode == "hold") {
    if (visible_.load() || dismissed_while_held_.load()) return;
    out("[RadialMenu] Hold trigger pressed: " + shortcut);
    auto key = keyboard::shortcut_key(shortcut);
    if (!key)
      err("[RadialMenu] Warning: Could not parse hold key from shortcut '" + shortcut +
          "' — release-to-confirm won't work");
    {
      std::lock_guard g(mode_mu_);
      hold_key_ = key;
      trigger_mode_ = "hold";
    }
    hovered_index_.store(kHoverNone);
    p_.post([this, x, y] { show(x, y); });
    return;
  }
  {
    std::lock_guard g(mode_mu_);
    trigger_mode_ = "toggle";
  }
  if (visible_.load()) {
    out("[RadialMenu] Toggle close");
    p_.post([this] { clear(); });
    return;
  }
  out("[RadialMenu] Toggle open: " + shortcut);
  dismissed_while_held_.store(false);
  {
    std::lock_guard g(mode_mu_);
    hold_key_.reset();
  }
  hovered_index_.store(kHoverNone);
  p_.post([this, x, y] { show(x, y); });
}

bool RadialMenu::key_released(platform::macos::Key key) {
  std::optional<platform::macos::Key> hold;
  bool hold_mode;
  {
    std::lock_guard g(mode_mu_);
    hold = hold_key_;
    hold_mode = trigger_mode_ == "hold";
  }
  if (!hold || !(*hold == key)) return false;
  if (visible_.load() && hold_mode) {
    p_.post([this] { select(); });
    return true;
  }
  if (dismissed_while_held_.exchange(false)) {
    std::lock_guard g(mode_mu_);
    hold_key_.reset();
    return true;
  }
  return false;
}

bool RadialMenu::button_pressed(bool left, bool right) {
  if (!visible_.load()) return false;
  if (left) {
    p_.post([this] { select(); });
    return true;
  }
  if (right) {
    p_.post([this] { back_job(); });
    return true;
  }
  return false;
}

void RadialMenu::pointer_moved(double x, double y) {
  {
    std::lock_guard g(pointer_mu_);
    pointer_ = std::pair{x, y};
    ++pointer_moves_;
  }
  if (!visible_.load()) return;
  hover_at(x, y);
}

void RadialMenu::hover_at(double x, double y) {
  hit_test(x, y);
  const double dx = x - center_x_.load(), dy = y - center_y_.load();
  call("radialUpdateCursor", nlohmann::ordered_json::array({dx, dy}));
  if (trigger_mode() != "hold") return;
  const int32_t index = hovered_index_.load();
  std::optional<RadialEntry> entry;
  if (index >= 0) {
    std::lock_guard g(entries_mu_);
    if (static_cast<size_t>(index) < entries_.size()) entry = entries_[static_cast<size_t>(index)];
  }
  const int32_t pending = pending_expand_index_.load();
  if (entry && entry->hasSubmenu) {
    if (pending == index) return;
    pending_expand_index_.store(index);
    {
      std::lock_guard g(expand_mu_);
      expand_started_ = (p_.clock ? *p_.clock : core::clock()).now();
      pending_expand_id_ = entry->id;
    }
    uint64_t delay = 1000;
    if (p_.settings)
      if (auto s = p_.settings(); s.ok()) delay = s.value()->radialMenuSubmenuDelayMs;
    call("radialStartExpand", nlohmann::ordered_json::array({index, delay}));
    p_.post([this, delay, index] { expand_job(delay, index); });
  } else if (pending != -1) {
    cancel_expand_locked_free();
    call("radialCancelExpand", nlohmann::ordered_json::array());
  }
}

void RadialMenu::cancel_expand_locked_free() {
  pending_expand_index_.store(-1);
  std::lock_guard g(expand_mu_);
  expand_started_.reset();
  pending_expand_id_.reset();
}

// ---- show, hit test, clear -----------------------------------------------

void RadialMenu::show(int32_t x, int32_t y) {
  if (!p_.settings) return;
  auto snap = p_.settings();
  if (!snap.ok()) return;
  const settings::Settings& s = *snap.value();
  {
    std::lock_guard g(mode_mu_);
    trigger_mode_ = s.radialMenuTriggerMode;
  }
  std::optional<std::string> disabled;
  {
    std::lock_guard g(disabled_mu_);
    disabled.swap(disabled_split_id_);
  }
  show_generation_.fetch_add(1);
  {
    std::lock_guard g(pending_mu_);
    pending_hs_selection_.reset();
  }
  auto list = items(s, disabled);
  if (list.empty()) {
    out("[RadialMenu] No items to show");
    return;
  }
  if (p_.smart_complete_hide) p_.smart_complete_hide();
  {
    std::vector<RadialEntry> fresh;
    fresh.reserve(list.size());
    for (const auto& it : list) fresh.push_back({it.id, it.source, std::nullopt, it.split, it.hasSubmenu});
    std::lock_guard g(entries_mu_);
    entries_ = std::move(fresh);
  }
  const auto json = radial_items_json(list);
  double scale = p_.window_scale ? p_.window_scale() : 1.0;
  if (!(scale > 0)) scale = 1.0;
  const int32_t size = radial_scaled(static_cast<double>(radial_logical_size(list.size())) * scale);
  const std::string skin = s.radialMenuSkin == "pixel" ? "pixel" : "default";
  {
    std::lock_guard g(skin_mu_);
    skin_ = skin;
  }
  center_x_.store(x);
  center_y_.store(y);
  size_.store(size);
  center_button_.store(s.radialMenuCenterButton);
  if (!p_.window_find || !p_.window_find()) {
    err("[RadialMenu] Could not find radial-menu window");
    return;
  }
  if (p_.window_position) p_.window_position(x - size / 2, y - size / 2);
  sleep(kPositionSettle);
  if (p_.window_size) p_.window_size(size, radial_window_height(size, scale, skin));
  if (p_.window_show) p_.window_show();
  sleep(kShowSettle);
  call("radialInit", nlohmann::ordered_json::array({json, size, skin}));
  if (s.radialMenuCenterButton) call("radialInitCenterButton", nlohmann::ordered_json::array({size}));
  // The hover starts where the pointer is now, however it moved while the
  // ring was being placed. A move from here on hovers by itself; one that
  // came between the reading and the hover below is taken up by a second
  // round, so the last hover is the newest position's.
  visible_.store(true);
  for (;;) {
    std::pair<double, double> at{x, y};
    uint64_t seen;
    {
      std::lock_guard g(pointer_mu_);
      if (pointer_) at = *pointer_;
      seen = pointer_moves_;
    }
    hover_at(at.first, at.second);
    std::lock_guard g(pointer_mu_);
    if (pointer_moves_ == seen) break;
  }
  out("[RadialMenu] Shown at (" + std::to_string(x) + ", " + std::to_string(y) + "), " +
      std::to_string(list.size()) + " items");
}

void RadialMenu::hit_test(double x, double y) {
  size_t n;
  {
    std::lock_guard g(entries_mu_);
    n = entries_.size();
  }
  const double t = size_.load();
  const RadialHit hit = radial_hit(x - center_x_.load(), y - center_y_.load(), t, n, center_button_.load(),
                                   [this](size_t i) {
                                     std::lock_guard g(entries_mu_);
                                     if (i >= entries_.size()) return -1;
                                     return entries_[i].split ? 1 : 0;
                                   });
  hovered_index_.store(hit.index);
  hovered_part_.store(hit.part);
}

void RadialMenu::clear() {
  visible_.store(false);
  {
    std::lock_guard g(mode_mu_);
    hold_key_.reset();
  }
  cancel_expand_locked_free();
  {
    std::lock_guard g(pending_mu_);
    pending_hs_selection_.reset();
  }
  if (!p_.window_ensure || !p_.window_ensure()) return;
  call("radialClear", nlohmann::ordered_json::array());
  if (p_.window_hide) p_.window_hide();
}

void RadialMenu::entries_clear() {
  std::lock_guard g(entries_mu_);
  entries_.clear();
}

void RadialMenu::keys_reset() {
  dismissed_while_held_.store(false);
  std::lock_guard g(mode_mu_);
  hold_key_.reset();
}

void RadialMenu::back_job() {
  bool submenu;
  {
    std::lock_guard g(entries_mu_);
    submenu = !entries_.empty() && entries_.front().parent.has_value();
  }
  if (submenu) {
    cancel_expand_locked_free();
    show(center_x_.load(), center_y_.load());
    return;
  }
  auto held = hold_key();
  dismissed_while_held_.store(true);
  clear();
  entries_clear();
  std::lock_guard g(mode_mu_);
  hold_key_ = held;
}

void RadialMenu::reshow_disabled(const std::string& disabled_id, int32_t x, int32_t y) {
  {
    std::lock_guard g(disabled_mu_);
    disabled_split_id_ = disabled_id;
  }
  dismissed_while_held_.store(false);
  {
    std::lock_guard g(mode_mu_);
    trigger_mode_ = "toggle";
    hold_key_.reset();
  }
  show(x, y);
}

void RadialMenu::reinit(const nlohmann::ordered_json& items_json) {
  const int32_t size = size_.load();
  const std::string sk = skin();
  if (!p_.window_ensure || !p_.window_ensure()) return;
  call("radialInit", nlohmann::ordered_json::array({items_json, size, sk}));
  if (center_button_.load()) call("radialInitCenterButton", nlohmann::ordered_json::array({size}));
}

// ---- select and actions --------------------------------------------------

void RadialMenu::center_action() {
  std::string action = "bring_to_front";
  if (p_.settings)
    if (auto s = p_.settings(); s.ok()) action = s.value()->radialMenuCenterAction;
  if (action == "bring_to_front") {
    out("[RadialMenu] Center button: bringing app to front");
    if (p_.main_window_front) p_.main_window_front();
  } else if (action == "toggle_expansion") {
    const bool disabled = p_.expansion_toggle_announced ? p_.expansion_toggle_announced() : false;
    out(std::string("[RadialMenu] Center button: expansion ") + (disabled ? "disabled" : "enabled"));
  } else {
    err("[RadialMenu] Unknown center button action: " + action);
  }
}

void RadialMenu::open_notes_submenu(const std::vector<RadialStarredNote>& notes) {
  {
    std::lock_guard g(mode_mu_);
    trigger_mode_ = "toggle";
    hold_key_.reset();
  }
  std::vector<RadialEntry> fresh;
  fresh.push_back({"qs:open_notes", "quick_setting", std::string("qs:open_notes"), std::nullopt, false});
  auto json = nlohmann::ordered_json::array();
  json.push_back({{"id", "qs:open_notes"},
                  {"name", "All Notes"},
                  {"summary", "Jump to Notes view"},
                  {"source", "quick_setting"},
                  {"isActive", false},
                  {"hasSubmenu", false},
                  {"state", "action"}});
  for (const auto& n : notes) {
    fresh.push_back({n.id, "note", std::string("qs:open_notes"), std::nullopt, false});
    json.push_back({{"id", n.id},
                    {"name", n.title},
                    {"summary", ""},
                    {"source", "note"},
                    {"isActive", false},
                    {"hasSubmenu", false},
                    {"state", ""}});
  }
  {
    std::lock_guard g(entries_mu_);
    entries_ = std::move(fresh);
  }
  hovered_index_.store(kHoverNone);
  hovered_part_.store(-1);
  reinit(json);
  out("[RadialMenu] Submenu: " + std::to_string(notes.size()) + " starred notes");
}

void RadialMenu::select() {
  const int32_t index = hovered_index_.load();
  if (index == kHoverCenterButton) {
    clear();
    entries_clear();
    center_action();
    return;
  }
  std::optional<RadialEntry> entry;
  {
    std::lock_guard g(entries_mu_);
    if (index >= 0 && static_cast<size_t>(index) < entries_.size()) entry = entries_[static_cast<size_t>(index)];
  }
  if (entry && trigger_mode() == "toggle" && entry->source == "workspace" && entry->hasSubmenu) {
    const std::string id = entry->id;
    p_.post([this, id] { workspace_submenu_job(id); });
    return;
  }
  std::optional<std::string> effective;
  if (entry && entry->source == "quick_setting") {
    const int32_t part = hovered_part_.load();
    if (!entry->split) effective = entry->id;
    else if (!entry->split->disabled && part == 0) effective = entry->split->innerId;
    else if (!entry->split->disabled && part == 1) effective = entry->split->outerId;
  }
  if (effective == "qs:open_notes" && !entry->parent) {
    auto notes = p_.starred_notes ? p_.starred_notes() : std::vector<RadialStarredNote>{};
    if (notes.size() == 1) {
      clear();
      entries_clear();
      const std::string id = notes.front().id;
      start([this, id] {
        sleep(kActionDelay);
        if (auto st = p_.emit("navigate-to-notes", {{"noteId", id}}); !st)
          err("[RadialMenu] Open note emit failed: " + st.error());
      });
      return;
    }
    if (notes.size() > 1) {
      open_notes_submenu(notes);
      return;
    }
  }
  if (effective == "qs:hs_option" && !entry->parent) {
    {
      std::lock_guard g(mode_mu_);
      trigger_mode_ = "toggle";
      hold_key_.reset();
    }
    const int32_t x = center_x_.load(), y = center_y_.load();
    start([this, x, y] { hs_option_submenu_thread(x, y); });
    return;
  }
  if (!entry) {
    clear();
    entries_clear();
    out("[RadialMenu] Dismissed (no selection)");
    return;
  }
  if (entry->source == "hotswap") {
    auto text = hs_option_pending_take();
    clear();
    entries_clear();
    if (!text) {
      log(app::LogLevel::Warn, "hs option: commit with no pending selection");
      return;
    }
    const std::string id = entry->id, selection = *text;
    start([this, id, selection] { hs_option_file_thread(id, selection); });
    return;
  }
  clear();
  entries_clear();
  dispatch(entry->source, effective.value_or(entry->id), entry->parent, true);
}

void RadialMenu::dispatch(const std::string& source, const std::string& id,
                          const std::optional<std::string>& parent, bool reopen_on_failure) {
  if (source == "workspace") {
    out("[RadialMenu] Applying workspace profile: " + id);
    if (!p_.workspace_find || !p_.workspace_find(id)) return err("[RadialMenu] Workspace profile not found");
    if (auto st = p_.workspace_apply ? p_.workspace_apply() : core::Status(); !st)
      err("[RadialMenu] Workspace apply failed: " + st.error());
  } else if (source == "monitor") {
    out("[RadialMenu] Applying monitor profile: " + id);
    if (!p_.monitor_find || !p_.monitor_find(id)) return err("[RadialMenu] Monitor profile not found");
    if (auto st = p_.monitor_apply ? p_.monitor_apply() : core::Status(); !st)
      err("[RadialMenu] Monitor apply failed: " + st.error());
  } else if (source == "app_profile") {
    if (!parent) return err("[RadialMenu] App profile missing parent workspace ID");
    out("[RadialMenu] Applying app profile '" + id + "' for workspace '" + *parent + "'");
    if (!p_.workspace_find || !p_.workspace_find(*parent)) return err("[RadialMenu] Parent workspace not found");
    if (auto st = p_.workspace_apply ? p_.workspace_apply() : core::Status(); !st)
      err("[RadialMenu] Workspace apply failed: " + st.error());
  } else if (source == "quicklaunch") {
    out("[RadialMenu] Launching quicklaunch app: " + id);
    auto launched = p_.quicklaunch_launch ? p_.quicklaunch_launch(id) : std::nullopt;
    if (!launched) return err("[RadialMenu] QuickLaunch app not found");
    if (launched->ok()) out("[RadialMenu] Launched: " + launched->value());
    else err("[RadialMenu] QuickLaunch failed: " + launched->error());
  } else if (source == "chain") {
    out("[RadialMenu] Running chain: " + id);
    start([this, id] {
      sleep(kChainDelay);
      if (p_.chain_start) p_.chain_start(id);
    });
  } else if (source == "quick_setting") {
    out("[RadialMenu] Quick setting: " + id);
    quick_setting(id, reopen_on_failure);
  } else if (source == "note") {
    out("[RadialMenu] Opening note: " + id);
    start([this, id] {
      sleep(kActionDelay);
      if (auto st = p_.emit("navigate-to-notes", {{"noteId", id}}); !st)
        err("[RadialMenu] Open note emit failed: " + st.error());
    });
  } else {
    err("[RadialMenu] Unknown source: " + source);
  }
}

void RadialMenu::radial_action_run(const std::string& source, const std::string& id,
                                   const std::optional<std::string>& parent) {
  static const char* const kSources[] = {"workspace", "monitor", "app_profile", "quicklaunch",
                                         "chain",     "quick_setting", "note"};
  static const char* const kQuickSettings[] = {"qs:add_to_snippet", "qs:stash",      "qs:open_notes", "qs:new_note",
                                               "qs:new_hotswap",    "qs:expansion",  "qs:newline",    "qs:didivovuv",
                                               "qs:smart_editor"};
  auto known = [](const auto& list, const std::string& v) {
    return std::any_of(std::begin(list), std::end(list), [&v](const char* k) { return v == k; });
  };
  if (!known(kSources, source) || (source == "quick_setting" && !known(kQuickSettings, id))) {
    log(app::LogLevel::Debug, "radial action: unknown " + source + " " + id);
    return;
  }
  dispatch(source, id, parent, false);
}

void RadialMenu::quick_setting(const std::string& id, bool reopen_on_failure) {
  if (id == "qs:add_to_snippet") {
    start([this] {
      sleep(kActionDelay);
      if (auto st = p_.snippet_from_selection(); !st) err("[RadialMenu] Add to Snippet failed: " + st.error());
    });
  } else if (id == "qs:stash") {
    const int32_t x = center_x_.load(), y = center_y_.load();
    start([this, x, y, reopen_on_failure] {
      sleep(kActionDelay);
      auto sel = p_.selected_text();
      if (sel.ok() && !trim(sel.value()).empty()) {
        auto st = p_.stash(sel.value());
        if (st) return;
        err("[RadialMenu] Stash failed: " + st.error());
      }
      if (reopen_on_failure) reshow_disabled("qs:stash", x, y);
    });
  } else if (id == "qs:open_notes") {
    start([this] {
      sleep(kActionDelay);
      if (auto st = p_.emit("navigate-to-notes", nullptr); !st) err("[RadialMenu] Open Notes emit failed: " + st.error());
    });
  } else if (id == "qs:new_note") {
    start([this] {
      sleep(kActionDelay);
      auto sel = p_.selected_text();
      const std::string text = sel.ok() ? sel.value() : "";
      if (auto st = p_.emit("open-note-creator", {{"content", text}}); !st)
        err("[RadialMenu] New Note emit failed: " + st.error());
    });
  } else if (id == "qs:new_hotswap") {
    start([this] {
      sleep(kActionDelay);
      auto sel = p_.selected_text();
      const std::string text = sel.ok() ? trim(sel.value()) : "";
      if (auto st = p_.emit("open-hotswap-creator", {{"trigger", text}}); !st)
        err("[RadialMenu] New HS emit failed: " + st.error());
    });
  } else if (id == "qs:hs_option") {
    log(app::LogLevel::Warn, "hs option reached the action dispatcher");
  } else if (id == "qs:expansion" || id == "qs:newline" || id == "qs:didivovuv" || id == "qs:smart_editor") {
    toggle(id);
  } else {
    err("[RadialMenu] Unknown quick_setting id: " + id);
  }
}

void RadialMenu::toggle(const std::string& id) {
  auto snap = p_.settings();
  if (!snap.ok()) return err("[RadialMenu] Settings read failed: " + snap.error());
  settings::Settings copy = *snap.value();
  bool on = false;
  if (id == "qs:expansion") {
    copy.expansionDisabled = !copy.expansionDisabled;
    if (p_.expansion_set_quiet) p_.expansion_set_quiet(copy.expansionDisabled);
    on = !copy.expansionDisabled;
  } else if (id == "qs:newline") {
    copy.newlineOnTrigger = !copy.newlineOnTrigger;
    on = copy.newlineOnTrigger;
  } else if (id == "qs:didivovuv") {
    copy.didivovuvEnabled = !copy.didivovuvEnabled;
    if (p_.didivovuv_flag_set) p_.didivovuv_flag_set(copy.didivovuvEnabled);
    on = copy.didivovuvEnabled;
  } else {
    copy.smartEditorToolsEnabled = !copy.smartEditorToolsEnabled;
    on = copy.smartEditorToolsEnabled;
  }
  if (p_.settings_commit)
    if (auto st = p_.settings_commit(copy); !st) err("[RadialMenu] Settings save failed: " + st.error());
  if (p_.newline_indicator_refresh) p_.newline_indicator_refresh();
  if (p_.toggle_cue) {
    auto cue = p_.toggle_cue;
    if (!p_.spawn || !p_.spawn([cue, on] { cue(on); })) cue(on);
  }
}

void RadialMenu::expand_job(uint64_t delay_ms, int32_t index) {
  sleep(std::chrono::milliseconds(delay_ms));
  if (pending_expand_index_.load() != index || !visible_.load()) return;
  pending_expand_index_.store(-1);
  std::optional<std::string> id;
  {
    std::lock_guard g(expand_mu_);
    expand_started_.reset();
    id.swap(pending_expand_id_);
  }
  if (id) workspace_submenu_job(*id);
}

void RadialMenu::workspace_submenu_job(const std::string& workspace_id) {
  // Ends silently while no workspace store is connected, or when the
  // profile is gone.
  if (!p_.workspace_find) return;
  auto w = p_.workspace_find(workspace_id);
  if (!w) return;
  app_profile_submenu_show(*w);
}

void RadialMenu::app_profile_submenu_show(const RadialWorkspace& w) {
  const std::string active = w.activeAppProfileId.value_or("");
  std::vector<RadialEntry> fresh;
  auto json = nlohmann::ordered_json::array();
  for (const auto& ap : w.appProfiles) {
    fresh.push_back({ap.id, "app_profile", w.id, std::nullopt, false});
    json.push_back({{"id", ap.id},
                    {"name", ap.name},
                    {"summary", std::to_string(ap.cells) + (ap.cells == 1 ? " app" : " apps")},
                    {"source", "app_profile"},
                    {"isActive", ap.id == active},
                    {"hasSubmenu", false}});
  }
  {
    std::lock_guard g(entries_mu_);
    entries_ = std::move(fresh);
  }
  hovered_index_.store(kHoverNone);
  reinit(json);
  out("[RadialMenu] Submenu: " + std::to_string(w.appProfiles.size()) + " app profiles for workspace '" + w.name +
      "'");
}

// ---- hotswap options -----------------------------------------------------

std::optional<std::vector<HsOptionEntry>> RadialMenu::hs_option_candidates(size_t max) {
  // The selection belongs to the showing that was current when it was read.
  const uint64_t generation = show_generation_.load();
  std::string text;
  if (auto sel = p_.selected_text ? p_.selected_text() : core::Result<std::string>(core::err("no selection"));
      sel.ok()) {
    text = trim(sel.value());
  } else if (app::log_min_level() <= app::LogLevel::Debug) {
    log(app::LogLevel::Debug, "hs option: selection acquire failed: " + sel.error());
  }
  if (text.empty()) {
    log(app::LogLevel::Info, "hs option: empty selection");
    return std::nullopt;
  }
  auto all = p_.hotswaps ? p_.hotswaps() : std::vector<Hotswap>{};
  if (all.empty()) {
    log(app::LogLevel::Info, "hs option: no hotswaps to file onto");
    return std::nullopt;
  }
  const std::u32string source = core::utf8_to_u32(text);
  const auto folded = didivovuv_hotswaps::hotswap_fold_text(source);
  struct Candidate {
    const Hotswap* h;
    bool matching;
  };
  std::vector<Candidate> cands;
  size_t matching = 0;
  for (const auto& h : all) {
    bool m = !folded.chars.empty() &&
             didivovuv_hotswaps::hotswap_match(h.trigger, h.pattern, h.matchMode, folded, source).has_value();
    matching += m ? 1 : 0;
    cands.push_back({&h, m});
  }
  std::stable_sort(cands.begin(), cands.end(), [](const Candidate& a, const Candidate& b) {
    if (a.matching != b.matching) return a.matching;
    return a.h->updatedAt > b.h->updatedAt;
  });
  if (cands.size() > max) cands.resize(max);
  std::vector<HsOptionEntry> entries;
  for (const auto& c : cands) {
    const size_t n = c.h->swaps.size();
    std::string summary = n == 0 ? "no options yet" : n == 1 ? "1 option" : std::to_string(n) + " options";
    if (c.matching) summary += " · matches";
    if (!c.h->enabled) summary += " · off";
    entries.push_back({c.h->id, c.h->trigger, std::move(summary)});
  }
  log(app::LogLevel::Info, "hs option: " + std::to_string(all.size()) + " candidates (" + std::to_string(matching) +
                               " matching), showing " + std::to_string(entries.size()) +
                               ", chars=" + std::to_string(core::utf8_char_count(text)));
  {
    std::lock_guard g(pending_mu_);
    pending_hs_selection_ = std::make_pair(generation, text);
  }
  return entries;
}

std::optional<std::string> RadialMenu::hs_option_pending_take() {
  std::optional<std::pair<uint64_t, std::string>> pending;
  {
    std::lock_guard g(pending_mu_);
    pending.swap(pending_hs_selection_);
  }
  if (!pending) return std::nullopt;
  if (pending->first != show_generation_.load()) {
    log(app::LogLevel::Warn, "hs option: discarded stale pending selection");
    return std::nullopt;
  }
  return std::move(pending->second);
}

void RadialMenu::hs_option_submenu_thread(int32_t x, int32_t y) {
  auto cands = hs_option_candidates(kHsOptionRadialMax);
  if (!cands) {
    if (p_.toggle_cue) p_.toggle_cue(false);
    reshow_disabled("qs:hs_option", x, y);
    return;
  }
  std::vector<RadialEntry> fresh;
  fresh.push_back({"qs:new_hotswap", "quick_setting", std::string("qs:hs_option"), std::nullopt, false});
  auto json = nlohmann::ordered_json::array();
  json.push_back({{"id", "qs:new_hotswap"},
                  {"name", "New HS"},
                  {"summary", "Selection as trigger"},
                  {"source", "quick_setting"},
                  {"isActive", false},
                  {"hasSubmenu", false},
                  {"state", "action"}});
  for (const auto& c : *cands) {
    fresh.push_back({c.id, "hotswap", std::string("qs:hs_option"), std::nullopt, false});
    json.push_back({{"id", c.id},
                    {"name", c.name},
                    {"summary", c.summary},
                    {"source", "hotswap"},
                    {"isActive", false},
                    {"hasSubmenu", false},
                    {"state", ""}});
  }
  {
    std::lock_guard g(entries_mu_);
    entries_ = std::move(fresh);
  }
  hovered_index_.store(kHoverNone);
  hovered_part_.store(-1);
  reinit(json);
}

void RadialMenu::hs_option_file_thread(const std::string& id, const std::string& text) {
  // The selected text itself is never logged, only its length.
  auto added = p_.add_swap ? p_.add_swap(id, text)
                           : core::Result<std::optional<Hotswap>>(core::err("Hotswap not found: " + id));
  if (!added.ok()) {
    log(app::LogLevel::Error, "hs option: add_swap failed on " + id + ": " + added.error());
    if (p_.pop) p_.pop(HsPop::AddFailed);
    if (p_.toggle_cue) p_.toggle_cue(false);
    return;
  }
  if (!added.value()) {
    log(app::LogLevel::Info, "hs option: already on " + id);
    if (p_.pop) p_.pop(HsPop::AlreadyThere);
    return;
  }
  log(app::LogLevel::Info,
      "hs option: filed onto " + id + " (" + std::to_string(added.value()->swaps.size()) + " swaps now)");
  if (p_.pop) p_.pop(HsPop::Added);
  if (p_.toggle_cue) p_.toggle_cue(true);
  if (p_.emit) (void)p_.emit("hotswaps-changed", nullptr);
}

}  // namespace quillon::radial_menu
