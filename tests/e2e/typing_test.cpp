// The typing stage on the real program, signed in against the local
// backend: a chord typed into a simulated application fires its text, an
// expansion is counted in the time-saved statistics, and typed characters
// sound through the host's recording output once the settings turn the
// notes on.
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

class Typing : public ::testing::Test {
 protected:
  void SetUp() override {
    auto b = quillon::local_backend::LocalBackend::start({backend_dir_.path(), 0, std::nullopt});
    ASSERT_TRUE(b.ok()) << b.error();
    backend_ = std::move(*b);
    ASSERT_TRUE(backend_->store().add_user("dana@example.com", "pw-dana").ok());
    std::filesystem::create_directories(root_.path() / "quillex");
    write_file(root_.path() / "quillex" / "backend.json",
               json{{"url", backend_->url()}, {"anonKey", "anon-e2e"}}.dump());
    p_ = std::make_unique<Program>(root_.path());
    ASSERT_TRUE(p_->wait_ready()) << p_->stderr_text();
    e_ = endpoint_of(p_->main_window_url());
    auto login = call(e_, "auth_login", R"({"email":"dana@example.com","password":"pw-dana"})");
    ASSERT_EQ(login.status, 200) << login.body;
    ASSERT_EQ(json::parse(login.body)["success"], true) << login.body;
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
  void type(const std::string& text) { ASSERT_EQ(p_->control_status("/keys", {{"text", text}}), 200); }
  json focused() { return p_->state()["focused"]; }

  TempDir root_, backend_dir_;
  std::unique_ptr<quillon::local_backend::LocalBackend> backend_;
  std::unique_ptr<Program> p_;
  Endpoint e_;
};

TEST_F(Typing, AChordTypesItsTextInsteadOfItsKeys) {
  update_settings([](json& s) {
    s["chordsEnabled"] = true;
    s["chords"] = json::array({{{"id", "c-hi"},
                                {"keys", {"j", "k"}},
                                {"action", {{"type", "text"}, {"content", "hi there"}}},
                                {"label", "Greeting"}}});
  });
  std::this_thread::sleep_for(300ms);  // a rest before the chord
  type("jk");
  ASSERT_TRUE(eventually([&] { return focused()["text"] == "hi there"; })) << focused().dump()
                                                                           << p_->session_log_text();
  // Keys that form no chord reach the field in order.
  std::this_thread::sleep_for(300ms);
  type("jx");
  EXPECT_TRUE(eventually([&] { return focused()["text"] == "hi therejx"; })) << focused().dump();
}

TEST_F(Typing, AnExpansionIsCountedInTheTimeSaved) {
  auto stats = json::parse(call(e_, "get_time_saved_stats").body);
  EXPECT_EQ(stats["expansion_count"], 0) << stats.dump();
  auto r = call(e_, "create_snippet",
                json{{"snippet", {{"name", "Sig"}, {"abbreviation", "sg"}, {"content", "Kind regards"}, {"tags", json::array()}}}}
                    .dump());
  ASSERT_EQ(r.status, 200) << r.body;
  type("sg ");
  ASSERT_TRUE(eventually([&] { return focused()["text"] == "Kind regards"; })) << focused().dump();
  stats = json::parse(call(e_, "get_time_saved_stats").body);
  EXPECT_EQ(stats["expansion_count"], 1) << stats.dump();
  EXPECT_GT(stats["total_seconds"].get<double>(), 0);
  EXPECT_EQ(stats["average_kpm"], 200.0);
}

TEST_F(Typing, TypedCharactersSoundOnceTheNotesAreOn) {
  ASSERT_EQ(p_->control_status("/audio", {{"device", "record"}}), 200);
  EXPECT_EQ(p_->control_status("/audio", {{"device", "speaker"}}), 400);
  update_settings([](json& s) {
    s["musicalNotesEnabled"] = true;
    s["musicalNotesVolume"] = 100;
  });
  type("ab");
  ASSERT_TRUE(eventually([&] { return p_->control_get("/audio").size() >= 2; })) << p_->control_get("/audio").dump();
  for (const auto& buffer : p_->control_get("/audio")) {
    EXPECT_EQ(buffer["samples"], 1764);
    EXPECT_GT(buffer["peak"].get<double>(), 0.03);
    EXPECT_GT(buffer["atMs"].get<int64_t>(), 0);
  }
}

}  // namespace
