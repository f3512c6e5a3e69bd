// The local backend on its two stores, the data folder's files and a
// PostgreSQL database: one table of requests answered alike by both, writes
// that name the copy they replace with one winner (also across two instances
// over one database), migrations run once, and the database's outage.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <ctime>
#include <regex>
#include <thread>
#include <vector>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "crypto/base64.h"
#include "local_backend/account_common.h"
#include "local_backend/local_backend.h"
#include "local_backend/pg_store.h"
#include "support/http_client.h"
#include "support/postgres_server.h"
#include "support/temp_dir.h"

namespace quillon::local_backend {
namespace {

using ::testing::HasSubstr;
using quillon::testing::http_request;
using quillon::testing::PostgresServer;
using quillon::testing::TempDir;

enum class Kind { Files, Postgres };

// One server for the suite; each test takes a database of its own.
PostgresServer* g_pg = nullptr;
std::atomic<int> g_databases{0};

std::string fresh_database() {
  return g_pg->create_database("t" + std::to_string(++g_databases));
}

std::map<std::string, std::string> key_headers(const std::string& session = "") {
  std::map<std::string, std::string> h{{"apikey", "anon"}, {"Authorization", "Bearer anon"},
                                       {"Content-Type", "application/json"}};
  if (!session.empty()) h["x-session-token"] = session;
  return h;
}

std::string today() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[16];
  std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
  return buf;
}

class BackendStores : public ::testing::TestWithParam<Kind> {
 protected:
  static void SetUpTestSuite() { g_pg = new PostgresServer(); }
  static void TearDownTestSuite() {
    delete g_pg;
    g_pg = nullptr;
  }

  void SetUp() override {
    if (GetParam() == Kind::Postgres) {
      ASSERT_TRUE(g_pg->ok()) << g_pg->error();
      database_ = fresh_database();
      ASSERT_FALSE(database_.empty());
    }
  }

  std::unique_ptr<LocalBackend> start() {
    Options o{data_.path(), 0, "anon", database_};
    auto b = LocalBackend::start(o);
    EXPECT_TRUE(b.ok()) << b.error();
    return b ? std::move(b).value() : nullptr;
  }

