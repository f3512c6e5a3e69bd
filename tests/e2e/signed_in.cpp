#include "signed_in.h"

#include <filesystem>
#include <thread>

namespace quillon::testing {

using nlohmann::json;

bool eventually(const std::function<bool()>& pred, std::chrono::milliseconds limit) {
  auto until = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < until) {
    if (pred()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return pred();
}

void SignedInProgram::SetUp() {
  auto b = local_backend::LocalBackend::start({backend_dir_.path(), 0, std::nullopt});
  ASSERT_TRUE(b.ok()) << b.error();
  backend_ = std::move(*b);
  ASSERT_TRUE(backend_->store().add_user(email_, password_).ok());
  std::filesystem::create_directories(root_.path() / "quillex");
  write_file(root_.path() / "quillex" / "backend.json",
             json{{"url", backend_->url()}, {"anonKey", "anon-e2e"}}.dump());
  p_ = std::make_unique<Program>(root_.path(), program_env_);
  ASSERT_TRUE(p_->wait_ready()) << p_->stderr_text();
  e_ = endpoint_of(p_->main_window_url());
  auto login = call(e_, "auth_login", json{{"email", email_}, {"password", password_}}.dump());
  ASSERT_EQ(login.status, 200) << login.body;
  ASSERT_EQ(json::parse(login.body)["success"], true) << login.body;
}

void SignedInProgram::TearDown() {
  if (!p_) return;
  p_->control("/exit", {{"code", 0}});
  EXPECT_EQ(p_->wait_exit(), 0);
}

json SignedInProgram::open_editor(const std::string& text) {
  auto app = p_->control("/apps", {{"bundleId", "com.example.editor"}, {"name", "Editor"}, {"text", text}});
  EXPECT_TRUE(app.contains("pid")) << app.dump();
  return app;
}

void SignedInProgram::update_settings(const std::function<void(json&)>& change) {
  auto settings = json::parse(call(e_, "get_settings").body);
  change(settings);
  auto r = call(e_, "update_settings", json{{"settings", settings}}.dump());
  ASSERT_EQ(r.status, 200) << r.body;
}

}  // namespace quillon::testing
