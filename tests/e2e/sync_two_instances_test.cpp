// Three devices of one account on two backend instances over one PostgreSQL
// database: devices 0 and 1 on the first instance, device 2 on the second.
// Passes overlap, devices go offline and back, the first instance is killed
// in the middle of a pass and started again on its port, and the database
// goes away for a while. Nothing is
// lost: after quiet rounds every device holds the model's data, and every
// cloud file is whole (its bytes hash to its recorded SHA-256).
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "local_backend/pg_store.h"
#include "signed_in.h"
#include "sync_device.h"
#include "support/http_client.h"
#include "support/page_client.h"
#include "support/postgres_server.h"
#include "support/program.h"
#include "support/temp_dir.h"

using namespace quillon::testing;
using nlohmann::json;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace two_instances {
namespace {

// One `quillon-local-backend serve --database` process; killed with SIGKILL
// by kill(), ended by its id when the object goes away.
class Instance {
 public:
  Instance(std::string conninfo, fs::path data, uint16_t port = 0)
      : conninfo_(std::move(conninfo)), data_(std::move(data)), port_(port) {}
  ~Instance() { kill(); }
  bool start() {
    const fs::path out = data_ / "stdout.txt";
    fs::create_directories(data_);
    std::vector<std::string> args{QUILLON_LOCAL_BACKEND_PATH, "serve", "--port", std::to_string(port_),
                                  "--database", conninfo_, "--data", data_.string(), "--anon-key", "anon-e2e"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
      int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (fd >= 0) ::dup2(fd, 1);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    for (int i = 0; i < 2000; ++i) {
      std::this_thread::sleep_for(5ms);
      const std::string text = fs::exists(out) ? read_file(out) : "";
      if (text.find('\n') == std::string::npos) continue;
      if (!text.starts_with("listening on http://127.0.0.1:")) return false;
      port_ = static_cast<uint16_t>(std::stoi(text.substr(text.rfind(':') + 1)));
      return true;
    }
    return false;
  }
  void kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  uint16_t port() const { return port_; }

 private:
  std::string conninfo_;
  fs::path data_;
  uint16_t port_;
  pid_t pid_ = -1;
};

using Device = SyncDevice;

json snippet_body(const std::string& text, const std::string& abbr) {
  return {{"name", "Item " + abbr}, {"abbreviation", abbr}, {"content", text}, {"tags", json::array()}};
}

TEST(SyncTwoInstances, ThreeDevicesOnTwoInstancesLoseNothingThroughOverlapCutsAndAKill) {
  PostgresServer pg;
  ASSERT_TRUE(pg.ok()) << pg.error();
  const std::string db = pg.create_database("sync");
  ASSERT_FALSE(db.empty());
  {
    auto store = quillon::local_backend::open_database_store(db, {});
    ASSERT_TRUE(store.ok()) << store.error();
    ASSERT_TRUE(store->add_user("dana@example.com", "pw-dana").ok());
  }
  TempDir switches[2];
  auto first = std::make_unique<Instance>(db, switches[0].path());
  Instance second(db, switches[1].path());
  ASSERT_TRUE(first->start());
  ASSERT_TRUE(second.start());
  const uint16_t first_port = first->port();

  TempDir roots[3];
  std::vector<std::unique_ptr<Device>> dev;
  for (int i = 0; i < 3; ++i)
    dev.push_back(std::make_unique<Device>(roots[i].path(), i < 2 ? first->url() : second.url(), i));
  for (auto& d : dev) {
    std::string why;
    ASSERT_TRUE(d->start(why)) << why;
  }
  const DeadPort closed;
  std::map<std::string, std::string> model;  // id -> text
  std::set<std::string> deleted;
  int serial = 0;
  std::mt19937 rng(103);
  auto pick = [&](int n) { return static_cast<int>(std::uniform_int_distribution<int>(0, n - 1)(rng)); };
  auto clean = [](Device& d, const json& result) {
    EXPECT_EQ(result["errors"], json::array()) << "device " << d.index() << ": " << result.dump();
  };

  for (auto& d : dev) clean(*d, d->pass());
  for (int step = 0; step < 30 && !::testing::Test::HasFatalFailure(); ++step) {
    Device& d = *dev[pick(3)];
    const int action = pick(8);
    if (action <= 2) {
      const std::string text = "text " + std::to_string(++serial) + " by " + std::to_string(d.index());
      auto r = d.run("create_snippet", {{"snippet", snippet_body(text, "zq103x" + std::to_string(serial))}});
      ASSERT_EQ(r.status, 200) << r.body;
      model[json::parse(r.body)["id"].get<std::string>()] = text;
    } else if (action == 3) {
      const json items = d.get("get_all_snippets");
      if (items.empty()) continue;
      const std::string id = items[pick(static_cast<int>(items.size()))]["id"];
      const std::string text = "edit " + std::to_string(++serial) + " by " + std::to_string(d.index());
      ASSERT_EQ(d.run("update_snippet", {{"id", id}, {"snippet", {{"content", text}}}}).status, 200);
      if (!deleted.contains(id)) model[id] = text;
    } else if (action == 4) {
      const json items = d.get("get_all_snippets");
      if (items.empty()) continue;
      const std::string id = items[pick(static_cast<int>(items.size()))]["id"];
      ASSERT_EQ(d.run("delete_snippet", {{"id", id}}).status, 200);
      deleted.insert(id);
      model.erase(id);
    } else if (action == 5) {
      d.set_offline(!d.offline(), closed.port());
    } else {
      // Two devices' passes at once, on the two instances when they can be.
      Device& other = *dev[d.index() == 2 ? pick(2) : 2];
      json a, b;
      std::thread t([&] { b = other.pass(); });
      a = d.pass();
      t.join();
      if (!d.offline()) clean(d, a);
      if (!other.offline()) clean(other, b);
    }
  }
  ASSERT_FALSE(::testing::Test::HasFatalFailure());

  // Bursts: every device adds an item, then the three pass at once.
  for (auto& d : dev)
    if (d->offline()) d->set_offline(false, closed.port());
  for (int burst = 0; burst < 5; ++burst) {
    for (auto& d : dev) {
      const std::string text = "burst " + std::to_string(++serial) + " by " + std::to_string(d->index());
      auto r = d->run("create_snippet", {{"snippet", snippet_body(text, "zq103x" + std::to_string(serial))}});
      ASSERT_EQ(r.status, 200) << r.body;
      model[json::parse(r.body)["id"].get<std::string>()] = text;
    }
    std::vector<json> results(3);
    std::vector<std::thread> passes;
    for (int i = 0; i < 3; ++i) passes.emplace_back([&, i] { results[i] = dev[i]->pass(); });
    for (auto& t : passes) t.join();
    for (int i = 0; i < 3; ++i) clean(*dev[i], results[i]);
  }

  // The first instance dies in the middle of device 0's pass, then comes back
  // on its port.
  const std::string text = "before the kill";
  auto made = dev[0]->run("create_snippet", {{"snippet", snippet_body(text, "zq103kill")}});
  ASSERT_EQ(made.status, 200) << made.body;
  model[json::parse(made.body)["id"].get<std::string>()] = text;
  // The instance holds the pass's upload (a stall before its handler), and
  // dies while it does.
  write_file(switches[0].path() / "faults.json", json{{"sync-storage", {{"upload", {{"stallMs", 20000}}}}}}.dump());
  {
    std::thread killer([&] {
      std::this_thread::sleep_for(500ms);
      first->kill();
    });
    const json cut = dev[0]->pass();
    killer.join();
    EXPECT_NE(cut["errors"], json::array()) << "the pass saw its instance go: " << cut.dump();
  }
  fs::remove(switches[0].path() / "faults.json");
  // And dies at some moment of an unstalled pass.
  first = std::make_unique<Instance>(db, switches[0].path(), first_port);
  ASSERT_TRUE(first->start()) << "the port is taken again";
  ASSERT_EQ(dev[0]->run("update_snippet", {{"id", json::parse(made.body)["id"]}, {"snippet", {{"content", "after"}}}})
                .status,
            200);
  model[json::parse(made.body)["id"].get<std::string>()] = "after";
  {
    std::thread killer([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(5 + pick(40)));
      first->kill();
    });
    dev[0]->pass();
    killer.join();
  }
  first = std::make_unique<Instance>(db, switches[0].path(), first_port);
  ASSERT_TRUE(first->start()) << "the port is taken again";

  // The database goes away: the instances answer 503 and the device keeps
  // its change queued until it is back.
  pg.stop();
  auto queued = dev[1]->run("create_snippet", {{"snippet", snippet_body("while away", "zq103away")}});
  ASSERT_EQ(queued.status, 200) << queued.body;
  model[json::parse(queued.body)["id"].get<std::string>()] = "while away";
  const json away = dev[1]->pass();
  EXPECT_NE(away.dump().find("Offline - changes queued"), std::string::npos) << away.dump();
  ASSERT_TRUE(pg.start());

  for (int round = 0; round < 2; ++round)
    for (auto& d : dev) clean(*d, d->pass());

  for (auto& d : dev) {
    SCOPED_TRACE("device " + std::to_string(d->index()));
    std::map<std::string, std::string> held;
    for (const auto& item : d->get("get_all_snippets")) held[item["id"].get<std::string>()] = item.value("content", "");
    EXPECT_EQ(held, model);
    EXPECT_EQ(d->get("sync_get_status")["pendingChanges"], 0);
  }
  auto pool = quillon::local_backend::PgPool::open(db, 1);
  ASSERT_TRUE(pool.ok()) << pool.error();
  auto torn = (*pool)->exec("SELECT count(*)::text FROM cloud_files WHERE sha256 <> encode(sha256(bytes), 'hex')");
  ASSERT_TRUE(torn.ok()) << torn.error();
  EXPECT_EQ(torn->text(0, 0), "0");
  if (::testing::Test::HasFailure())
    for (auto& d : dev) std::cerr << "--- device " << d->index() << " ---\n" << d->log() << "\n";
  for (auto& d : dev) d->stop();
}

}  // namespace
}  // namespace two_instances