  TempDir data_;
  std::string database_;
};

// What one request sends and what its answer must hold. In the texts,
// {A} and {B} stand for the two accounts' session tokens and {today} for
// today's snapshot folder.
struct Step {
  const char* what;
  std::string target;
  const char* method;
  std::string body;
  const char* session;  // "A", "B" or ""
  int status;
  std::string holds;
  std::string expected_sha = {};  // x-expected-sha
};

std::string fill(std::string s, const std::map<std::string, std::string>& values) {
  for (const auto& [k, v] : values) {
    const std::string key = "{" + k + "}";
    for (size_t at = s.find(key); at != std::string::npos; at = s.find(key, at + v.size())) s.replace(at, key.size(), v);
  }
  return s;
}

TEST_P(BackendStores, AnswerAlikeOnBothStores) {
  auto backend = start();
  ASSERT_TRUE(backend);
  ASSERT_TRUE(backend->store().add_user("a@x.io", "pw-a").ok());
  ASSERT_TRUE(backend->store().add_user("B@x.io ", "pw-b").ok());
  EXPECT_FALSE(backend->store().add_user("b@X.io", "other").ok());  // the same address

  std::map<std::string, std::string> values{{"today", today()}};
  const std::string up = "/functions/v1/sync-storage?action=upload&path=";
  const std::string down = "/functions/v1/sync-storage?action=download&path=";
  const std::string snippet_data = R"({"snippets": [{"id": "s1"}], "geniusSnippets": [], "templates": []})";
  const std::vector<Step> steps = {
      {"wrong password", "/functions/v1/auth-login", "POST",
       R"({"email": "a@x.io", "password": "no", "device_fingerprint": "fa"})", "", 401, "INVALID_CREDENTIALS"},
      {"sign-in A", "/functions/v1/auth-login", "POST",
       R"({"email": "A@x.io", "password": "pw-a", "device_fingerprint": "fa"})", "", 200, "Login successful"},
      {"sign-in B", "/functions/v1/auth-login", "POST",
       R"({"email": "b@x.io", "password": "pw-b", "device_fingerprint": "fb"})", "", 200, "Login successful"},
      {"verify", "/functions/v1/auth-verify", "POST", R"({"session_token": "{A}", "device_fingerprint": "fa"})", "",
       200, R"("valid":true)"},
      {"sessions", "/functions/v1/auth-sessions", "POST", R"({"session_token": "{A}", "action": "list"})", "", 200,
       "fa"},
      {"no session", up + "snippets.json", "POST", "v1", "", 401, "INVALID_SESSION"},
      {"first write", up + "snippets.json", "POST", "v1", "A", 200, sha256_hex("v1")},
      {"expects none", up + "snippets.json", "POST", "v2", "A", 412, "STALE_WRITE", "none"},
      {"names another copy", up + "snippets.json", "POST", "v2", "A", 412, "STALE_WRITE",
       sha256_hex("v0")},
      {"names the copy", up + "snippets.json", "POST", "v2", "A", 200, sha256_hex("v2"), sha256_hex("v1")},
      {"the copy is gone", up + "snippets.json", "POST", "v3", "A", 412, "STALE_WRITE", sha256_hex("v1")},
      {"read back", down + "snippets.json", "GET", "", "A", 200, "v2"},
      {"other account", down + "snippets.json", "GET", "", "B", 404, "Object not found"},
      {"new file", up + "notes%2Fn1.json", "POST", "n1", "A", 200, "success", "none"},
      {"new file twice", up + "notes%2Fn1.json", "POST", "n2", "A", 412, "STALE_WRITE", "none"},
      {"bad path", up + "a%2F..%2Fb", "POST", "x", "A", 400, "Invalid path"},
      {"list root", "/functions/v1/sync-storage?action=list&path=", "GET", "", "A", 200, R"("name":"snippets.json")"},
      {"list folder", "/functions/v1/sync-storage?action=list&path=notes%2F", "GET", "", "A", 200,
       R"("name":"n1.json")"},
      {"vault", up + "vault.json", "POST", R"({"epoch": 2})", "A", 200, "sha256"},
      {"vault same", up + "vault.json", "POST", R"({"epoch": 2})", "A", 200, "unchanged"},
      {"vault older", up + "vault.json", "POST", R"({"epoch": 1, "x": 1})", "A", 200, "superseded"},
      {"vault stale base", up + "vault.json", "POST", R"({"epoch": 3})", "A", 409, "VAULT_STALE_BASE",
       sha256_hex("old")},
      {"vault on its base", up + "vault.json", "POST", R"({"epoch": 3})", "A", 200, "sha256",
       sha256_hex(R"({"epoch": 2})")},
      {"snapshot", "/functions/v1/backup-snapshot?action=snapshot", "POST", "{}", "A", 200, R"("files":2)"},
      {"snapshot again", "/functions/v1/backup-snapshot?action=snapshot", "POST", "{}", "A", 200, "skipped"},
      {"snapshot copy", down + "backups%2F{today}%2Fsnippets.json", "GET", "", "A", 200, "v2"},
      {"pre-restore", "/functions/v1/backup-snapshot?action=pre_restore", "POST", "{}", "A", 200, "pre-restore-"},
      {"snapshots", "/functions/v1/backup-snapshot?action=list", "GET", "", "A", 200, R"("folder":"{today}")"},
      {"delete", "/functions/v1/sync-storage?action=delete&path=snippets.json", "DELETE", "", "A", 200, "success"},
      {"delete again", "/functions/v1/sync-storage?action=delete&path=snippets.json", "DELETE", "", "A", 404,
       "Object not found"},
      {"kept in the snapshot", down + "backups%2F{today}%2Fsnippets.json", "GET", "", "A", 200, "v2"},
      {"share", "/functions/v1/share-snippets", "POST",
       R"({"action": "create", "recipient_email": "B@X.io", "snippet_data": )" + snippet_data +
           R"(, "message": "hello"})",
       "A", 200, "share_id"},
      {"share to nobody", "/functions/v1/share-snippets", "POST",
       R"({"action": "create", "recipient_email": "c@x.io", "snippet_data": )" + snippet_data +
           R"(, "message": null})",
       "A", 200, "Recipient not found"},
      {"pending", "/functions/v1/share-snippets", "POST", R"({"action": "list_pending"})", "B", 200, "hello"},
      {"notes key", "/functions/v1/notes-key", "POST", R"({"session_token": "{A}", "action": "get_or_create"})", "",
       200, "nk:"},
      {"usb enroll", "/functions/v1/auth-usb-manage", "POST",
       R"({"session_token": "{A}", "action": "enroll", "key_hash": ")" + std::string(64, 'a') +
           R"(", "label": "blue key"})",
       "", 200, "success"},
      {"usb list", "/functions/v1/auth-usb-manage", "POST", R"({"session_token": "{A}", "action": "list"})", "", 200,
       "blue key"},
      {"announce", "/functions/v1/tether", "POST",
       R"({"session_token": "{A}", "device_fingerprint": "fa", "action": "announce", "lan_pubkey": "k",
           "lan_label": "desk", "os": "linux"})",
       "", 200, "heartbeat_secs"},
      {"sign out", "/functions/v1/auth-logout", "POST", R"({"session_token": "{A}"})", "", 200, "success"},
      {"signed out", "/functions/v1/auth-verify", "POST", R"({"session_token": "{A}", "device_fingerprint": "fa"})",
       "", 200, R"("valid":false)"},
  };
  std::string notes_key;
  for (const auto& s : steps) {
    auto headers = key_headers(*s.session ? values[s.session] : "");
    if (!s.expected_sha.empty()) headers["x-expected-sha"] = s.expected_sha;
    auto r = http_request(backend->port(), s.method, fill(s.target, values), fill(s.body, values), headers);
    EXPECT_EQ(r.status, s.status) << s.what << ": " << r.body;
    EXPECT_THAT(r.body, HasSubstr(fill(s.holds, values))) << s.what;
    auto j = nlohmann::json::parse(r.body, nullptr, false);
    if (std::string(s.what) == "sign-in A") values["A"] = j.value("session_token", "");
    if (std::string(s.what) == "sign-in B") values["B"] = j.value("session_token", "");
    if (std::string(s.what) == "notes key") notes_key = j.value("notes_key", "");
  }
  // The key stays the account's own after a restart of the backend.
  backend.reset();
  backend = start();
  ASSERT_TRUE(backend);
  auto again = http_request(backend->port(), "POST", "/functions/v1/auth-login",
                            R"({"email": "a@x.io", "password": "pw-a", "device_fingerprint": "fa"})", key_headers());
  ASSERT_EQ(again.status, 200);
  const std::string token = nlohmann::json::parse(again.body).value("session_token", "");
  auto key = http_request(backend->port(), "POST", "/functions/v1/notes-key",
                          nlohmann::json{{"session_token", token}, {"action", "get_or_create"}}.dump(), key_headers());
  ASSERT_FALSE(notes_key.empty());
  EXPECT_EQ(nlohmann::json::parse(key.body).value("notes_key", ""), notes_key);
}

