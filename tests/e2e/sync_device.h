// One device of the sync end-to-end suites: the built program with its own
// data folder, pointed at a backend, signed in as the suites' account, and
// driven over /ipc. Offline is a proxy at a closed port.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "support/http_client.h"
#include "support/page_client.h"
#include "support/program.h"
#include "support/temp_dir.h"

namespace quillon::testing {

class SyncDevice {
 public:
  SyncDevice(const std::filesystem::path& root, const std::string& backend_url, int index) : index_(index) {
    std::filesystem::create_directories(root / "quillex");
    write_file(root / "quillex" / "backend.json", nlohmann::json{{"url", backend_url}, {"anonKey", "anon-e2e"}}.dump());
    p_ = std::make_unique<Program>(root, std::map<std::string, std::string>{{"ZORVA_SYNC_AUTO", "0"}});
  }
  bool start(std::string& why) {
    if (!p_->wait_ready()) {
      why = p_->stderr_text();
      return false;
    }
    e_ = endpoint_of(p_->main_window_url());
    auto login = call(e_, "auth_login", nlohmann::json{{"email", "dana@example.com"}, {"password", "pw-dana"}}.dump());
    if (login.status != 200 || nlohmann::json::parse(login.body)["success"] != true) {
      why = login.body;
      return false;
    }
    return true;
  }
  HttpResult run(const std::string& name, const nlohmann::json& body = nlohmann::json::object()) {
    return call(e_, name, body.dump());
  }
  nlohmann::json get(const std::string& name) {
    auto r = run(name);
    EXPECT_EQ(r.status, 200) << name << ": " << r.body;
    return r.status == 200 ? nlohmann::json::parse(r.body) : nlohmann::json();
  }
  void set_offline(bool offline, uint16_t dead_port) {
    nlohmann::json config = {{"enabled", offline},
                             {"url", offline ? "http://127.0.0.1:" + std::to_string(dead_port) : ""}};
    auto r = run("set_proxy_config", {{"config", config}});
    EXPECT_EQ(r.status, 200) << r.body;
    offline_ = offline;
  }
  bool offline() const { return offline_; }
  int index() const { return index_; }
  // A pass: its result.
  nlohmann::json pass() {
    auto r = run("sync_now");
    EXPECT_EQ(r.status, 200) << "device " << index_ << ": " << r.body;
    return r.status == 200 ? nlohmann::json::parse(r.body) : nlohmann::json();
  }
  void stop() {
    p_->control("/exit", {{"code", 0}});
    EXPECT_EQ(p_->wait_exit(), 0);
  }
  // The sync and command lines of the session log.
  std::string log() const {
    std::string out;
    const std::string text = p_->session_log_text();
    size_t pos = 0;
    while (pos < text.size()) {
      size_t end = text.find('\n', pos);
      if (end == std::string::npos) end = text.size();
      const std::string line = text.substr(pos, end - pos);
      if (line.find("[sync") != std::string::npos || line.find("[ipc") != std::string::npos) out += line + "\n";
      pos = end + 1;
    }
    return out;
  }

 private:
  int index_;
  bool offline_ = false;
  std::unique_ptr<Program> p_;
  Endpoint e_;
};

}  // namespace quillon::testing
