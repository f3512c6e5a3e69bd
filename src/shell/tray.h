// The shell's status-bar (tray) icon: an icon image, a tooltip and a menu of
// plain and check items, with a menu-event handler (the clicked item's id) and
// an icon-event handler (clicks, enter, move, leave). The shell keeps one
// active tray, which the control surface reads and drives like a person's
// clicks. Items and the tray are created on the main thread; their state may
// be read from any thread.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/result.h"

namespace quillon::shell {

class App;

enum class MenuItemKind { Plain, Check };

class MenuItem {
 public:
  MenuItem(std::string id, std::string text, MenuItemKind kind, bool checked);
  const std::string& id() const { return id_; }
  const std::string& text() const { return text_; }
  bool is_check() const { return check_; }
  bool checked() const;
  void set_checked(bool on);
  bool enabled() const;
  void set_enabled(bool on);

 private:
  const std::string id_, text_;
  const bool check_;
  mutable std::mutex mu_;
  bool checked_;
  bool enabled_ = true;
};

core::Result<std::shared_ptr<MenuItem>> menu_item_new(std::string id, std::string text);
core::Result<std::shared_ptr<MenuItem>> check_menu_item_new(std::string id, std::string text, bool checked);

struct TrayIconEvent {
  enum class Kind { Click, DoubleClick, Enter, Move, Leave };
  enum class Button { Left, Right, Middle };
  enum class State { Down, Up };
  Kind kind = Kind::Click;
  Button button = Button::Left;
  State state = State::Up;
};

struct TrayIconSpec {
  std::vector<uint8_t> icon;  // PNG
  std::vector<std::shared_ptr<MenuItem>> menu;
  std::string tooltip;
  std::function<void(const std::string& item_id)> on_menu_event;
  std::function<void(const TrayIconEvent&)> on_icon_event;
};

class TrayIcon {
 public:
  explicit TrayIcon(TrayIconSpec spec);
  std::vector<uint8_t> icon() const;
  void set_icon(std::vector<uint8_t> png);
  std::string tooltip() const;
  void set_tooltip(std::string text);
  const std::vector<std::shared_ptr<MenuItem>>& items() const { return spec_.menu; }

  // A person choosing the item with this text (or id); false when there is
  // no such enabled item. Runs the menu handler on the caller's thread.
  bool activate(const std::string& text_or_id);
  void icon_event(const TrayIconEvent& event);

 private:
  TrayIconSpec spec_;
  mutable std::mutex mu_;
  std::vector<uint8_t> icon_;
};

// Builds the tray icon and makes it the shell's active tray. Fails when the
// icon is not a decodable image or the menu is empty.
core::Result<std::shared_ptr<TrayIcon>> tray_icon_build(TrayIconSpec spec);
// The active tray (null before one was built).
std::shared_ptr<TrayIcon> tray_active();

}  // namespace quillon::shell