// Every writer names the copy it read: exactly one of them replaces it, the
// others are told their copy is stale, on one instance or two over one
// database.
TEST_P(BackendStores, WritersNamingOneCopyHaveOneWinner) {
  std::vector<std::unique_ptr<LocalBackend>> instances;
  instances.push_back(start());
  if (GetParam() == Kind::Postgres) instances.push_back(start());
  for (auto& b : instances) ASSERT_TRUE(b);
  const int64_t far = std::time(nullptr) + 3600;
  ASSERT_TRUE(instances[0]->store().put_sessions({{"tok", "u1", far}}).ok());
  const std::string base = "base";
  auto headers = key_headers("tok");
  const std::string target = "/functions/v1/sync-storage?action=upload&path=kind.json";
  for (const auto& expected : std::vector<std::string>{"none", sha256_hex(base)}) {
    if (expected != "none") ASSERT_EQ(http_request(instances[0]->port(), "POST", target, base, headers).status, 200);
    else http_request(instances[0]->port(), "DELETE", "/functions/v1/sync-storage?action=delete&path=kind.json", "",
                      headers);
    std::atomic<int> won{0}, stale{0}, other{0};
    std::vector<std::thread> writers;
    for (int i = 0; i < 16; ++i)
      writers.emplace_back([&, i] {
        auto h = headers;
        h["x-expected-sha"] = expected;
        auto r = http_request(instances[i % instances.size()]->port(), "POST", target, "w" + std::to_string(i), h);
        (r.status == 200 ? won : r.status == 412 ? stale : other)++;
      });
    for (auto& t : writers) t.join();
    EXPECT_EQ(won.load(), 1) << expected;
    EXPECT_EQ(stale.load(), 15) << expected;
    EXPECT_EQ(other.load(), 0) << expected;
  }
}

