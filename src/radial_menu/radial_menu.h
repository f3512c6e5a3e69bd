// The radial menu: a ring of items drawn around the pointer by the page of
// the window "radial-menu". One `RadialMenu` holds the menu's state (shown
// or not, its centre and size, the entries that say what each shown item
// does, the hover, the trigger mode and hold key, the pending hotswap
// selection) and performs the show, the hit test, the clear, going back
// from a submenu, the re-show with one split half disabled, the page's
// re-init for submenus, the select and each item's action, and the hotswap
// options ("HS Option": the selection filed as a swap of a hotswap).
//
// Everything outside the menu — settings, the window, the pages, the
// selection, the stores, sounds, pops, threads — comes through
// `RadialPorts`, which the wiring fills with the program's own functions
// (lib/wire_radial.cpp) and a test with fakes. The groups and steps of
// features built elsewhere (workspaces, quick launch, chains) are named
// ports; while a port is empty its group adds nothing and its step ends
// silently. The wiring check requires them all.
//
// Threads: the show, the select, the back and the actions run on hook-worker
// jobs or threads of their own; the hover and the key and button steps run
// on the dispatch thread (they only read atomics, take the entries lock
// briefly and post jobs). Every field has its own atomic or lock; no lock is
// held while another is taken or across a port call.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/logger.h"
#include "core/clock.h"
#include "core/result.h"
#include "didivovuv_hotswaps/hotswap_data.h"
#include "platform/macos/tap/key.h"
#include "radial_menu/radial_geometry.h"
#include "radial_menu/radial_items.h"

namespace quillon::settings {
struct Settings;
}

namespace quillon::radial_menu {

// What each shown item does, by index.
struct RadialEntry {
  std::string id, source;
  std::optional<std::string> parent;  // the item whose submenu this is; none at the top level
  std::optional<RadialSplit> split;
  bool hasSubmenu = false;
};

// A workspace profile as its submenu needs it (filled by the workspaces feature).
struct RadialAppProfile {
  std::string id, name;
  size_t cells = 0;
};
struct RadialWorkspace {
  std::string id, name;
  std::optional<std::string> activeAppProfileId;
  std::vector<RadialAppProfile> appProfiles;
};

struct RadialStarredNote {
  std::string id, title;
};

// The hotswap options' pops.
enum class HsPop { AlreadyThere, Added, AddFailed };

struct RadialPorts {
  using SettingsRef = std::shared_ptr<const settings::Settings>;
  std::function<core::Result<SettingsRef>()> settings;
  std::function<core::Status(const settings::Settings&)> settings_commit;
  RadialSources sources;

  // The window "radial-menu". find: it exists (no creation); ensure: get or
  // create it. place_show: position, wait, size, on top, click-through,
  // show. call: one page hook with its arguments.
  std::function<bool()> window_find;
  std::function<bool()> window_ensure;
  std::function<double()> window_scale;
  std::function<void(int32_t x, int32_t y)> window_position;
  std::function<void(int32_t w, int32_t h)> window_size;
  std::function<void()> window_show;
  std::function<void()> window_hide;
  std::function<void(const std::string& function, const nlohmann::ordered_json& args)> hook;

  // Jobs on the hook-worker pool, and detached threads (an error when the
  // thread cannot start).
  std::function<void(std::function<void()>)> post;
  std::function<core::Status(std::function<void()>)> spawn;
  core::Clock* clock = nullptr;  // null: core::clock()

  // Console lines (standard output, standard error) and session-log records
  // (target "didivovuv").
  std::function<void(const std::string&)> out, err;
  std::function<void(app::LogLevel, const std::string&)> log;

  std::function<void()> smart_complete_hide;
  std::function<void()> main_window_front;
  // The centre's expansion switch: flips, saves, sets the icons and
  // announces "expansion-disabled-changed"; answers the new disabled value.
  std::function<bool()> expansion_toggle_announced;
  // The quick setting's: the flag and the icons only.
  std::function<void(bool disabled)> expansion_set_quiet;
  std::function<void(bool enabled)> didivovuv_flag_set;
  std::function<void()> newline_indicator_refresh;
  std::function<void(bool on)> toggle_cue;
  std::function<void(HsPop)> pop;

  std::function<core::Result<std::string>()> selected_text;
  std::function<core::Status(const std::string& text)> stash;
  std::function<core::Status()> snippet_from_selection;
  std::function<core::Status(const std::string& event, const nlohmann::ordered_json& payload)> emit;
  std::function<std::vector<RadialStarredNote>()> starred_notes;
  std::function<std::optional<RadialMonitor>(const std::string& id)> monitor_find;
  std::function<core::Status()> monitor_apply;  // this platform's answer
  std::function<std::vector<didivovuv_hotswaps::Hotswap>()> hotswaps;
  // The updated hotswap, none when it already had that swap, or the error.
  std::function<core::Result<std::optional<didivovuv_hotswaps::Hotswap>>(const std::string& id,
                                                                         const std::string& text)>
      add_swap;

  // Named call points of features built elsewhere.
  std::function<std::optional<RadialWorkspace>(const std::string& id)> workspace_find;
  std::function<core::Status()> workspace_apply;  // this platform's answer
  // The launched app's name, the launch error, or none when the app is unknown.
  std::function<std::optional<core::Result<std::string>>(const std::string& id)> quicklaunch_launch;
  std::function<void(const std::string& id)> chain_start;
};

// An entry of the hotswap options submenu.
struct HsOptionEntry {
  std::string id, name, summary;
};

inline constexpr std::chrono::milliseconds kPositionSettle{16};
inline constexpr std::chrono::milliseconds kShowSettle{30};
inline constexpr std::chrono::milliseconds kActionDelay{50};
inline constexpr std::chrono::milliseconds kChainDelay{80};
inline constexpr size_t kHsOptionRadialMax = 11;
inline constexpr size_t kHsOptionPickerMax = 24;

class RadialMenu {
 public:
  explicit RadialMenu(RadialPorts ports);

