// The mouse menu on screen: a round menu of chosen snippets centred on the
// pointer. Showing builds the entries (snippets that exist and are enabled,
// named by label, title, a preview of the content, or the snippet's name),
// sizes and places the "mouse-menu" window and hands the entries to its page
// as JSON arguments; the router highlights the sector under the pointer;
// expanding delivers the highlighted entry's snippet into the application
// in front (nothing typed has to be deleted); hiding closes it.
//
// MouseMenu keeps the menu's state: the shown entries under their own lock,
// the geometry as atomics (read on the dispatch thread without locking), and
// the trigger's hold key and mode under theirs. show, expand and hide run as
// hook-worker jobs; pointer_moved runs on the dispatch thread. Console lines
// begin with "[MouseMenu]".
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "mouse_menu/menu_data.h"
#include "platform/macos/tap/key.h"
#include "snippets/snippet.h"

namespace quillon::mouse_menu {

inline constexpr char kMenuWindow[] = "mouse-menu";
inline constexpr size_t kPreviewChars = 120;

// 400 pixels for fewer than 4 entries, 480 for 4 to 6, 560 from 7, times the
// display's scale factor (saturated to 32 bits).
int32_t mouse_menu_size(size_t entries, double scale);
// The entry under the pointer at (dx, dy) from the centre: none within a
// tenth of the radius, else equal sectors clockwise from straight up.
int32_t mouse_menu_sector(double dx, double dy, size_t entries, int32_t size);
// The content with tags removed and entities decoded for a rich snippet, every
// run of white space one space, cut to 120 characters and "…".
std::string mouse_menu_preview(const snippets::Snippet& s);
// The first of label, title, preview and name that is not blank.
std::string mouse_menu_display_name(const MouseMenuItem& item, const snippets::Snippet& s);

struct ShownEntry {
  std::string snippet_id;
  std::string abbreviation;
  std::string name;
  bool rich_text = false;
};

struct MenuEntries {
  nlohmann::ordered_json items = nlohmann::ordered_json::array();  // [{id, name, abbreviation, snippetId}]
  std::vector<ShownEntry> shown;
};
// The entries of the items whose snippet exists and is not disabled, in order.
MenuEntries mouse_menu_entries(const std::vector<MouseMenuItem>& items, const std::vector<snippets::Snippet>& all);

class MouseMenu {
 public:
  // Opens the menu centred on (x, y) in pixels.
  void show(int32_t x, int32_t y);
  // Expands the highlighted entry and closes the menu.
  void expand();
  // Closes the menu without expanding.
  void hide();
  // The router's pointer movement while the menu is visible: highlights and
  // tells the page the offset from the centre.
  void pointer_moved(double x, double y);

  bool visible() const { return visible_.load(); }
  // Tests of the features that ask whether the menu is open.
  void set_visible_for_testing(bool on) { visible_.store(on); }
  int32_t highlighted() const { return highlighted_.load(); }
  int32_t size() const { return size_.load(); }
  std::vector<ShownEntry> shown() const;

  // The trigger as the shortcut row stored it: "hold" or "toggle", and the
  // key whose release picks in hold mode.
  void set_trigger(std::string mode, std::optional<platform::macos::Key> hold_key);
  std::string trigger_mode() const;
  std::optional<platform::macos::Key> hold_key() const;

 private:
  mutable std::mutex entries_mu_;
  std::vector<ShownEntry> shown_;
  std::atomic<int32_t> cx_{0}, cy_{0}, size_{0}, highlighted_{-1};
  std::atomic<bool> visible_{false};
  mutable std::mutex trigger_mu_;
  std::string trigger_mode_ = "hold";
  std::optional<platform::macos::Key> hold_key_;
};

// The program's menu.
MouseMenu& mouse_menu();

}  // namespace quillon::mouse_menu