INSTANTIATE_TEST_SUITE_P(Stores, BackendStores, ::testing::Values(Kind::Files, Kind::Postgres),
                         [](const auto& info) { return info.param == Kind::Files ? "Files" : "Postgres"; });

class BackendOnPostgres : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { g_pg = new PostgresServer(); }
  static void TearDownTestSuite() {
    delete g_pg;
    g_pg = nullptr;
  }
  void SetUp() override { ASSERT_TRUE(g_pg->ok()) << g_pg->error(); }
};

TEST_F(BackendOnPostgres, InstancesStartingTogetherMigrateOnce) {
  const std::string db = fresh_database();
  std::vector<std::unique_ptr<LocalBackend>> instances(4);
  std::vector<std::thread> starts;
  std::atomic<int> failed{0};
  for (auto& slot : instances)
    starts.emplace_back([&] {
      auto b = LocalBackend::start(Options{{}, 0, "anon", db});
      if (b) slot = std::move(b).value();
      else ++failed;
    });
  for (auto& t : starts) t.join();
  EXPECT_EQ(failed.load(), 0);
  auto pool = PgPool::open(db, 1);
  ASSERT_TRUE(pool.ok()) << pool.error();
  auto rows = (*pool)->exec("SELECT count(*)::text, max(version)::text FROM quillon_schema");
  ASSERT_TRUE(rows.ok()) << rows.error();
  EXPECT_EQ(rows->text(0, 0), rows->text(0, 1));  // one row a version
  EXPECT_EQ(rows->text(0, 1), "2");
}

TEST_F(BackendOnPostgres, AnUnreachableDatabaseFailsTheStartAndIsAnswered503WhileAway) {
  auto none = LocalBackend::start(Options{{}, 0, "anon", g_pg->conninfo("t_missing") + " connect_timeout=2"});
  ASSERT_FALSE(none.ok());
  EXPECT_THAT(none.error(), HasSubstr("the database is unavailable"));

  // A server of its own, stopped and started again under the backend.
  PostgresServer own;
  ASSERT_TRUE(own.ok()) << own.error();
  const std::string db = own.create_database("away");
  auto b = LocalBackend::start(Options{{}, 0, "anon", db});
  ASSERT_TRUE(b.ok()) << b.error();
  const int64_t far = std::time(nullptr) + 3600;
  ASSERT_TRUE((*b)->store().put_sessions({{"tok", "u1", far}}).ok());
  const std::string target = "/functions/v1/sync-storage?action=upload&path=k.json";
  ASSERT_EQ(http_request((*b)->port(), "POST", target, "one", key_headers("tok")).status, 200);
  own.stop();
  auto away = http_request((*b)->port(), "POST", target, "two", key_headers("tok"));
  EXPECT_EQ(away.status, 503);
  EXPECT_EQ(away.body, kDatabaseAwayBody);
  ASSERT_TRUE(own.start());
  // Back: the pool opens new connections and the write goes through.
  int status = 0;
  for (int i = 0; i < 3 && status != 200; ++i)
    status = http_request((*b)->port(), "POST", target, "two", key_headers("tok")).status;
  EXPECT_EQ(status, 200);
  auto read = http_request((*b)->port(), "GET", "/functions/v1/sync-storage?action=download&path=k.json", "",
                           key_headers("tok"));
  EXPECT_EQ(read.body, "two");
}

