#include "shell/tray.h"

namespace quillon::shell {

namespace {
std::mutex& active_mu() {
  static auto* m = new std::mutex();
  return *m;
}
std::shared_ptr<TrayIcon>& active() {
  static auto* t = new std::shared_ptr<TrayIcon>();
  return *t;
}
bool looks_like_png(const std::vector<uint8_t>& b) {
  static const uint8_t kSig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  return b.size() > 8 && std::equal(kSig, kSig + 8, b.begin());
}
}  // namespace

MenuItem::MenuItem(std::string id, std::string text, MenuItemKind kind, bool checked)
    : id_(std::move(id)), text_(std::move(text)), check_(kind == MenuItemKind::Check), checked_(checked) {}

bool MenuItem::checked() const {
  std::lock_guard g(mu_);
  return checked_;
}
void MenuItem::set_checked(bool on) {
  std::lock_guard g(mu_);
  checked_ = on;
}
bool MenuItem::enabled() const {
  std::lock_guard g(mu_);
  return enabled_;
}
void MenuItem::set_enabled(bool on) {
  std::lock_guard g(mu_);
  enabled_ = on;
}

core::Result<std::shared_ptr<MenuItem>> menu_item_new(std::string id, std::string text) {
  if (id.empty()) return core::err("a menu item needs an id");
  return std::make_shared<MenuItem>(std::move(id), std::move(text), MenuItemKind::Plain, false);
}

core::Result<std::shared_ptr<MenuItem>> check_menu_item_new(std::string id, std::string text, bool checked) {
  if (id.empty()) return core::err("a menu item needs an id");
  return std::make_shared<MenuItem>(std::move(id), std::move(text), MenuItemKind::Check, checked);
}

TrayIcon::TrayIcon(TrayIconSpec spec) : spec_(std::move(spec)), icon_(spec_.icon) {}

std::string TrayIcon::tooltip() const {
  std::lock_guard g(mu_);
  return spec_.tooltip;
}

void TrayIcon::set_tooltip(std::string text) {
  std::lock_guard g(mu_);
  spec_.tooltip = std::move(text);
}

std::vector<uint8_t> TrayIcon::icon() const {
  std::lock_guard g(mu_);
  return icon_;
}
void TrayIcon::set_icon(std::vector<uint8_t> png) {
  std::lock_guard g(mu_);
  icon_ = std::move(png);
}

bool TrayIcon::activate(const std::string& text_or_id) {
  for (const auto& item : spec_.menu) {
    if (item->text() != text_or_id && item->id() != text_or_id) continue;
    if (!item->enabled()) return false;
    if (spec_.on_menu_event) spec_.on_menu_event(item->id());
    return true;
  }
  return false;
}

void TrayIcon::icon_event(const TrayIconEvent& event) {
  if (spec_.on_icon_event) spec_.on_icon_event(event);
}

core::Result<std::shared_ptr<TrayIcon>> tray_icon_build(TrayIconSpec spec) {
  if (spec.menu.empty()) return core::err("a tray menu needs items");
  if (!looks_like_png(spec.icon)) return core::err("tray icon is not a PNG image");
  auto t = std::make_shared<TrayIcon>(std::move(spec));
  std::lock_guard g(active_mu());
  active() = t;
  return t;
}

std::shared_ptr<TrayIcon> tray_active() {
  std::lock_guard g(active_mu());
  return active();
}

}  // namespace quillon::shell
