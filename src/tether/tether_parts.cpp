#include "tether/tether_parts.h"

#include <mutex>

namespace quillon::tether {

namespace {
std::mutex g_mu;
TetherParts& registry() {
  static auto* p = new TetherParts();  // never destroyed: tasks may run at exit
  return *p;
}
}  // namespace

void tether_parts_set(TetherParts parts) {
  std::lock_guard g(g_mu);
  registry() = std::move(parts);
}

TetherParts tether_parts() {
  std::lock_guard g(g_mu);
  return registry();
}

std::vector<std::string> tether_parts_missing() {
  auto p = tether_parts();
  std::vector<std::string> out;
  auto need = [&](bool present, const char* name) {
    if (!present) out.emplace_back(name);
  };
  need(bool(p.spawn), "spawn");
  need(bool(p.start_ticker), "start_ticker");
  need(bool(p.app_running), "app_running");
  need(bool(p.emit_to_all), "emit_to_all");
  need(bool(p.prompt_window.open), "prompt_window.open");
  need(bool(p.prompt_window.bring_up), "prompt_window.bring_up");
  need(bool(p.prompt_window.focus), "prompt_window.focus");
  need(bool(p.prompt_window.notify), "prompt_window.notify");
  need(bool(p.prompt_window.close), "prompt_window.close");
  need(bool(p.lan_start), "lan_start");
  need(bool(p.relay_run), "relay_run");
  need(bool(p.relay_stop), "relay_stop");
  need(bool(p.overlay.missing), "overlay.missing");
  need(bool(p.overlay.ensure_ready), "overlay.ensure_ready");
  need(bool(p.overlay.show), "overlay.show");
  need(bool(p.overlay.hide), "overlay.hide");
  need(bool(p.overlay.emit), "overlay.emit");
  need(bool(p.overlay.shown_note), "overlay.shown_note");
  need(bool(p.desk.feedback), "desk.feedback");
  need(bool(p.desk.front_app), "desk.front_app");
  need(bool(p.desk.selected_text), "desk.selected_text");
  need(bool(p.desk.pasteboard_has_file), "desk.pasteboard_has_file");
  need(bool(p.desk.activate_app), "desk.activate_app");
  need(bool(p.desk.finder_selection), "desk.finder_selection");
  need(bool(p.desk.deliver_text), "desk.deliver_text");
  need(bool(p.desk.pointer), "desk.pointer");
  need(bool(p.desk.replay_click), "desk.replay_click");
  need(bool(p.desk.clicks_taken), "desk.clicks_taken");
  return out;
}

}  // namespace quillon::tether