std::string b64(const std::string& s) {
  return crypto::base64_encode(crypto::ByteView(reinterpret_cast<const uint8_t*>(s.data()), s.size()));
}

nlohmann::json post(const LocalBackend& b, const std::string& function, const nlohmann::json& body, int* status = nullptr) {
  auto r = http_request(b.port(), "POST", "/functions/v1/" + function, body.dump(), key_headers());
  if (status) *status = r.status;
  return nlohmann::json::parse(r.body, nullptr, false);
}

// The program's own commands: their exit status and what they print.
struct Ran {
  int code = -1;
  std::string out;
};

Ran run_program(const std::vector<std::string>& args) {
  TempDir out;
  const std::string log = (out / "out.txt").string();
  std::vector<std::string> all{QUILLON_LOCAL_BACKEND_PATH};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd >= 0) {
      dup2(fd, 1);
      dup2(fd, 2);
    }
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, quillon::testing::read_file(log)};
}

TEST_F(BackendOnPostgres, TheProgramAddsUsersPublishesAndRefusesAnUnreachableDatabase) {
  const std::string db = fresh_database();
  Ran added = run_program({"add-user", "--database", db, "Pat@x.io", "pw-pat"});
  EXPECT_EQ(added.code, 0) << added.out;
  Ran twice = run_program({"add-user", "--database", db, "pat@x.io", "other"});
  EXPECT_EQ(twice.code, 1);
  EXPECT_THAT(twice.out, HasSubstr("already exists"));
  TempDir files;
  quillon::testing::write_file(files / "manifest.json", R"({"version": "9.9.9"})");
  Ran published = run_program({"publish", "--database", db, "updates/linux/manifest.json", (files / "manifest.json").string()});
  EXPECT_EQ(published.code, 0) << published.out;
  EXPECT_EQ(run_program({"publish", "--database", db, "updates/../x", (files / "manifest.json").string()}).code, 1);

  auto b = LocalBackend::start(Options{{}, 0, "anon", db});
  ASSERT_TRUE(b.ok()) << b.error();
  auto login = post(**b, "auth-login", {{"email", "pat@x.io"}, {"password", "pw-pat"}, {"device_fingerprint", "f"}});
  EXPECT_EQ(login.value("success", false), true) << login.dump();
  auto object = http_request((*b)->port(), "GET", "/storage/v1/object/public/updates/linux/manifest.json");
  EXPECT_EQ(object.status, 200);
  EXPECT_EQ(object.body, R"({"version": "9.9.9"})");

  Ran away = run_program({"serve", "--port", "0", "--database", g_pg->conninfo("t_none") + " connect_timeout=2"});
  EXPECT_EQ(away.code, 1);
  EXPECT_THAT(away.out, HasSubstr("quillon-local-backend: the database is unavailable"));
}

// A realtime socket of the relay, read with a time limit.
class RelaySocket {
 public:
  bool open(uint16_t port) {
    namespace asio = boost::asio;
    boost::system::error_code ec;
    boost::beast::get_lowest_layer(ws_).connect(
        asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), port), ec);
    if (ec) return false;
    ws_.handshake("127.0.0.1:" + std::to_string(port), "/realtime/v1/websocket?apikey=anon&vsn=1.0.0", ec);
    return !ec;
  }
  void send(const std::string& text) { ws_.write(boost::asio::buffer(text)); }
  // The next message; none when nothing came in time (the socket is then done).
  std::optional<nlohmann::json> read(std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    boost::beast::flat_buffer buffer;
    bool done = false;
    boost::system::error_code ec;
    ws_.async_read(buffer, [&](boost::system::error_code e, size_t) {
      ec = e;
      done = true;
    });
    io_.restart();
    io_.run_for(limit);
    if (!done || ec) {
      boost::beast::get_lowest_layer(ws_).close();
      io_.restart();
      io_.run();
      return std::nullopt;
    }
    return nlohmann::json::parse(boost::beast::buffers_to_string(buffer.data()), nullptr, false);
  }
  void close() { boost::beast::get_lowest_layer(ws_).close(); }

 private:
  boost::asio::io_context io_;
  boost::beast::websocket::stream<boost::beast::tcp_stream> ws_{io_};
};

