#include "lib/tray.h"

#include <filesystem>
#include <iterator>
#include <mutex>

#include "core/env.h"
#include "core/panic.h"
#include "settings/store/settings_store.h"
#include "shell/app.h"
#include "shell/hooks.h"
#include "shell/windows.h"
#include "shell/windows_browser.h"
#include "windows/app_icon.h"
#include "expansion/expansion_switch.h"
#include "mouse_throttle/mouse_throttle.h"
#include "windows/page_events.h"
#include "windows/precreate.h"
#include "windows/settings_access.h"

namespace quillon::lib {

namespace {

std::mutex& slot_mu() {
  static auto* m = new std::mutex();
  return *m;
}
std::shared_ptr<shell::TrayIcon>& tray_cell() {
  static auto* t = new std::shared_ptr<shell::TrayIcon>();
  return *t;
}

std::optional<std::vector<uint8_t>> read_icon_file(const std::filesystem::path& p) {
  auto text = core::env().read_file(p);
  if (!text) return std::nullopt;
  std::vector<uint8_t> bytes(text->begin(), text->end());
  if (!windows::png_decode_rgba(bytes)) return std::nullopt;
  return bytes;
}

void show_main(shell::App& app) {
  auto w = windows::main_window_get(app);
  if (!w) return;
  (*w)->show();
  (*w)->unminimize();
  (*w)->set_focus();
  // The page itself opens in a browser where a desktop exists.
  shell::window_open_in_browser(app, **w);
}

}  // namespace

std::shared_ptr<shell::TrayIcon> tray_slot() {
  std::lock_guard g(slot_mu());
  return tray_cell();
}

core::SetOnce<std::shared_ptr<shell::MenuItem>>& expansion_item_slot() {
  static auto* s = new core::SetOnce<std::shared_ptr<shell::MenuItem>>();
  return *s;
}

void tray_expansion_icons_set(bool off) {
  if (auto* item = expansion_item_slot().get()) (*item)->set_checked(off);
  auto icon_png = [off] {
    if (off) return windows::expansion_off_icon_png();
    auto e = windows::embedded_icon_png();
    return std::vector<uint8_t>(e.begin(), e.end());
  };
  if (auto t = tray_slot()) t->set_icon(icon_png());
  if (auto m = shell::window_find("main")) m->set_icon(icon_png());
}

core::Status tray_install(shell::App& app) {
  auto quit = shell::menu_item_new("quit", "Quit");
  if (!quit) return core::err(quit.error());
  auto show = shell::menu_item_new("show", "Show Window");
  if (!show) return core::err(show.error());
  auto s = settings::settings_current();
  const bool disabled = s ? s->expansionDisabled : false;
  auto expansion = shell::check_menu_item_new("disable_expansion", "Disable Expansion", disabled);
  if (!expansion) return core::err(expansion.error());
  expansion_item_slot().set(*expansion);
  auto permissions = shell::menu_item_new("permissions", "Permissions\xE2\x80\xA6");
  if (!permissions) return core::err(permissions.error());

  std::vector<uint8_t> icon;
  if (disabled) {
    const auto& gray = windows::expansion_off_icon_png();
    if (!windows::png_decode_rgba(gray)) core::panic("Failed to load gray tray icon");
    icon = gray;
  } else if (auto f = read_icon_file("icons/icon.png")) {
    icon = std::move(*f);
  } else if (auto f2 = read_icon_file("icons/32x32.png")) {
    icon = std::move(*f2);
  } else {
    auto embedded = windows::embedded_icon_png();
    if (!windows::png_decode_rgba(embedded)) core::panic("Failed to load tray icon");
    icon.assign(embedded.begin(), embedded.end());
  }

  shell::App* a = &app;
  shell::TrayIconSpec spec;
  spec.icon = std::move(icon);
  spec.menu = {*show, *expansion, *permissions, *quit};
  spec.tooltip = kTrayTooltip;
  spec.on_menu_event = [a](const std::string& id) { tray_menu_on_event(*a, id); };
  spec.on_icon_event = [a](const shell::TrayIconEvent& e) { tray_icon_on_event(*a, e); };
  auto tray = shell::tray_icon_build(std::move(spec));
  if (!tray) return core::err(tray.error());
  {
    std::lock_guard g(slot_mu());
    tray_cell() = *tray;
  }
  return {};
}

void tray_menu_on_event(shell::App& app, const std::string& id) {
  if (id == "quit") {
    // A throttled pointer speed must not outlive the program.
    mouse_throttle::mouse_throttle_force_restore();
    app.request_exit(0);
  } else if (id == "show") {
    show_main(app);
  } else if (id == "permissions") {
    show_main(app);
    windows::emit_to_pages("mac-permissions-open", nullptr);
  } else if (id == "disable_expansion") {
    // A failed save is logged by the switch; the tray has no one to answer.
    (void)expansion::expansion_switch_toggle("tray");
  }
}

void tray_icon_on_event(shell::App& app, const shell::TrayIconEvent& e) {
  if (e.kind == shell::TrayIconEvent::Kind::Click && e.button == shell::TrayIconEvent::Button::Left &&
      e.state == shell::TrayIconEvent::State::Up)
    show_main(app);
}

}  // namespace quillon::lib