  // Key-press handler (dispatch thread).
  // Row 6: Escape while shown posts the clear; true when it claimed the key.
  bool escape_key();
  // Row 9: the menu's own shortcut matched; hold or toggle by the setting.
  void shortcut_pressed(const settings::Settings& s, int32_t x, int32_t y);
  // Key-up: the hold key's release confirms (shown) or ends the hold.
  bool key_released(platform::macos::Key key);
  // Buttons while shown: a left press selects, a right press goes back.
  bool button_pressed(bool left, bool right);
  // Every pointer move. While shown: the hover, the cursor on the page and,
  // in hold mode, the submenu expansion of the hovered item. Before that it
  // is remembered: a show ends with the hover where the pointer is then, so
  // moves made between the shortcut and the ring's appearance count.
  void pointer_moved(double x, double y);

  void show(int32_t x, int32_t y);
  void hit_test(double x, double y);
  void clear();
  void entries_clear();
  // Forgets the hold key and the closed-while-held mark (the input resets).
  void keys_reset();
  void back_job();
  void reshow_disabled(const std::string& disabled_id, int32_t x, int32_t y);
  void reinit(const nlohmann::ordered_json& items);
  void select();
  void dispatch(const std::string& source, const std::string& id, const std::optional<std::string>& parent,
                bool reopen_on_failure);
  // An item's action chosen outside the ring (the "Radial options" picker):
  // the dispatch without re-opening on failure; `parent` is an app profile's
  // workspace. A source or quick-setting id the menu does not know does
  // nothing (a DEBUG record).
  void radial_action_run(const std::string& source, const std::string& id,
                         const std::optional<std::string>& parent = std::nullopt);
  void expand_job(uint64_t delay_ms, int32_t index);
  void workspace_submenu_job(const std::string& workspace_id);
  void app_profile_submenu_show(const RadialWorkspace& w);

  // The hotswap options.
  std::optional<std::vector<HsOptionEntry>> hs_option_candidates(size_t max);
  std::optional<std::string> hs_option_pending_take();
  void hs_option_submenu_thread(int32_t x, int32_t y);
  void hs_option_file_thread(const std::string& hotswap_id, const std::string& text);

  // The items a show would list now (the "Radial options" picker too).
  std::vector<RadialItem> items(const settings::Settings& s, const std::optional<std::string>& disabled_id) const;

  // Read-only views of the state.
  bool visible() const { return visible_.load(); }
  int32_t hovered_index() const { return hovered_index_.load(); }
  int32_t hovered_part() const { return hovered_part_.load(); }
  int32_t size() const { return size_.load(); }
  std::pair<int32_t, int32_t> center() const { return {center_x_.load(), center_y_.load()}; }
  std::string trigger_mode() const;
  std::optional<platform::macos::Key> hold_key() const;
  bool dismissed_while_held() const { return dismissed_while_held_.load(); }
  std::vector<RadialEntry> entries() const;
  uint64_t show_generation() const { return show_generation_.load(); }
  std::string skin() const;

  // The names of the ports a working menu needs that are empty.
  std::vector<std::string> missing() const;

 private:
  void out(const std::string& line) const;
  void err(const std::string& line) const;
  void log(app::LogLevel level, const std::string& message) const;
  void sleep(std::chrono::milliseconds d) const;
  void call(const std::string& function, const nlohmann::ordered_json& args) const;
  void start(std::function<void()> work);
  void quick_setting(const std::string& id, bool reopen_on_failure);
  void toggle(const std::string& id);
  void center_action();
  void open_notes_submenu(const std::vector<RadialStarredNote>& notes);
  void cancel_expand_locked_free();
  // The hover, the page's cursor and the hold mode's expansion at (x, y).
  void hover_at(double x, double y);

  RadialPorts p_;

  std::atomic<bool> visible_{false};
  std::atomic<int32_t> center_x_{0}, center_y_{0}, size_{0};
  std::atomic<bool> center_button_{false};
  std::atomic<int32_t> hovered_index_{kHoverNone}, hovered_part_{-1};
  mutable std::mutex entries_mu_;
  std::vector<RadialEntry> entries_;
  mutable std::mutex mode_mu_;
  std::string trigger_mode_ = "toggle";
  std::optional<platform::macos::Key> hold_key_;
  std::atomic<bool> dismissed_while_held_{false};
  mutable std::mutex disabled_mu_;
  std::optional<std::string> disabled_split_id_;
  std::atomic<uint64_t> show_generation_{0};
  mutable std::mutex pending_mu_;
  std::optional<std::pair<uint64_t, std::string>> pending_hs_selection_;
  mutable std::mutex skin_mu_;
  std::string skin_ = "default";
  // The pointer's last position (none before the first move) and the
  // number of moves so far.
  mutable std::mutex pointer_mu_;
  std::optional<std::pair<double, double>> pointer_;
  uint64_t pointer_moves_ = 0;
  std::atomic<int32_t> pending_expand_index_{-1};
  mutable std::mutex expand_mu_;
  std::optional<core::SteadyTime> expand_started_;
  std::optional<std::string> pending_expand_id_;
};

}  // namespace quillon::radial_menu
