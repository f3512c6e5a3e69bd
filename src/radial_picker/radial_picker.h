// The radial options picker ("Radial options"): the radial menu's choices as
// a flat list in the overlay page "workspace-picker", each row under a
// one-key tag — workspaces (a workspace with several app profiles gives one
// row per app profile), monitor profiles, quick-launch applications, chains,
// quick settings (fixed digits) and up to five starred notes after "Open
// Notes". Typing a tag commits its row: an on/off quick setting toggles in
// place (the page flashes the row), "HS Option" turns the list into the
// hotswap options view (the selection filed as a swap of a hotswap), and
// every other row closes the picker and runs its action on a thread of its
// own, ending the mode that launched the picker too.
//
// One `RadialPicker` holds the picker's state; everything outside it — the
// radial menu's items and actions, the workspace store, starred notes, the
// hotswap candidates, the window and its page hooks, threads, console and
// log lines — comes through `RadialPickerPorts`, which the wiring fills
// (lib/wire_pickers.cpp) and a test fills with fakes.
//
// Threads: `open` runs on the launching mode's thread and waits for the
// page; commits and closes run one after another on the modes' serial
// channel; actions and the hotswap view run on threads of the pickers'
// group. The flags and generation are atomics; the rows are behind a lock
// held only to find or replace them.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/result.h"

namespace quillon::radial_picker {

inline constexpr char kRadialPickerLabel[] = "workspace-picker";
inline constexpr int32_t kRadialPickerWidth = 1020, kRadialPickerHeight = 640;
inline constexpr char kRadialOptionsTitle[] = "Radial options";
inline constexpr char kHotswapOptionsTitle[] = "File selection as\u2026";
inline constexpr std::string_view kLetterTags = "ABCDEFGHJKLMNOPQRSTUVWXYZ";  // no I
inline constexpr size_t kStarredNotesMax = 5;
inline constexpr size_t kHotswapOptionsMax = 24;

// One radial menu item as the picker reads it. `kind`: "workspace",
// "monitor", "quicklaunch", "chain" or "quick_setting". An item divided in
// two halves (a pair of sub-options) carries both.
struct RadialPickerSubOptions {
  std::string firstId, secondId, firstLabel, secondLabel;
};
struct RadialPickerSource {
  std::string id, label, summary, kind, state;
  bool isActive = false, hasSubmenu = false;
  std::optional<RadialPickerSubOptions> subOptions;
};
// The radial items for the current settings, with the active workspace.
struct RadialPickerInput {
  std::vector<RadialPickerSource> items;
  std::optional<std::string> activeWorkspaceId;
};

struct RadialPickerAppProfile {
  std::string id, name;
  size_t cells = 0;  // cell assignments over all its monitors
};
struct RadialPickerWorkspace {
  std::string id, name;
  std::optional<std::string> activeAppProfileId;
  std::vector<RadialPickerAppProfile> appProfiles;
};
struct RadialPickerNote {
  std::string id, title;
};
struct RadialPickerHsOption {
  std::string id, name, summary;
};

// One row, in display order. `source`: a radial item kind, "app_profile",
// "note" or "hotswap"; `extra`: an app profile's workspace id.
struct RadialPickerItem {
  std::string tag, source, id, name, summary, state;
  std::optional<std::string> extra;
  bool isActive = false;
  bool operator==(const RadialPickerItem&) const = default;
};

struct RadialPickerPorts {
  // The radial menu's items now; an error when the settings cannot be read.
  std::function<core::Result<RadialPickerInput>()> radial_items;
  std::function<core::Result<std::optional<RadialPickerWorkspace>>(const std::string& id)> workspace_find;
  std::function<std::vector<RadialPickerNote>()> starred_notes;
  // Runs a row's action as the radial menu would (blocks; an unknown source
  // or id does nothing).
  std::function<void(const std::string& source, const std::string& id, const std::optional<std::string>& extra)>
      action_run;

