#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/data_folder.h"
#include "app/logger.h"
#include "local_backend/local_backend.h"
#include "net/backend.h"
#include "net/backend_config.h"
#include "support/http_client.h"
#include "support/temp_dir.h"
#include "support/data_root.h"

namespace quillon::net {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;
using quillon::testing::read_file;
using quillon::testing::TempDir;
using quillon::testing::write_file;
namespace lb = quillon::local_backend;

TEST(BackendConfigParse, UrlRulesAndRequiredKey) {
  struct Case {
    const char* text;
    bool ok;
  } cases[] = {
      {R"({"url": "https://api.example.com/", "anonKey": "k"})", true},
      {R"({"url": "http://127.0.0.1:5000", "anonKey": "k"})", true},
      {R"({"url": "http://localhost:5000", "anonKey": "k"})", true},
      {R"({"url": "http://[::1]:5000", "anonKey": "k"})", true},
      {R"({"url": "http://api.example.com", "anonKey": "k"})", false},
      {R"({"url": "http://127.0.0.1.evil.com", "anonKey": "k"})", false},
      {R"({"url": "http://127.0.0.1@evil.com", "anonKey": "k"})", false},
      {R"({"url": "ftp://127.0.0.1", "anonKey": "k"})", false},
      {R"({"url": "https://api.example.com", "anonKey": ""})", false},
      {R"({"url": "https://api.example.com"})", false},
      {R"(["https://api.example.com", "k"])", false},
  };
  for (const auto& c : cases) EXPECT_EQ(backend_config_parse(c.text).ok(), c.ok) << c.text;
  EXPECT_EQ(backend_config_parse(cases[0].text)->url, "https://api.example.com");
}

class BackendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app::session_log_reset_for_testing();
    app::session_log_init();
    backend_config_reset_for_testing();
    lb::FunctionRegistry extra;
    extra["echo"] = {false, [](const lb::FunctionCall& c) {
                       nlohmann::json j = {{"success", true},
                                           {"apikey", c.request.header("apikey")},
                                           {"authorization", c.request.header("authorization")},
                                           {"contentType", c.request.header("content-type")},
                                           {"action", c.action},
                                           {"body", c.body}};
                       return HttpResponse::json(200, j.dump());
                     }};
    extra["whoami"] = {true, [](const lb::FunctionCall& c) {
                         return HttpResponse::json(200, nlohmann::json{{"success", true}, {"user", c.session->user_id}}.dump());
                       }};
    auto b = lb::LocalBackend::start({backend_dir_.path(), 0, std::nullopt}, &extra);
    ASSERT_TRUE(b.ok()) << b.error();
    backend_ = std::move(*b);
    std::filesystem::create_directories(app::app_data_dir());
    write_file(app::app_data_dir() / "backend.json",
               nlohmann::json{{"url", backend_->url()}, {"anonKey", "anon-1"}}.dump());
    auto c = HttpClient::build({std::nullopt, std::chrono::seconds(30)});
    ASSERT_TRUE(c.ok());
    client_ = *c;
  }
  void TearDown() override {
    backend_config_reset_for_testing();
    app::session_log_reset_for_testing();
  }
  void faults(const nlohmann::json& j) { write_file(backend_dir_ / "faults.json", j.dump()); }
  core::Result<BackendEnvelope> call_reply_first(std::string_view fn, std::string body = "{}") {
    auto reply = backend_post(*client_, fn, std::move(body));
    if (!reply) return std::move(reply).take_error();
    return backend_read_reply_first<BackendEnvelope>(*reply, backend_read_envelope);
  }
  core::Result<BackendEnvelope> call_status_first(std::string_view fn) {
    auto reply = backend_post(*client_, fn, "{}");
    if (!reply) return std::move(reply).take_error();
    return backend_read_status_first<BackendEnvelope>(*reply, backend_read_envelope);
  }

  TempDir root_;
  quillon::testing::TestDataRoot env_{root_.path()};
  TempDir backend_dir_;
  std::unique_ptr<lb::LocalBackend> backend_;
  std::shared_ptr<HttpClient> client_;
};

TEST_F(BackendTest, PostCarriesTheConventionHeadersToTheConfiguredBackend) {
  EXPECT_TRUE(backend_config().from_file);
  EXPECT_EQ(backend_function_url("auth-login"), backend_->url() + "/functions/v1/auth-login");
  auto reply = backend_post(*client_, "echo", R"({"action":"list","device_fingerprint":"f"})");
  ASSERT_TRUE(reply.ok()) << reply.error();
  EXPECT_EQ(reply->status, 200);
  auto j = nlohmann::json::parse(reply->body);
  EXPECT_EQ(j["apikey"], "anon-1");
  EXPECT_EQ(j["authorization"], "Bearer anon-1");
  EXPECT_EQ(j["contentType"], "application/json");
  EXPECT_EQ(j["action"], "list");
  EXPECT_EQ(j["body"]["device_fingerprint"], "f");
}

TEST_F(BackendTest, EachFailureHasItsPrefix) {
  faults({{"echo",
           {{"html502", {{"status", 502}, {"body", "<html>bad gateway</html>"}}},
            {"empty200", {{"status", 200}, {"body", ""}}},
            {"odd599", {{"status", 599}, {"body", "?"}}},
            {"refusal401", {{"status", 401}, {"body", {{"success", false}, {"message", "Wrong password"}}}}},
            {"nosuccess200", {{"status", 200}, {"body", {{"message", "hi"}}}}},
            {"drop", {{"drop", true}}}}}});
  auto with_action = [&](const char* action, bool status_first) {
    auto reply = backend_post(*client_, "echo", "{}", {}, std::string("action=") + action);
    if (!reply) return core::Result<BackendEnvelope>(std::move(reply).take_error());
    return status_first ? backend_read_status_first<BackendEnvelope>(*reply, backend_read_envelope)
                        : backend_read_reply_first<BackendEnvelope>(*reply, backend_read_envelope);
  };
  struct Case {
    const char* action;
    bool status_first;
    const char* error;
  } cases[] = {
      {"html502", false, "Server error (502 Bad Gateway)"},
      {"html502", true, "Server error: 502 Bad Gateway"},
      {"empty200", false, "Failed to parse response: error decoding response body"},
      {"empty200", true, "Failed to parse response: error decoding response body"},
      {"nosuccess200", false, "Failed to parse response: error decoding response body"},
      {"odd599", false, "Server error (599 <unknown status code>)"},
      {"refusal401", true, "Server error: 401 Unauthorized"},
  };
  for (const auto& c : cases) {
    auto r = with_action(c.action, c.status_first);
    ASSERT_FALSE(r.ok()) << c.action;
    EXPECT_EQ(r.error(), c.error) << c.action << (c.status_first ? " status-first" : " reply-first");
  }
  // A readable refusal is an answer under the reply-first rule, whatever the status.
  auto refusal = with_action("refusal401", false);
  ASSERT_TRUE(refusal.ok()) << refusal.error();
  EXPECT_FALSE(refusal->success);
  EXPECT_EQ(refusal->message, "Wrong password");

  auto dropped = with_action("drop", false);
  ASSERT_FALSE(dropped.ok());
  EXPECT_THAT(dropped.error(), StartsWith("Network error: error sending request for url (" + backend_->url()));

  backend_->stop();
  auto refused = call_reply_first("echo");
  ASSERT_FALSE(refused.ok());
  EXPECT_THAT(refused.error(), StartsWith("Network error: "));
}

TEST_F(BackendTest, LocalBackendRefusesMismatchedKeysAndDeadSessionsWith401) {
  auto raw = [&](const std::map<std::string, std::string>& headers, const std::string& fn = "echo") {
    std::map<std::string, std::string> h = headers;
    h["Content-Type"] = "application/json";
    return quillon::testing::http_request(backend_->port(), "POST", "/functions/v1/" + fn, "{}", h);
  };
  const std::string invalid = lb::kInvalidSessionBody;
  struct Case {
    const char* name;
    std::map<std::string, std::string> headers;
    const char* fn;
    int status;
  } cases[] = {
      {"no key", {}, "echo", 401},
      {"key differs from bearer", {{"apikey", "a"}, {"Authorization", "Bearer b"}}, "echo", 401},
      {"equal keys", {{"apikey", "a"}, {"Authorization", "Bearer a"}}, "echo", 200},
      {"unknown function", {{"apikey", "a"}, {"Authorization", "Bearer a"}}, "nope", 404},
      {"no session token", {{"apikey", "a"}, {"Authorization", "Bearer a"}}, "whoami", 401},
      {"unknown token", {{"apikey", "a"}, {"Authorization", "Bearer a"}, {"x-session-token", "zzz"}}, "whoami", 401},
      {"expired token", {{"apikey", "a"}, {"Authorization", "Bearer a"}, {"x-session-token", "old"}}, "whoami", 401},
      {"other user", {{"apikey", "a"}, {"Authorization", "Bearer a"}, {"x-session-token", "live"}, {"x-user-id", "u2"}}, "whoami", 401},
      {"live session", {{"apikey", "a"}, {"Authorization", "Bearer a"}, {"x-session-token", "live"}, {"x-user-id", "u1"}}, "whoami", 200},
  };
  int64_t now = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  ASSERT_TRUE(backend_->store().put_sessions({{"live", "u1", now + 3600}, {"old", "u1", now - 1}}).ok());
  for (const auto& c : cases) {
    auto r = raw(c.headers, c.fn);
    EXPECT_EQ(r.status, c.status) << c.name;
    if (c.status == 401) {
      EXPECT_EQ(r.body, invalid) << c.name;
    } else if (c.status == 404) {
      EXPECT_EQ(nlohmann::json::parse(r.body)["success"], false) << c.name;
    }
  }
  EXPECT_EQ(nlohmann::json::parse(raw(cases[8].headers, "whoami").body)["user"], "u1");

  // A fixed key refuses any other, however consistent.
  auto fixed = lb::LocalBackend::start({backend_dir_.path(), 0, std::string("right")});
  ASSERT_TRUE(fixed.ok());
  auto wrong = quillon::testing::http_request((*fixed)->port(), "POST", "/functions/v1/x", "{}",
                                              {{"apikey", "a"}, {"Authorization", "Bearer a"}});
  EXPECT_EQ(wrong.status, 401);
  auto right = quillon::testing::http_request((*fixed)->port(), "POST", "/functions/v1/x", "{}",
                                              {{"apikey", "right"}, {"Authorization", "Bearer right"}});
  EXPECT_EQ(right.status, 404);
}

TEST_F(BackendTest, StorageServesPublicObjectsInsideItsFolderOnly) {
  std::filesystem::create_directories(backend_dir_ / "storage" / "updates");
  write_file(backend_dir_ / "storage" / "updates" / "latest-macos.json", R"({"version":"9"})");
  write_file(backend_dir_ / "users.json", "secret");
  auto ok = quillon::testing::http_get(backend_->port(), "/storage/v1/object/public/updates/latest-macos.json");
  EXPECT_EQ(ok.status, 200);
  EXPECT_EQ(ok.body, R"({"version":"9"})");
  for (const char* bad : {"/storage/v1/object/public/updates/..%2f..%2fusers.json",
                          "/storage/v1/object/public/../users.json", "/storage/v1/object/public/updates//x",
                          "/storage/v1/object/public/.hidden/x", "/storage/v1/object/public/updates"}) {
    auto r = quillon::testing::http_get(backend_->port(), bad);
    EXPECT_NE(r.status, 200) << bad;
    EXPECT_THAT(r.body, ::testing::Not(HasSubstr("secret"))) << bad;
  }
  EXPECT_EQ(quillon::testing::http_get(backend_->port(), "/storage/v1/object/public/updates/none.json").status, 404);
}

TEST(BackendConfigFile, RefusedFileIsMovedAsideAndBuiltInsApply) {
  TempDir root;
  quillon::testing::TestDataRoot env(root.path());
  app::session_log_reset_for_testing();
  app::session_log_init();
  backend_config_reset_for_testing();
  EXPECT_EQ(backend_config().url, kBuiltinBackendUrl);  // no file
  EXPECT_FALSE(backend_config().from_file);
  backend_config_reset_for_testing();
  write_file(app::app_data_dir() / "backend.json", R"({"url": "http://example.com", "anonKey": "k"})");
  EXPECT_EQ(backend_config().url, kBuiltinBackendUrl);
  EXPECT_EQ(backend_config().anon_key, kBuiltinAnonKey);
  EXPECT_FALSE(std::filesystem::exists(app::app_data_dir() / "backend.json"));
  bool aside = false;
  for (auto& e : std::filesystem::directory_iterator(app::app_data_dir()))
    aside |= e.path().filename().string().starts_with("backend.json.invalid-");
  EXPECT_TRUE(aside);
  EXPECT_THAT(read_file(*app::session_log_path()), HasSubstr("ERROR [pid="));
  backend_config_reset_for_testing();
  app::session_log_reset_for_testing();
}

// The program itself: serve prints its address, add-user works beside it.
TEST(LocalBackendProgram, ServePrintsAddressAndAddUserStoresArgon2idHash) {
  TempDir dir;
  auto data = dir / "backend";
  auto run = [&](std::vector<std::string> args, const std::filesystem::path& out, pid_t* pid_out) {
    args.insert(args.begin(), QUILLON_LOCAL_BACKEND_PATH);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid;
    int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    EXPECT_EQ(rc, 0);
    if (pid_out) *pid_out = pid;
    return pid;
  };
  auto wait_code = [](pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };

  pid_t server = -1;
  run({"serve", "--port", "0", "--data", data.string()}, dir / "serve.out", &server);
  std::string out;
  for (int i = 0; i < 5000 && out.find('\n') == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    out = read_file(dir / "serve.out");
  }
  ASSERT_THAT(out, StartsWith("listening on http://127.0.0.1:"));
  uint16_t port = static_cast<uint16_t>(std::stoi(out.substr(out.rfind(':') + 1)));

  EXPECT_EQ(wait_code(run({"add-user", "--data", data.string(), " Ann@Example.com ", "pw1"}, dir / "add.out", nullptr)), 0);
  EXPECT_NE(wait_code(run({"add-user", "--data", data.string(), "ann@example.com", "pw2"}, dir / "add2.out", nullptr)), 0);
  EXPECT_EQ(wait_code(run({"serve", "--data", data.string()}, dir / "bad.out", nullptr)), 2);

  lb::Store store(data);
  auto user = store.user_by_email("ANN@example.com");
  ASSERT_TRUE(user.has_value());
  EXPECT_EQ(user->email, "ann@example.com");
  EXPECT_THAT(user->password_hash, StartsWith("$argon2id$"));
  EXPECT_TRUE(store.verify_password(*user, "pw1"));
  EXPECT_FALSE(store.verify_password(*user, "pw2"));
  EXPECT_THAT(read_file(data / "users.json"), ::testing::Not(HasSubstr("pw1")));

  // The running server answers; SIGTERM ends it with 0.
  EXPECT_EQ(quillon::testing::http_post(port, "/functions/v1/x", "{}").status, 401);
  kill(server, SIGTERM);
  EXPECT_EQ(wait_code(server), 0);
}

}  // namespace
}  // namespace quillon::net
