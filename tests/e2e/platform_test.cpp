// The platform answers in the running program, signed in against the local
// backend: the computer name set through the host reaches get_device_name
// and the sign-in, the lab probe reports through /events and its file, and
// open_data_folder opens the storage folder.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "local_backend/local_backend.h"
#include "signed_in.h"
#include "support/http_json.h"
#include "support/page_client.h"
#include "support/program.h"
#include "support/temp_dir.h"

using namespace quillon::testing;
using nlohmann::json;

TEST(PlatformEndToEnd, ComputerNameProbeAndDataFolder) {
  TempDir root, backend_dir;
  auto backend = quillon::local_backend::LocalBackend::start({backend_dir.path(), 0, std::nullopt});
  ASSERT_TRUE(backend.ok()) << backend.error();
  ASSERT_TRUE((*backend)->store().add_user("dana@example.com", "pw-dana").ok());
  std::filesystem::create_directories(root.path() / "quillex");
  write_file(root.path() / "quillex" / "backend.json", json{{"url", (*backend)->url()}, {"anonKey", "anon-e2e"}}.dump());

  Program p(root.path());
  ASSERT_TRUE(p.wait_ready()) << p.stderr_text();
  Endpoint e = endpoint_of(p.main_window_url());

  EXPECT_EQ(p.control_status("/host", {{"computerName", "Dana's Studio"}}), 200);
  EXPECT_EQ(p.control_status("/host", json::array()), 400);
  EXPECT_EQ(json_of(call(e, "get_device_name")), "Dana's Studio");

  ASSERT_EQ(json_of(call(e, "auth_login", R"({"email":"dana@example.com","password":"pw-dana"})"))["success"], true);
  auto sessions = json_of(call(e, "auth_list_sessions"));
  ASSERT_EQ(sessions.size(), 1u) << sessions.dump();
  EXPECT_EQ(sessions[0]["device_name"], "Dana's Studio");

  EXPECT_EQ(call(e, "caret_lab_probe", "{}").body, "null");
  EXPECT_TRUE(eventually([&] {
    for (const auto& ev : p.control_get("/events"))
      if (ev["name"] == "caret-lab-probe-result") return ev["payload"]["verdict"] == "ABORT";
    return false;
  })) << p.control_get("/events").dump();
  std::filesystem::path lab = p.data_dir() / "caret-lab";
  bool saved = false;
  if (std::filesystem::is_directory(lab))
    for (const auto& f : std::filesystem::directory_iterator(lab))
      saved = saved || (f.path().filename().string().starts_with("probe-") && f.path().extension() == ".json");
  EXPECT_TRUE(saved);

  std::string storage = json_of(call(e, "get_storage_directory"));
  EXPECT_EQ(call(e, "open_data_folder", json{{"path", storage}}.dump()).body, "null");
  EXPECT_EQ(call(e, "open_data_folder", R"({"path":"-a"})").status, 400);
  auto opened = p.state()["opened"];
  ASSERT_FALSE(opened.empty());
  EXPECT_EQ(opened.back(), (json{{"tool", "open"}, {"argv", {storage}}}));

  EXPECT_EQ(p.control_status("/exit", {{"code", 0}}), 200);
  EXPECT_EQ(p.wait_exit(), 0);
}
