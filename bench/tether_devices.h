// Two instances of the built program signed in to one account on a local
// backend, for the tether benches: start, Tether on, pair both ways.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "support/page_client.h"
#include "support/program.h"
#include "support/temp_dir.h"

namespace quillon::bench {

using nlohmann::json;

// Polls `pred` every millisecond for up to `limit`.
inline bool until(const std::function<bool()>& pred, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (pred()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return pred();
}

struct Device {
  testing::TempDir root;
  std::unique_ptr<testing::Program> p;
  testing::Endpoint e;

  json cmd(const std::string& name, const json& args = json::object()) {
    auto r = testing::call(e, name, args.dump());
    return r.status == 200 ? json::parse(r.body) : json{{"error", r.body}};
  }
  void update(const std::function<void(json&)>& change) {
    auto s = cmd("get_settings");
    change(s);
    cmd("update_settings", {{"settings", s}});
  }
  // Signed in as `email` with Tether on and the push shortcut Ctrl+Alt+P.
  // Without `lan` it stays off the local network, so pushes take the relay.
  bool start(const std::string& backend_url, const std::string& computer_name, const std::string& email, bool lan) {
    std::filesystem::create_directories(root.path() / "quillex");
    testing::write_file(root.path() / "quillex" / "backend.json",
                        json{{"url", backend_url}, {"anonKey", "anon-bench"}}.dump());
    if (!lan)
      testing::write_file(root.path() / "quillex" / "tether_lan.json", json{{"interfaces", json::array()}}.dump());
    p = std::make_unique<testing::Program>(root.path());
    if (!p->wait_ready()) return false;
    e = testing::endpoint_of(p->main_window_url());
    p->control("/host", {{"computerName", computer_name}});
    cmd("auth_login", {{"email", email}, {"password", "pw"}});
    update([](json& s) {
      s["tetherEnabled"] = true;
      s["tetherPushShortcut"] = "Ctrl+Alt+P";
    });
    return true;
  }
  // The one peer's fingerprint after a refresh, or "".
  std::string peer() {
    cmd("tether_refresh");
    auto s = cmd("tether_status");
    return s.contains("peers") && s["peers"].size() == 1 ? s["peers"][0].value("device_fingerprint", "") : "";
  }
  void push_shortcut() { p->control("/keys", {{"keys", {{{"key", "KeyP"}, {"modifiers", {"ctrl", "alt"}}}}}}); }
  void exit() {
    if (!p) return;
    p->control("/exit", {{"code", 0}});
    p->wait_exit();
  }
};

// Each device answers "yes" about the other; their fingerprints, or "" when
// they did not see each other.
inline bool pair_devices(Device& a, Device& b, std::string& fp_a, std::string& fp_b) {
  if (!until([&] { return !(fp_b = a.peer()).empty(); }) || !until([&] { return !(fp_a = b.peer()).empty(); }))
    return false;
  a.cmd("tether_pair_decide", {{"deviceFingerprint", fp_b}, {"answer", "yes"}});
  b.cmd("tether_pair_decide", {{"deviceFingerprint", fp_a}, {"answer", "yes"}});
  return until([&] { return a.cmd("tether_status")["pairing"][0] == "paired"; }) &&
         until([&] { return b.cmd("tether_status")["pairing"][0] == "paired"; });
}

}  // namespace quillon::bench
