// The tray icon and its menu: "Show Window", "Disable Expansion" (a check
// item, checked while expansion is off), "Permissions…" and "Quit". The icon
// is the application's mark, grayscale while expansion is off. Built once by
// the start-up routine on the main thread; the handlers run on the main thread.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "core/result.h"
#include "core/set_once.h"
#include "shell/tray.h"

namespace quillon::shell {
class App;
}

namespace quillon::lib {

inline constexpr const char* kTrayTooltip = "Zorva Quillon";

core::Status tray_install(shell::App& app);
void tray_menu_on_event(shell::App& app, const std::string& id);
void tray_icon_on_event(shell::App& app, const shell::TrayIconEvent& event);

// The tray slot and the "Disable Expansion" item slot.
std::shared_ptr<shell::TrayIcon> tray_slot();
core::SetOnce<std::shared_ptr<shell::MenuItem>>& expansion_item_slot();

// The check mark of "Disable Expansion", the tray icon and the main window's
// icon for the expansion switch's state (a follower of the switch).
void tray_expansion_icons_set(bool off);

}  // namespace quillon::lib