// Two devices of one account, each on its own instance over one database:
// the tokens of one instance are good on the other, and a device's messages
// reach a listener on the other instance in their order, a long one too.
TEST_F(BackendOnPostgres, TheRelayCrossesInstances) {
  const std::string db = fresh_database();
  auto first = LocalBackend::start(Options{{}, 0, "anon", db});
  auto second = LocalBackend::start(Options{{}, 0, "anon", db});
  ASSERT_TRUE(first.ok() && second.ok());
  LocalBackend& a = **first;
  LocalBackend& b = **second;
  ASSERT_TRUE(a.store().add_user("r@x.io", "pw").ok());
  std::map<std::string, std::string> token;
  for (auto [device, instance] : {std::pair{"fa", &a}, std::pair{"fb", &b}}) {
    auto j = post(*instance, "auth-login", {{"email", "r@x.io"}, {"password", "pw"}, {"device_fingerprint", device}});
    token[device] = j.value("session_token", "");
    int status = 0;
    post(*instance, "tether",
         {{"session_token", token[device]}, {"device_fingerprint", device}, {"action", "announce"},
          {"lan_pubkey", "k"}, {"lan_label", device}, {"os", "linux"}},
         &status);
    ASSERT_EQ(status, 200) << device;
  }
  auto sub = post(a, "tether-relay", {{"session_token", token["fa"]}, {"device_fingerprint", "fa"}, {"action", "subscribe"}});
  const std::string topic = "realtime:" + sub.value("topic", "");
  int status = 0;
  auto to_fa = [&](const std::string& ct) {
    return post(b, "tether-relay",
                {{"session_token", token["fb"]}, {"device_fingerprint", "fb"}, {"action", "send"}, {"to", "fa"},
                 {"ct", ct}},
                &status);
  };
  to_fa(b64("early"));
  EXPECT_EQ(status, 404) << "nobody listens yet";

  // The token the first instance issued joins on the second as well.
  RelaySocket on_first, on_second;
  ASSERT_TRUE(on_first.open(a.port()));
  ASSERT_TRUE(on_second.open(b.port()));
  for (RelaySocket* s : {&on_second, &on_first}) {
    s->send(nlohmann::json{{"topic", topic}, {"event", "phx_join"}, {"payload", {{"access_token", sub["access_token"]}}},
                           {"ref", "1"}}
                .dump());
    auto joined = s->read();
    ASSERT_TRUE(joined);
    EXPECT_EQ((*joined)["payload"]["status"], "ok") << joined->dump();
  }
  on_second.close();
  const std::vector<std::string> sent = {b64("one"), b64("two"),
                                         b64(std::string(60000, 'x')), b64("four")};
  for (const auto& ct : sent) {
    to_fa(ct);
    EXPECT_EQ(status, 200);
  }
  for (const auto& ct : sent) {
    auto m = on_first.read();
    ASSERT_TRUE(m) << "a message did not arrive";
    EXPECT_EQ((*m)["event"], "broadcast");
    EXPECT_EQ((*m)["payload"]["payload"]["from"], "fb");
    EXPECT_EQ((*m)["payload"]["payload"]["ct"], ct) << "in the order sent";
  }
  // A refresh token renews once, whichever instance is asked.
  auto renewed = http_request(b.port(), "POST", "/auth/v1/token?grant_type=refresh_token",
                              nlohmann::json{{"refresh_token", sub["refresh_token"]}}.dump(), key_headers());
  EXPECT_EQ(renewed.status, 200) << renewed.body;
  auto again = http_request(a.port(), "POST", "/auth/v1/token?grant_type=refresh_token",
                            nlohmann::json{{"refresh_token", sub["refresh_token"]}}.dump(), key_headers());
  EXPECT_EQ(again.status, 400) << again.body;
  on_first.close();
}

}  // namespace
}  // namespace quillon::local_backend
