#include "platform/macos/panels/overlay_panels.h"

#include <algorithm>
#include <mutex>
#include <set>
#include <vector>

#include "platform/host/panels.h"
#include "app/logger.h"
#include "platform/macos/main_thread.h"
#include "platform/macos/panels/panel_convert.h"

namespace quillon::platform::macos {
namespace {

constexpr std::string_view kLogTarget = "mac/panel";

// Serial numbers of converted windows; only grows.
class ConvertedList {
 public:
  // True when the window was not in the list (and now is).
  bool insert(const host::NativeWindow& w) {
    std::lock_guard g(mu_);
    if (std::find(serials_.begin(), serials_.end(), w.serial()) != serials_.end()) return false;
    serials_.push_back(w.serial());
    return true;
  }

 private:
  std::mutex mu_;
  std::vector<uint64_t> serials_;
};

ConvertedList& overlay_list() {
  static ConvertedList* l = new ConvertedList();
  return *l;
}

ConvertedList& key_panel_list() {
  static ConvertedList* l = new ConvertedList();
  return *l;
}

struct LoggedLabels {
  std::mutex mu;
  std::set<std::string, std::less<>> labels;
};

LoggedLabels& logged_labels() {
  static LoggedLabels* l = new LoggedLabels();
  return *l;
}

struct PopupCell {
  std::mutex mu;
  std::shared_ptr<host::NativeWindow> window;
};

PopupCell& popup_cell() {
  static PopupCell* c = new PopupCell();
  return *c;
}

const char* bool_text(bool v) { return v ? "true" : "false"; }

}  // namespace

bool panel_conversion_note(std::string_view label) {
  {
    std::lock_guard g(logged_labels().mu);
    if (!logged_labels().labels.emplace(label).second) return false;
  }
  app::session_log_line(app::LogLevel::Info, kLogTarget,
           "window '" + std::string(label) + "' converted to a panel (kept for the process lifetime)");
  return true;
}

bool panel_label_converted(std::string_view label) {
  std::lock_guard g(logged_labels().mu);
  return logged_labels().labels.count(std::string(label)) > 0;
}

void overlay_panel_show(const PanelTarget& window) {
  if (!window.native) return;
  panel_conversion_note(window.label);
  std::shared_ptr<host::NativeWindow> native = window.native;
  post_to_main_thread([native] {
    if (overlay_list().insert(*native)) panel_convert_nonactivating(*native, kPopUpMenuWindowLevel, PanelFocus::NotFocusable);
    native->set_ignores_mouse_events(true);
    native->order_front_regardless();
    native->set_level(kPopUpMenuWindowLevel);
  });
}

void overlay_panel_hide(const PanelTarget& window) {
  if (!window.native) return;
  std::shared_ptr<host::NativeWindow> native = window.native;
  post_to_main_thread([native] { native->order_out(); });
}

bool key_panel_present(const PanelTarget& window) {
  if (!window.native) return false;
  panel_conversion_note(window.label);
  std::shared_ptr<host::NativeWindow> native = window.native;
  post_to_main_thread([native] { key_panel_show(native); });
  return true;
}

void key_panel_show(const std::shared_ptr<host::NativeWindow>& native) {
  if (!native) return;
  if (key_panel_list().insert(*native)) {
    bool swapped = panel_convert_nonactivating(*native, kFloatingWindowLevel, PanelFocus::Focusable);
    app::session_log_line(app::LogLevel::Info, kLogTarget, std::string("key panel installed (class_swapped=") + bool_text(swapped) + ")");
  }
  native->set_ignores_mouse_events(false);
  native->make_key_and_order_front();
}

void popup_panel_startup(bool popup_window_exists, std::shared_ptr<host::NativeWindow> native) {
  if (!popup_window_exists) {
    app::session_log_line(app::LogLevel::Warn, kLogTarget, "popup window missing — panel not installed");
    return;
  }
  if (!native) {
    app::session_log_line(app::LogLevel::Warn, kLogTarget, "popup has no NSWindow — panel not installed");
    return;
  }
  post_to_main_thread([native] { popup_panel_install(native); });
}

void popup_panel_install(const std::shared_ptr<host::NativeWindow>& native) {
  if (!native) return;
  bool swapped = panel_convert_nonactivating(*native, kPopUpMenuWindowLevel, PanelFocus::NotFocusable);
  native->set_ignores_mouse_events(true);
  popup_ignores_mouse().store(true);
  {
    std::lock_guard g(popup_cell().mu);
    popup_cell().window = native;
  }
  app::session_log_line(app::LogLevel::Info, kLogTarget,
           std::string("popup installed as non-activating panel (class_swapped=") + bool_text(swapped) + ")");
}

void popup_hide_step(const std::shared_ptr<host::NativeWindow>& native) {
  if (!native) return;
  native->order_out();
  native->set_ignores_mouse_events(true);
  popup_ignores_mouse().store(true);
}

std::shared_ptr<host::NativeWindow> popup_window() {
  std::lock_guard g(popup_cell().mu);
  return popup_cell().window;
}

std::atomic<bool>& popup_ignores_mouse() {
  static std::atomic<bool> flag{false};
  return flag;
}

}  // namespace quillon::platform::macos
