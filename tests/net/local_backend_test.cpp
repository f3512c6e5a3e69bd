// The local backend as a server: its own files read strictly, the data
// folder locked for changes, fault switches kept to real statuses, and the
// program's server decided from headers and unbothered by idle connections.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "local_backend/local_backend.h"
#include "support/http_client.h"
#include "support/proc_stats.h"
#include "support/raw_http.h"
#include "support/temp_dir.h"

namespace quillon::local_backend {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using quillon::testing::RawConnection;
using quillon::testing::read_file;
using quillon::testing::request_head;
using quillon::testing::TempDir;
using quillon::testing::write_file;

const std::map<std::string, std::string> kKeyHeaders = {
    {"apikey", "anon"}, {"Authorization", "Bearer anon"}, {"Content-Type", "application/json"}};

// Runs the program with its standard output in a file; the destructor ends it.
class ProgramRun {
 public:
  // rlimit_files > 0 lowers the child's descriptor limit before it starts.
  ProgramRun(const std::vector<std::string>& args, const std::filesystem::path& out, rlim_t rlimit_files = 0) {
    std::vector<std::string> all{QUILLON_LOCAL_BACKEND_PATH};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
      if (rlimit_files > 0) {
        rlimit r{rlimit_files, rlimit_files};
        setrlimit(RLIMIT_NOFILE, &r);
      }
      int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (fd >= 0) dup2(fd, 1);
      execv(argv[0], argv.data());
      _exit(127);
    }
  }
  ~ProgramRun() {
    if (pid_ > 0 && !waited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  pid_t pid() const { return pid_; }
  int wait_code() {
    int status = 0;
    waitpid(pid_, &status, 0);
    waited_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
  bool waited_ = false;
};

// `serve` on a free port; the port once it has said where it listens.
uint16_t serve_port(const std::filesystem::path& out) {
  std::string text;
  for (int i = 0; i < 5000 && text.find('\n') == std::string::npos; ++i) {
    std::this_thread::sleep_for(1ms);
    text = read_file(out);
  }
  if (!text.starts_with("listening on http://127.0.0.1:")) return 0;
  return static_cast<uint16_t>(std::stoi(text.substr(text.rfind(':') + 1)));
}

TEST(LocalBackend, AWrongTypedMemberOfItsFilesIsAnsweredNotReadable) {
  FunctionRegistry extra;
  extra["probe"] = Function{true, [](const FunctionCall&) { return net::HttpResponse::json(200, "{}"); }};
  struct Case {
    const char* file;
    const char* text;
    const char* function;
    const char* body;
    const char* error;
  } cases[] = {
      {"users.json", R"({"users": [{"email": 5}]})", "auth-login", R"({"email": "a@b.c", "password": "p"})",
       "users.json is not readable"},
      {"users.json", R"({"users": [{"email": "a@b.c", "passwordHash": []}]})", "auth-login",
       R"({"email": "a@b.c", "password": "p"})", "users.json is not readable"},
      {"sessions.json", R"({"sessions": [{"token": "t", "expiresAt": "x"}]})", "auth-verify",
       R"({"session_token": "t"})", "sessions.json is not readable"},
      {"sessions.json", R"({"sessions": [{"token": "t", "deviceName": 7}]})", "auth-sessions",
       R"({"session_token": "t", "action": "list"})", "sessions.json is not readable"},
      {"sessions.json", R"({"sessions": [{"token": "t", "userId": false}]})", "probe", "{}",
       "sessions.json is not readable"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    write_file(dir / c.file, c.text);
    auto backend = LocalBackend::start({dir.path(), 0, std::nullopt}, &extra);
    ASSERT_TRUE(backend.ok());
    auto headers = kKeyHeaders;
    headers["x-session-token"] = "t";
    auto r = quillon::testing::http_request((*backend)->port(), "POST", std::string("/functions/v1/") + c.function,
                                            c.body, headers);
    EXPECT_EQ(r.status, 500) << c.file << " " << c.text;
    EXPECT_THAT(r.body, HasSubstr(c.error)) << c.text;
  }
}

TEST(LocalBackend, AFaultStatusOutsideTheStatusRangeIsRefused) {
  TempDir dir;
  auto backend = LocalBackend::start({dir.path(), 0, std::nullopt});
  ASSERT_TRUE(backend.ok());
  struct Case {
    int64_t status;
    int answered;
  } cases[] = {{42, 500}, {99, 500}, {600, 500}, {1000, 500}, {-1, 500}, {100000000000, 500}, {503, 503}, {599, 599}};
  for (const auto& c : cases) {
    write_file(dir / "faults.json", nlohmann::json{{"auth-login", {{"*", {{"status", c.status}, {"body", "x"}}}}}}.dump());
    auto r = quillon::testing::http_request((*backend)->port(), "POST", "/functions/v1/auth-login", "{}", kKeyHeaders);
    EXPECT_EQ(r.status, c.answered) << c.status;
    if (c.answered == 500) {
      EXPECT_THAT(r.body, HasSubstr("faults.json is not readable")) << c.status;
    }
  }
}

TEST(LocalBackend, NotesKeyKeepsOneKeyPerAccountAndReadsTheGates) {
  TempDir dir;
  Store store(dir.path());
  ASSERT_TRUE(store.add_user("a@example.com", "pw-a").ok());
  ASSERT_TRUE(store.add_user("b@example.com", "pw-b").ok());
  auto backend = LocalBackend::start({dir.path(), 0, std::nullopt});
  ASSERT_TRUE(backend.ok());
  auto call = [&](const std::string& function, const nlohmann::json& body) {
    auto r = quillon::testing::http_request((*backend)->port(), "POST", "/functions/v1/" + function, body.dump(),
                                            kKeyHeaders);
    return std::make_pair(r.status, nlohmann::json::parse(r.body, nullptr, false));
  };
  auto token_of = [&](const char* email, const char* pw) {
    auto [status, body] = call("auth-login", {{"email", email}, {"password", pw}, {"device_fingerprint", email}});
    EXPECT_EQ(status, 200) << body.dump();
    return body.value("session_token", std::string());
  };
  const std::string a = token_of("a@example.com", "pw-a"), b = token_of("b@example.com", "pw-b");

  auto [s1, k1] = call("notes-key", {{"session_token", a}, {"action", "get_or_create"}});
  auto [s2, k2] = call("notes-key", {{"session_token", a}, {"action", "get_or_create"}});
  auto [s3, k3] = call("notes-key", {{"session_token", b}, {"action", "get_or_create"}});
  ASSERT_EQ(s1, 200);
  EXPECT_EQ(k1, k2) << "the same key on every request";
  EXPECT_NE(k1.at("key_id"), k3.at("key_id"));
  EXPECT_THAT(k1.at("key_id").get<std::string>(), ::testing::StartsWith("nk:"));
  EXPECT_EQ(k1.at("notes_key").get<std::string>().size(), 44u) << "32 bytes of base64";

  write_file(dir / "gates.json", R"({"a@example.com": {"seal_gate_open": true, "blocking_devices": 2}})");
  auto [r1, g1] = call("notes-key", {{"session_token", a}, {"action", "report"}});
  auto [r2, g2] = call("notes-key", {{"session_token", b}, {"action", "report"}});
  EXPECT_EQ(g1, nlohmann::json::parse(R"({"success":true,"seal_gate_open":true,"zc_gate_open":false,"blocking_devices":2})"));
  EXPECT_EQ(g2, nlohmann::json::parse(R"({"success":true,"seal_gate_open":false,"zc_gate_open":false,"blocking_devices":0})"));

  auto [e1, bad] = call("notes-key", {{"session_token", a}, {"action", "rotate"}});
  EXPECT_EQ(e1, 400);
  EXPECT_EQ(bad.at("success"), false);
  EXPECT_TRUE(bad.at("message").is_string());
  auto [e2, unknown] = call("notes-key", {{"session_token", "nope"}, {"action", "get_or_create"}});
  EXPECT_EQ(e2, 401);
  EXPECT_EQ(unknown.at("error_code"), "INVALID_SESSION");
}

// Members of the wrong type, in every function and action: a plain refusal
// (or the answer to what is left), never the JSON library's own text as a 500.
TEST(LocalBackend, MembersOfTheWrongTypeAreRefusedPlainly) {
  TempDir dir;
  Store store(dir.path());
  ASSERT_TRUE(store.add_user("a@example.com", "pw-a").ok());
  auto backend = LocalBackend::start({dir.path(), 0, std::nullopt});
  ASSERT_TRUE(backend.ok());
  auto post = [&](const std::string& function, const nlohmann::json& body, const std::string& token) {
    auto headers = kKeyHeaders;
    if (!token.empty()) headers["x-session-token"] = token;
    return quillon::testing::http_request((*backend)->port(), "POST", "/functions/v1/" + function, body.dump(),
                                          headers);
  };
  auto login = post("auth-login", {{"email", "a@example.com"}, {"password", "pw-a"}, {"device_fingerprint", "fp"}}, "");
  ASSERT_EQ(login.status, 200) << login.body;
  const std::string token = nlohmann::json::parse(login.body).at("session_token");

  auto forced = post("auth-login", {{"email", "a@example.com"}, {"password", "pw-a"}, {"force", "yes"}}, "");
  EXPECT_EQ(forced.status, 400);
  EXPECT_EQ(nlohmann::json::parse(forced.body),
            nlohmann::json::parse(R"({"success":false,"message":"force must be true or false","error_code":"BAD_REQUEST"})"));

  const std::vector<std::pair<std::string, std::vector<std::string>>> functions = {
      {"auth-login", {""}},
      {"auth-verify", {""}},
      {"auth-sessions", {"list", "clear_others"}},
      {"auth-oauth", {""}},
      {"auth-account", {"get_account", "set_password", "change_password", "unlink_identity"}},
      {"auth-usb-manage", {"list", "enroll", "revoke"}},
      {"auth-usb-login", {""}},
      {"notes-key", {"get_or_create", "report"}},
      {"share-snippets", {"create", "list_pending", "get", "accept", "decline"}},
      {"tether", {"announce", "peers", "withdraw"}},
      {"tether-relay", {"send", "subscribe"}},
      {"prettify", {"catalog"}},
      {"empowered-ocr", {""}},
      {"backup-snapshot", {"list", "snapshot", "audit"}},
      {"auth-logout", {""}},
  };
  const char* keys[] = {"email", "password", "force", "device_name", "provider", "supabase_access_token",
                        "new_password", "current_password", "key_hash", "key_id", "label", "usb_key",
                        "recipient_email", "snippet_data", "message", "share_id", "lan_label", "lan_pubkey", "os",
                        "cert_at", "pubkey", "device_key", "key_cert", "to", "ct", "imageBase64"};
  const nlohmann::json wrong[] = {7, -1.5, true, nlohmann::json::array({1}), nlohmann::json::object({{"a", 1}}), nullptr};
  for (const auto& [function, actions] : functions) {
    for (const auto& action : actions) {
      for (const auto& w : wrong) {
        nlohmann::json body = {{"session_token", token}, {"device_fingerprint", "fp"}};
        if (!action.empty()) body["action"] = action;
        for (const char* k : keys) body[k] = w;
        auto r = post(function, body, token);
        EXPECT_NE(r.status, 500) << function << " " << action << " " << w << ": " << r.body;
        EXPECT_EQ(r.body.find("json.exception"), std::string::npos) << function << " " << action << ": " << r.body;
      }
    }
  }
}

TEST(LocalBackendProgram, ParallelAddUserKeepsEveryAccount) {
  TempDir dir;
  auto data = (dir / "backend").string();
  constexpr int kUsers = 20;
  std::vector<std::unique_ptr<ProgramRun>> runs;
  for (int i = 0; i < kUsers; ++i)
    runs.push_back(std::make_unique<ProgramRun>(
        std::vector<std::string>{"add-user", "--data", data, "user" + std::to_string(i) + "@example.com", "pw"},
        dir / ("add" + std::to_string(i) + ".out")));
  for (auto& r : runs) EXPECT_EQ(r->wait_code(), 0);
  auto users = Store(data).users();
  ASSERT_TRUE(users.ok()) << users.error();
  EXPECT_EQ(users->size(), static_cast<size_t>(kUsers));
}

TEST(LocalBackendProgram, RequestsAreRefusedFromTheirHeadersAndMemoryStaysFlat) {
  TempDir dir;
  ProgramRun serve({"serve", "--port", "0", "--data", (dir / "backend").string()}, dir / "serve.out");
  uint16_t port = serve_port(dir / "serve.out");
  ASSERT_NE(port, 0);
  int64_t before = quillon::testing::process_rss_kib(serve.pid());
  const std::string chunk(1024 * 1024, 'x');
  struct Case {
    const char* what;
    std::string head;
    int status;
  } cases[] = {
      {"wrong key", request_head("POST", "/functions/v1/auth-login", port, {"apikey: a", "Authorization: Bearer b", "Content-Length: 268435456"}), 401},
      {"no such function", request_head("POST", "/functions/v1/nope", port, {"apikey: a", "Authorization: Bearer a", "Content-Length: 268435456"}), 404},
      {"body over the limit", request_head("POST", "/functions/v1/auth-login", port, {"apikey: a", "Authorization: Bearer a", "Content-Length: 268435456"}), 413},
  };
  for (int round = 0; round < 3; ++round) {
    for (const auto& c : cases) {
      RawConnection conn(port);
      ASSERT_TRUE(conn.send(c.head)) << c.what;
      // The answer comes while the announced body is still withheld.
      EXPECT_EQ(conn.read_status(), c.status) << c.what;
      // What the client pushes afterwards is dropped, not kept.
      for (int i = 0; i < 16 && conn.send(chunk); ++i) {
      }
    }
  }
  int64_t after = quillon::testing::process_rss_kib(serve.pid());
  ASSERT_GT(before, 0);
  EXPECT_LT(after - before, 32 * 1024) << "RSS grew from " << before << " KiB to " << after << " KiB";
}

TEST(LocalBackendProgram, IdleConnectionsBeyondTheDescriptorLimitDoNotStopIt) {
  TempDir dir;
  constexpr rlim_t kFiles = 64;
  ProgramRun serve({"serve", "--port", "0", "--data", (dir / "backend").string()}, dir / "serve.out", kFiles);
  uint16_t port = serve_port(dir / "serve.out");
  ASSERT_NE(port, 0);
  std::vector<std::unique_ptr<RawConnection>> idle;
  for (rlim_t i = 0; i < kFiles * 3; ++i) idle.push_back(std::make_unique<RawConnection>(port));
  auto r = quillon::testing::http_request(port, "POST", "/functions/v1/auth-verify", "{}", kKeyHeaders);
  EXPECT_EQ(r.status, 200);
  // With every descriptor taken and idle connections still queued, the
  // accept loop waits instead of spinning.
  for (int i = 0; i < 8; ++i) idle.push_back(std::make_unique<RawConnection>(port));
  int64_t cpu_before = quillon::testing::process_cpu_ticks(serve.pid());
  std::this_thread::sleep_for(1s);
  int64_t cpu_after = quillon::testing::process_cpu_ticks(serve.pid());
  ASSERT_GE(cpu_before, 0);
  EXPECT_LT(cpu_after - cpu_before, sysconf(_SC_CLK_TCK) / 5) << "CPU ticks used while idle connections wait";
  EXPECT_EQ(quillon::testing::http_request(port, "POST", "/functions/v1/auth-verify", "{}", kKeyHeaders).status, 200);
}

}  // namespace
}  // namespace quillon::local_backend
