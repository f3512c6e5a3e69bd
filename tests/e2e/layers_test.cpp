// Key layers and the keyboard inverter on the real program, signed in against
// the local backend, with keys played through the control server into a
// simulated application: a held layer trigger turns a key into text, and the
// inverter's trigger key held mirrors a key ("a" types "ñ").
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include <nlohmann/json.hpp>

#include "local_backend/local_backend.h"
#include "support/page_client.h"
#include "support/program.h"
#include "support/temp_dir.h"

using namespace quillon::testing;
using namespace std::chrono_literals;
using nlohmann::json;

namespace {

bool eventually(const std::function<bool()>& pred, std::chrono::milliseconds limit = 5s) {
  auto until = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < until) {
    if (pred()) return true;
    std::this_thread::sleep_for(10ms);
  }
  return pred();
}

class Layers : public ::testing::Test {
 protected:
  void SetUp() override {
    auto b = quillon::local_backend::LocalBackend::start({backend_dir_.path(), 0, std::nullopt});
    ASSERT_TRUE(b.ok()) << b.error();
    backend_ = std::move(*b);
    ASSERT_TRUE(backend_->store().add_user("lee@example.com", "pw-lee").ok());
    std::filesystem::create_directories(root_.path() / "quillex");
    write_file(root_.path() / "quillex" / "backend.json",
               json{{"url", backend_->url()}, {"anonKey", "anon-e2e"}}.dump());
    p_ = std::make_unique<Program>(root_.path());
    ASSERT_TRUE(p_->wait_ready()) << p_->stderr_text();
    e_ = endpoint_of(p_->main_window_url());
    auto login = call(e_, "auth_login", R"({"email":"lee@example.com","password":"pw-lee"})");
    ASSERT_EQ(login.status, 200) << login.body;
    auto app = p_->control("/apps", {{"bundleId", "com.example.editor"}, {"name", "Editor"}, {"text", ""}});
    ASSERT_TRUE(app.contains("pid")) << app.dump();
  }
  void TearDown() override {
    if (!p_) return;
    p_->control("/exit", {{"code", 0}});
    EXPECT_EQ(p_->wait_exit(), 0);
  }
  void update_settings(const std::function<void(json&)>& change) {
    auto settings = json::parse(call(e_, "get_settings").body);
    change(settings);
    auto r = call(e_, "update_settings", json{{"settings", settings}}.dump());
    ASSERT_EQ(r.status, 200) << r.body;
  }
  void keys(json list) {
    auto r = p_->control("/keys", {{"keys", std::move(list)}});
    ASSERT_EQ(r.value("ok", false), true) << r.dump();
  }
  json focused() { return p_->state()["focused"]; }

  TempDir root_, backend_dir_;
  std::unique_ptr<quillon::local_backend::LocalBackend> backend_;
  std::unique_ptr<Program> p_;
  Endpoint e_;
};

TEST_F(Layers, AHeldTriggerTurnsAKeyIntoTheLayersText) {
  update_settings([](json& s) {
    s["keyboardLayersEnabled"] = true;
    s["keyboardLayers"] = json::array(
        {{{"id", "l-d"}, {"name", "Words"}, {"triggerKey", "d"}, {"mappings", {{"H", "hello"}}}}});
  });
  keys(json::array({{{"key", "d"}, {"action", "down"}},
                    {{"waitMs", 300}},
                    {{"key", "h"}},
                    {{"key", "d"}, {"action", "up"}}}));
  EXPECT_TRUE(eventually([&] { return focused()["text"] == "hello"; })) << focused().dump()
                                                                         << p_->session_log_text();
}

TEST_F(Layers, TheInverterTriggerHeldMirrorsAKey) {
  update_settings([](json& s) { s["keyboardInverterEnabled"] = true; });
  keys(json::array({{{"key", "F7"}, {"action", "down"}},
                    {{"key", "a"}},
                    {{"key", "F7"}, {"action", "up"}}}));
  EXPECT_TRUE(eventually([&] { return focused()["text"] == "ñ"; })) << focused().dump() << p_->session_log_text();
  // Released: keys type as they are.
  keys(json::array({{{"key", "a"}}}));
  EXPECT_TRUE(eventually([&] { return focused()["text"] == "ña"; })) << focused().dump();
}

}  // namespace