  // The hotswap options: the candidates for the selection (which they
  // capture; none when there is no selection or no hotswap), the captured
  // selection (taken once), and filing it onto a hotswap (blocks).
  std::function<std::optional<std::vector<RadialPickerHsOption>>(size_t max)> hs_candidates;
  std::function<std::optional<std::string>()> hs_selection_take;
  std::function<void(const std::string& hotswap_id, const std::string& text)> hs_option_run;
  std::function<void(std::string_view notes)> notes_play;

  // The mode that launched the picker ends with it (Escape while dispatched).
  std::function<void()> invoker_end;

  // The window "workspace-picker", as the app picker's.
  std::function<core::Status()> window_ready;
  std::function<bool()> window_exists;
  std::function<void(int32_t width, int32_t height)> window_place;
  std::function<void()> window_show, window_hide;
  std::function<void(const std::string& function, const nlohmann::ordered_json& args)> hook;

  std::function<core::Status(std::function<void()>)> spawn;
  // The keyboard hook's pending-key latch (a Space held over an overlay).
  std::function<void()> key_latch_clear;
  // Standard output, and a WARN record of the session log (target "didivovuv").
  std::function<void(const std::string&)> out, warn;
};

// The digit of a quick setting with a fixed tag ("qs:expansion" 1 ...
// "qs:new_hotswap" 9, "qs:hs_option" 0), none for the rest.
std::optional<char> radial_picker_fixed_tag(std::string_view id);
// The rows for the radial items: app profiles of multi-profile workspaces,
// sub-option pairs, starred notes after "Open Notes", then the tags (rows
// past the 25th letter are dropped; fixed digits stay).
std::vector<RadialPickerItem> radial_picker_rows(
    const RadialPickerInput& input,
    const std::function<core::Result<std::optional<RadialPickerWorkspace>>(const std::string&)>& workspace_find,
    const std::vector<RadialPickerNote>& starred);
// The hotswap options view's rows: "New HS" under its fixed digit, then one
// lettered row per candidate.
std::vector<RadialPickerItem> radial_picker_hotswap_rows(const std::vector<RadialPickerHsOption>& options);
// {title, items: [{tag, name, summary, isActive, source, state}], grouped: true, flashTag}
nlohmann::ordered_json radial_picker_payload(std::string_view title, const std::vector<RadialPickerItem>& rows,
                                             const std::optional<std::string>& flash_tag);

class RadialPicker {
 public:
  explicit RadialPicker(RadialPickerPorts ports);

  // Lists the rows and shows the page (returns once shown, or at once when
  // there is nothing to show or it is already open).
  void open();
  std::vector<RadialPickerItem> items() const;
  // Commits the row tagged c (a letter or digit; other characters and
  // unknown tags are ignored).
  void commit(char c);
  void close();
  // Re-initialises the page (when the window exists), without resizing.
  void refresh(std::string_view title, const std::vector<RadialPickerItem>& rows,
               const std::optional<std::string>& flash_tag) const;
  // The hotswap options view: thread body started by "HS Option".
  void hotswap_options_show();

  bool is_open() const { return open_.load(); }
  // The view reads the selection: keys are not taken meanwhile.
  bool selection_busy() const { return selection_busy_.load(); }
  bool hotswap_view() const { return hotswap_view_.load(); }
  uint64_t generation() const { return gen_.load(); }
  std::vector<RadialPickerItem> rows() const;

 private:
  void out(const std::string& line) const;
  void page_clear() const;
  void set_rows(std::vector<RadialPickerItem> rows);
  void start(std::function<void()> work);

  RadialPickerPorts p_;
  std::atomic<bool> open_{false};
  std::atomic<uint64_t> gen_{0};
  std::atomic<bool> hotswap_view_{false};
  std::atomic<bool> selection_busy_{false};
  mutable std::mutex rows_mu_;
  std::vector<RadialPickerItem> rows_;
};

}  // namespace quillon::radial_picker
