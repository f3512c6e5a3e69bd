// Three devices of one account syncing through the local backend at the same
// time, driven by seeded schedules. Each device is this test program run
// again as a device process (SyncDeviceProcess.Serve: its snippet, template
// and settings stores and a sync manager in a data folder of its own,
// commands on its standard input). Between the devices and the backend sits
// a proxy the test controls: at a chosen request of a device's pass it lets
// another device run a whole pass first (overlapping passes; or the second
// device's pass starts inside the first's and the third's inside the
// second's: all three at once), drops the
// request before or after the backend took it in, or restarts the backend. A
// device can also be asked to save a snippet, a template or a setting at a
// chosen step of applying a download of that file, and devices restart. A
// fixed schedule moves every device's clock past the tombstones' life.
//
// The oracle knows only the answers: every snippet and template added or
// edited with an answer and not deleted since must end on every device with
// its newest edit, and every answered deletion sticks. Settings merge key by
// key: a setting only one device changed ends with that device's last value
// everywhere, one that several devices changed ends with one of their values,
// the same on every device. After the schedule the devices pass in turn until
// quiet. A failing schedule is printed with its seed and shrunk to the fewest
// steps that still fail.
//
// CI runs kSchedulesInCi seeds; QUILLON_SYNC_SCHEDULES=<n> and
// QUILLON_SYNC_FIRST_SEED=<s> choose others (bench/sync_soak runs thousands).
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/logger.h"
#include "core/clock.h"
#include "lib/wiring.h"
#include "local_backend/local_backend.h"
#include "net/backend_config.h"
#include "settings/store/settings_store.h"
#include "snippets/snippet_store.h"
#include "templates/template_store.h"
#include "support/data_root.h"
#include "support/forwarding_env.h"
#include "support/temp_dir.h"
#include "sync/sync_commands.h"
#include "sync/sync_manager.h"
#include "sync/sync_services.h"
#include "sync/tombstones.h"
#include "sync/utc_stamp.h"

namespace quillon::sync {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

constexpr int kDevices = 3;
constexpr int kSchedulesInCi = 100;
constexpr int kStepsPerSchedule = 14;
// The request (or apply step) of a pass a fault is placed at: 0 to kPositions - 1.
constexpr int kPositions = 14;
constexpr int kQuietRounds = 3;
// The longest a device waits to see a save it started land (it waits on the
// store's writer while the pass holds it).
constexpr std::chrono::milliseconds kSaveWait{200};
constexpr const char* kDeviceEnv = "QUILLON_SYNC_DEVICE";
constexpr const char* kReplyPrefix = "@@ ";

// ---------------------------------------------------------------------------
// The device process.

// Real time, with the wall clock a number of days ahead: a device away that
// long (every device's clock moves on together).
class AheadClock final : public core::Clock {
 public:
  explicit AheadClock(int days) : ahead_(std::chrono::days(days)) {}
  core::SteadyTime now() override { return real_.now(); }
  core::SteadyTime now_coarse() override { return real_.now_coarse(); }
  core::WallTime utc_now() override { return real_.utc_now() + ahead_; }
  void sleep_for(std::chrono::nanoseconds d) override { real_.sleep_for(d); }
  bool wait_until(std::unique_lock<std::mutex>& lk, std::condition_variable& cv, core::SteadyTime deadline,
                  const std::function<bool()>& pred) override {
    return real_.wait_until(lk, cv, deadline, pred);
  }

 private:
  core::RealClock real_;
  std::chrono::system_clock::duration ahead_;
};

void set_days_ahead(int days) {
  if (days == 0)
    core::set_clock(nullptr);
  else
    core::set_clock(std::make_shared<AheadClock>(days));
}

// Counts the pass thread's opens and renames of one file (`target`); at the
// chosen one a save starts on another thread.
class ApplySteps : public quillon::testing::ForwardingEnv {
 public:
  std::function<void(size_t)> at_step;
  std::string target = "snippets.json";
  size_t steps = 0;
  std::thread::id pass_thread = std::this_thread::get_id();
  core::Result<std::unique_ptr<core::ReadableFile>> open_readable(const core::Path& p) override {
    step(p);
    return ForwardingEnv::open_readable(p);
  }
  core::Status rename(const core::Path& from, const core::Path& to) override {
    step(to);
    auto st = ForwardingEnv::rename(from, to);
    step(to);
    return st;
  }

 private:
  void step(const core::Path& p) {
    if (p.filename() != target || std::this_thread::get_id() != pass_thread) return;
    const size_t n = steps++;
    if (at_step) at_step(n);
  }
};

// The item lists a schedule edits, and the settings it changes.
enum ListKind { kSnippets, kTemplates, kLists };
constexpr const char* kListNames[kLists] = {"snippets", "templates"};
constexpr const char* kListFiles[kLists] = {"snippets.json", "templates.json"};
constexpr const char* kSettingKeys[] = {"triggerDelay", "maxSuggestions", "minCharsToSuggest"};
constexpr int kSettingCount = 3;

// Adds or edits one item of a list the way a command does (its text in the
// snippet's content, the template's name); the answer's updatedAt.
template <class Item, class Text>
std::optional<std::string> put_item(std::vector<Item>& list, const std::string& id, const std::string& text,
                                    bool must_exist, Text Item::*text_member) {
  auto it = std::find_if(list.begin(), list.end(), [&](const Item& s) { return s.id == id; });
  const std::string now = utc_stamp_now();
  if (it == list.end()) {
    if (must_exist) return std::nullopt;
    Item s;
    s.id = id;
    s.name = "Item " + id;
    s.abbreviation = ";" + id;
    s.createdAt = now;
    list.push_back(s);
    it = std::prev(list.end());
  }
  (*it).*text_member = text;
  it->updatedAt = now;
  return now;
}

std::optional<std::string> put(ListKind kind, const std::string& id, const std::string& text, bool must_exist) {
  if (kind == kSnippets) {
    auto w = snippets::snippets_write();
    if (!w) return std::nullopt;
    auto t = put_item((*w)->snippets, id, text, must_exist, &snippets::Snippet::content);
    if (!t || !snippets::snippets_save(std::move(*w))) return std::nullopt;
    return t;
  }
  auto& store = templates::template_store();
  auto w = store.write();
  auto t = put_item(w->templates, id, text, must_exist, &templates::Template::name);
  if (!t) {
    w.discard();
    return std::nullopt;
  }
  if (!store.save(std::move(w))) return std::nullopt;
  return t;
}

bool remove(ListKind kind, const std::string& id) {
  if (kind == kTemplates) return templates::template_delete(id).ok();
  auto w = snippets::snippets_write();
  if (!w) return false;
  auto& list = (*w)->snippets;
  auto it = std::find_if(list.begin(), list.end(), [&](const snippets::Snippet& s) { return s.id == id; });
  if (it == list.end()) return false;
  list.erase(it);
  if (!snippets::snippets_save(std::move(*w))) return false;
  return tombstone_record(id, "Snippets").ok();
}

// A settings change the way a command commits it.
bool put_setting(const std::string& key, uint32_t value) {
  auto r = settings::settings_commit_if([&](settings::Settings& s) {
    if (key == "triggerDelay") s.triggerDelay = value;
    else if (key == "maxSuggestions") s.maxSuggestions = value;
    else s.minCharsToSuggest = value;
    return true;
  });
  return r.ok() && *r;
}

json held_settings() {
  auto s = settings::settings_current();
  if (!s) return json::object();
  return {{"triggerDelay", s->triggerDelay}, {"maxSuggestions", s->maxSuggestions},
          {"minCharsToSuggest", s->minCharsToSuggest}};
}

ListKind list_kind(const json& cmd) { return cmd.value("list", std::string()) == "templates" ? kTemplates : kSnippets; }

void serve_device(const json& config) {
  set_days_ahead(config.value("daysAhead", 0));
  quillon::testing::TestDataRoot root(fs::path(config["root"].get<std::string>()));
  fs::create_directories(root.dir());
  app::session_log_init();
  quillon::testing::write_file(root.dir() / "backend.json",
                               json({{"url", config["url"]}, {"anonKey", "anon"}}).dump());
  net::backend_config_reset_for_testing();
  lib::wire_sync();
  (void)settings::settings_current();
  auto s = sync_services();
  s.sign_out_local_cleanup = []() -> core::Status { return {}; };
  s.after_clean_pass.clear();
  s.plaintext_purge_check = nullptr;
  s.zc_container_latched = [](SyncFileType) { return false; };
  s.zc_gate_open = [] { return false; };
  sync_services_connect(std::move(s));
  auto steps = std::make_shared<ApplySteps>();
  core::ScopedEnv scoped(steps);
  {
    auto m = sync_manager_new("u1", config["token"], config["fingerprint"], {});
    if (!m) {
      std::cout << kReplyPrefix << json({{"error", m.error()}}).dump() << std::endl;
      return;
    }
    SyncManagerWrite w;
    w.slot() = std::move(*m);
  }
  std::cout << kReplyPrefix << json({{"ready", true}}).dump() << std::endl;
  std::string line;
  while (std::getline(std::cin, line)) {
    const json cmd = json::parse(line);
    const std::string op = cmd["op"];
    json reply = json::object();
    if (op == "put") {
      auto t = put(list_kind(cmd), cmd["id"], cmd["text"], cmd["mustExist"]);
      reply = {{"ok", t.has_value()}, {"updatedAt", t.value_or("")}};
    } else if (op == "delete") {
      reply = {{"ok", remove(list_kind(cmd), cmd["id"])}};
    } else if (op == "setting") {
      reply = {{"ok", put_setting(cmd["key"], cmd["value"])}};
    } else if (op == "pass") {
      // A save at the chosen step of the pass's steps of that file: a new
      // item of a list, or a setting.
      std::thread saver;
      std::mutex mu;
      std::condition_variable cv;
      bool done = false;
      json injected;
      steps->steps = 0;
      if (cmd.contains("saveAt")) {
        const size_t at = cmd["saveAt"];
        const json save = cmd["save"];
        steps->target = save.contains("key") ? "settings.json" : kListFiles[list_kind(save)];
        steps->at_step = [&, at, save](size_t n) {
          if (n != at || saver.joinable()) return;
          saver = std::thread([&, save] {
            json answer;
            if (save.contains("key")) {
              if (put_setting(save["key"], save["value"])) answer = save;
            } else if (auto t = put(list_kind(save), save["id"], save["text"], false)) {
              answer = save;
              answer["updatedAt"] = *t;
            }
            std::lock_guard g(mu);
            injected = answer;
            done = true;
            cv.notify_all();
          });
          std::unique_lock lk(mu);
          cv.wait_for(lk, kSaveWait, [&] { return done; });
        };
      }
      auto r = sync_now();
      steps->at_step = nullptr;
      if (saver.joinable()) saver.join();
      reply = r ? json::parse(r->text) : json({{"error", r.error()}});
      if (!injected.is_null()) reply["injected"] = injected;
    } else if (op == "clock") {
      set_days_ahead(cmd["daysAhead"]);
      reply = {{"ok", true}};
    } else if (op == "list") {
      json snippet_items = json::array(), template_items = json::array();
      if (auto snap = snippets::snippets_snapshot())
        for (const auto& sn : *snap) snippet_items.push_back({{"id", sn.id}, {"text", sn.content}});
      if (auto snap = templates::templates_snapshot())
        for (const auto& t : *snap) template_items.push_back({{"id", t.id}, {"text", t.name}});
      reply = {{"snippets", snippet_items},
               {"templates", template_items},
               {"settings", held_settings()},
               {"pending", json::parse(sync_get_status().text)["pendingKinds"]}};
    } else if (op == "quit") {
      std::cout << kReplyPrefix << "{}" << std::endl;
      break;
    }
    std::cout << kReplyPrefix << reply.dump() << std::endl;
  }
  SyncManagerWrite w;
  w.slot().reset();
}

TEST(SyncDeviceProcess, Serve) {
  const char* config = std::getenv(kDeviceEnv);
  if (!config) GTEST_SKIP() << "run by SyncConcurrency as a device process";
  serve_device(json::parse(config));
}

// ---------------------------------------------------------------------------
// The test's side: device processes, the proxy, schedules and the oracle.

class DeviceProcess {
 public:
  DeviceProcess(const fs::path& root, const std::string& url, int index, int days_ahead) {
    const json config = {{"root", root.string()},
                         {"url", url},
                         {"token", "tok" + std::to_string(index)},
                         {"fingerprint", "device-" + std::to_string(index)},
                         {"daysAhead", days_ahead}};
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
    fs::create_directories(root);
    // Everything the child needs is made before the fork.
    const std::string log = (root / "device.log").string();
    std::vector<std::string> env_text;
    for (char** e = environ; *e; ++e)
      if (!std::string_view(*e).starts_with(std::string(kDeviceEnv) + "=")) env_text.emplace_back(*e);
    env_text.push_back(std::string(kDeviceEnv) + "=" + config.dump());
    std::vector<char*> envp;
    for (auto& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string arg0 = "test_sync", arg1 = "--gtest_filter=SyncDeviceProcess.Serve";
    char* argv[] = {arg0.data(), arg1.data(), nullptr};
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(in[0], 0);
      ::dup2(out[1], 1);
      int err = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
      if (err >= 0) ::dup2(err, 2);
      ::execve("/proc/self/exe", argv, envp.data());
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    to_ = in[1];
    from_ = out[0];
    ready_ = read_reply().value("ready", false);
  }
  ~DeviceProcess() {
    if (pid_ <= 0) return;
    if (ready_) (void)call({{"op", "quit"}});
    ::close(to_);
    ::close(from_);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  bool ready() const { return ready_; }
  json call(const json& cmd) {
    std::lock_guard g(mu_);
    const std::string line = cmd.dump() + "\n";
    if (::write(to_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return json({{"error", "gone"}});
    return read_reply();
  }

 private:
  json read_reply() {
    for (;;) {
      size_t nl;
      while ((nl = buffer_.find('\n')) == std::string::npos) {
        char chunk[4096];
        ssize_t n = ::read(from_, chunk, sizeof chunk);
        if (n <= 0) return json({{"error", "the device ended"}});
        buffer_.append(chunk, static_cast<size_t>(n));
      }
      std::string line = buffer_.substr(0, nl);
      buffer_.erase(0, nl + 1);
      if (line.starts_with(kReplyPrefix)) return json::parse(line.substr(3));
    }
  }
  pid_t pid_ = -1;
  int to_ = -1, from_ = -1;
  bool ready_ = false;
  std::string buffer_;
  std::mutex mu_;
};

// What the proxy does with one request.
enum class Verdict { Forward, DropBefore, DropAfter };

// A loopback HTTP proxy in front of the backend: one request a connection
// (it answers with "Connection: close"), each one shown to the controller
// with its device (by its session token) and its position in the device's
// current pass.
class FaultProxy {
 public:
  using Controller = std::function<Verdict(int device, size_t position)>;
  FaultProxy() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    ::listen(fd_, 64);
    accept_thread_ = std::thread([this] { accept_loop(); });
  }
  ~FaultProxy() {
    stopping_ = true;
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    accept_thread_.join();
    std::unique_lock lk(mu_);
    cv_.wait(lk, [&] { return active_ == 0; });
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  void set_backend_port(uint16_t port) { backend_port_ = port; }
  void set_controller(Controller c) {
    std::lock_guard g(mu_);
    controller_ = std::move(c);
  }
  void new_pass(int device) { positions_[device] = 0; }

 private:
  void accept_loop() {
    while (!stopping_) {
      int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) continue;
      {
        std::lock_guard g(mu_);
        ++active_;
      }
      std::thread([this, c] {
        serve(c);
        ::close(c);
        std::lock_guard g(mu_);
        --active_;
        cv_.notify_all();
      }).detach();
    }
  }

  static bool read_request(int fd, std::string& head, std::string& body) {
    std::string data;
    char buf[8192];
    size_t end;
    while ((end = data.find("\r\n\r\n")) == std::string::npos) {
      ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      if (n <= 0) return false;
      data.append(buf, static_cast<size_t>(n));
    }
    head = data.substr(0, end + 2);
    body = data.substr(end + 4);
    size_t length = 0;
    std::string lower = head;
    std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
    if (auto p = lower.find("\r\ncontent-length:"); p != std::string::npos) length = std::stoul(lower.substr(p + 17));
    while (body.size() < length) {
      ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      if (n <= 0) return false;
      body.append(buf, static_cast<size_t>(n));
    }
    return true;
  }

  static int device_of(const std::string& head) {
    std::string lower = head;
    std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
    auto p = lower.find("\r\nx-session-token: tok");
    if (p == std::string::npos) return -1;
    return head[p + 22] - '0';
  }

  // The request sent on with "Connection: close"; the whole answer.
  std::optional<std::string> forward(const std::string& head, const std::string& body) {
    std::string out;
    size_t pos = 0;
    while (pos < head.size()) {
      size_t nl = head.find("\r\n", pos);
      std::string line = head.substr(pos, nl - pos);
      pos = nl + 2;
      std::string lower = line;
      std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
      if (lower.starts_with("connection:") || lower.starts_with("host:")) continue;
      out += line + "\r\n";
    }
    out += "Host: 127.0.0.1:" + std::to_string(backend_port_.load()) + "\r\nConnection: close\r\n\r\n" + body;
    int b = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(backend_port_.load());
    if (::connect(b, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      ::close(b);
      return std::nullopt;
    }
    for (size_t sent = 0; sent < out.size();) {
      ssize_t n = ::send(b, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += static_cast<size_t>(n);
    }
    std::string answer;
    char buf[8192];
    for (ssize_t n; (n = ::recv(b, buf, sizeof buf, 0)) > 0;) answer.append(buf, static_cast<size_t>(n));
    ::close(b);
    return answer;
  }

  void serve(int c) {
    std::string head, body;
    if (!read_request(c, head, body)) return;
    const int device = device_of(head);
    Verdict v = Verdict::Forward;
    Controller controller;
    {
      std::lock_guard g(mu_);
      controller = controller_;
    }
    if (device >= 0 && device < kDevices && controller) v = controller(device, positions_[device]++);
    if (v == Verdict::DropBefore) return;
    auto answer = forward(head, body);
    if (!answer || v == Verdict::DropAfter) return;
    for (size_t sent = 0; sent < answer->size();) {
      ssize_t n = ::send(c, answer->data() + sent, answer->size() - sent, MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += static_cast<size_t>(n);
    }
  }

  int fd_ = -1;
  uint16_t port_ = 0;
  std::atomic<uint16_t> backend_port_{0};
  std::atomic<bool> stopping_{false};
  std::thread accept_thread_;
  std::mutex mu_;
  std::condition_variable cv_;
  int active_ = 0;
  Controller controller_;
  std::atomic<size_t> positions_[kDevices] = {};
};

// One step of a schedule.
struct Step {
  enum Kind {
    Add,
    Edit,
    Delete,
    Setting,
    Pass,
    Overlap,
    Triple,
    Drop,
    DropAfter,
    BackendRestart,
    SaveDuringApply,
    DeviceRestart,
    TimeJump
  } kind;
  int device = 0;
  int other = 0;          // Overlap, Triple: the device that passes first
  size_t position = 0;    // the request (or apply step) it happens at
  int list = kSnippets;   // Add, Edit, Delete, SaveDuringApply: which list (kLists: the settings)
  int item = 0;           // Edit, Delete: which of the list's items made so far; Setting: which key
};

// Triple: the device that passes inside the other's pass, and at which of
// its requests (drawn from the step's position, so that the schedule's
// random draws stay those of the other steps).
int third_device(const Step& s) { return kDevices * (kDevices - 1) / 2 - s.device - s.other; }
size_t second_position(const Step& s) { return (s.position * 5 + 3) % kPositions; }
// A TimeJump moves every device's clock this far: past the tombstones' life.
constexpr int kTimeJumpDays = 31;

std::string describe(const Step& s) {
  const std::string d = "device " + std::to_string(s.device);
  const std::string list = s.list < kLists ? kListNames[s.list] : "settings";
  switch (s.kind) {
    case Step::Add: return d + " adds an item to its " + list;
    case Step::Edit: return d + " edits " + list + " item #" + std::to_string(s.item);
    case Step::Delete: return d + " deletes " + list + " item #" + std::to_string(s.item);
    case Step::Setting: return d + " changes the setting " + kSettingKeys[s.item];
    case Step::Pass: return d + " passes";
    case Step::Overlap:
      return d + " passes; device " + std::to_string(s.other) + " passes whole at its request " +
             std::to_string(s.position);
    case Step::Triple:
      return d + " passes; device " + std::to_string(s.other) + " passes at its request " +
             std::to_string(s.position) + ", and device " + std::to_string(third_device(s)) +
             " passes whole at device " + std::to_string(s.other) + "'s request " +
             std::to_string(second_position(s));
    case Step::TimeJump: return std::to_string(kTimeJumpDays) + " days pass";
    case Step::Drop: return d + " passes; its request " + std::to_string(s.position) + " is dropped unread";
    case Step::DropAfter:
      return d + " passes; its request " + std::to_string(s.position) + " takes effect, the answer is lost";
    case Step::BackendRestart:
      return d + " passes; the backend restarts at its request " + std::to_string(s.position);
    case Step::SaveDuringApply:
      return d + " passes; a save lands at step " + std::to_string(s.position) + " of its " + list + " file";
    case Step::DeviceRestart: return d + " restarts";
  }
  return {};
}

std::vector<Step> make_schedule(uint64_t seed) {
  std::mt19937_64 rng(seed);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<uint64_t>(n)); };
  std::vector<Step> out;
  int made[kLists] = {};
  for (int i = 0; i < kStepsPerSchedule; ++i) {
    Step s{};
    s.device = pick(kDevices);
    s.other = (s.device + 1 + pick(kDevices - 1)) % kDevices;
    s.position = static_cast<size_t>(pick(kPositions));
    s.list = pick(kLists);
    const int r = pick(100);
    if (r < 18 || made[s.list] == 0) {
      s.kind = Step::Add;
      ++made[s.list];
    } else if (r < 28) {
      s.kind = Step::Edit;
      s.item = pick(made[s.list]);
    } else if (r < 33) {
      s.kind = Step::Delete;
      s.item = pick(made[s.list]);
    } else if (r < 41) {
      s.kind = Step::Setting;
      s.item = pick(kSettingCount);
    } else if (r < 50) {
      s.kind = Step::Pass;
    } else if (r < 59) {
      s.kind = Step::Overlap;
    } else if (r < 65) {
      s.kind = Step::Triple;
    } else if (r < 72) {
      s.kind = Step::Drop;
    } else if (r < 79) {
      s.kind = Step::DropAfter;
    } else if (r < 82) {
      s.kind = Step::BackendRestart;
    } else if (r < 96) {
      s.kind = Step::SaveDuringApply;
      s.list = pick(kLists + 1);
      if (s.list < kLists) ++made[s.list];
    } else {
      s.kind = Step::DeviceRestart;
    }
    out.push_back(s);
  }
  return out;
}

// What the answers say must hold at the end.
struct Oracle {
  struct Item {
    std::string best_time;
    std::set<std::string> best_texts;  // the texts written at that time
    bool deleted = false;
  };
  struct SettingWrites {
    std::set<int> devices;
    std::set<uint32_t> values;
    uint32_t last = 0;
  };
  std::map<std::string, Item> items[kLists];
  std::map<std::string, SettingWrites> settings;

  void written(int list, const std::string& id, const std::string& text, const std::string& at) {
    Item& it = items[list][id];
    if (at > it.best_time) {
      it.best_time = at;
      it.best_texts = {text};
    } else if (at == it.best_time) {
      it.best_texts.insert(text);
    }
  }
  void setting_written(int device, const std::string& key, uint32_t value) {
    SettingWrites& w = settings[key];
    w.devices.insert(device);
    w.values.insert(value);
    w.last = value;
  }
  // Empty when the device's list is what the answers promise.
  std::string check(int list, const json& held_list) const {
    std::map<std::string, std::string> held;
    for (const auto& s : held_list) held[s["id"]] = s["text"];
    std::string out;
    const std::string name = kListNames[list];
    for (const auto& [id, it] : items[list]) {
      auto h = held.find(id);
      if (it.deleted && h != held.end()) out += " " + name + " " + id + " came back after its deletion;";
      if (it.deleted || it.best_texts.empty()) continue;
      if (h == held.end())
        out += " " + name + " " + id + " is missing;";
      else if (!it.best_texts.contains(h->second))
        out += " " + name + " " + id + " holds \"" + h->second + "\", not its newest edit \"" +
               *it.best_texts.begin() + "\";";
    }
    for (const auto& [id, text] : held)
      if (!items[list].contains(id)) out += " " + name + " " + id + " was never written;";
    return out;
  }
  std::string check_settings(const json& held) const {
    std::string out;
    for (const auto& [key, w] : settings) {
      const uint32_t v = held.value(key, 0u);
      if (w.devices.size() == 1 && v != w.last)
        out += fmt::format(" setting {} holds {}, not the last value {} its only writer gave it;", key, v, w.last);
      else if (!w.values.contains(v))
        out += fmt::format(" setting {} holds {}, which no device wrote;", key, v);
    }
    return out;
  }
};

class World {
 public:
  World() {
    auto b = local_backend::LocalBackend::start({backend_dir_.path(), 0, "anon"});
    if (!b) return;
    backend_ = std::move(b).value();
    const int64_t far = std::chrono::duration_cast<std::chrono::seconds>(
                            std::chrono::system_clock::now().time_since_epoch() + std::chrono::hours(24 * 3650))
                            .count();
    std::vector<local_backend::Session> sessions;
    for (int d = 0; d < kDevices; ++d) sessions.push_back({"tok" + std::to_string(d), "u1", far});
    (void)backend_->store().put_sessions(sessions);
    proxy_.set_backend_port(backend_->port());
    for (int d = 0; d < kDevices; ++d) start_device(d);
  }
  ~World() {
    proxy_.set_controller(nullptr);
    for (auto& d : devices_) d.reset();
    // QUILLON_SYNC_TRACE=<folder> keeps the devices' folders there.
    if (const char* keep = std::getenv("QUILLON_SYNC_TRACE"); keep && *keep) {
      std::error_code ec;
      fs::remove_all(keep, ec);
      fs::copy(devices_dir_.path(), keep, fs::copy_options::recursive, ec);
    }
  }
  bool ready() const {
    if (!backend_) return false;
    for (const auto& d : devices_)
      if (!d || !d->ready()) return false;
    return true;
  }

  // Runs the schedule and the quiet rounds; empty, or what went wrong.
  std::string run(const std::vector<Step>& schedule) {
    std::vector<std::string> ids[kLists];
    int written = 0;
    auto new_id = [&](int list) {
      const std::string id = std::string(1, kListNames[list][0]) + std::to_string(ids[list].size());
      ids[list].push_back(id);
      return id;
    };
    for (const Step& s : schedule) {
      switch (s.kind) {
        case Step::Add: {
          const std::string id = new_id(s.list);
          put(s.device, s.list, id, "t" + std::to_string(written++), false);
          break;
        }
        case Step::Edit:
          if (static_cast<size_t>(s.item) < ids[s.list].size())
            put(s.device, s.list, ids[s.list][s.item], "t" + std::to_string(written++), true);
          break;
        case Step::Delete:
          if (static_cast<size_t>(s.item) < ids[s.list].size() &&
              devices_[s.device]
                  ->call({{"op", "delete"}, {"list", kListNames[s.list]}, {"id", ids[s.list][s.item]}})
                  .value("ok", false))
            oracle_.items[s.list][ids[s.list][s.item]].deleted = true;
          break;
        case Step::Setting: {
          const uint32_t value = 1000 + static_cast<uint32_t>(written++);
          if (devices_[s.device]
                  ->call({{"op", "setting"}, {"key", kSettingKeys[s.item]}, {"value", value}})
                  .value("ok", false))
            oracle_.setting_written(s.device, kSettingKeys[s.item], value);
          break;
        }
        case Step::Pass: pass(s.device); break;
        case Step::Overlap:
          proxy_.set_controller([this, s](int device, size_t at) {
            if (device == s.device && at == s.position) pass(s.other);
            return Verdict::Forward;
          });
          pass(s.device);
          break;
        case Step::Triple: {
          // All three at once: the second device's pass starts inside the
          // first's, the third's inside the second's.
          auto fired = std::make_shared<std::array<std::atomic<bool>, 2>>();
          proxy_.set_controller([this, s, fired](int device, size_t at) {
            if (device == s.device && at == s.position && !(*fired)[0].exchange(true)) pass(s.other);
            else if (device == s.other && at == second_position(s) && !(*fired)[1].exchange(true))
              pass(third_device(s));
            return Verdict::Forward;
          });
          pass(s.device);
          break;
        }
        case Step::TimeJump:
          days_ahead_ += kTimeJumpDays;
          for (auto& d : devices_) (void)d->call({{"op", "clock"}, {"daysAhead", days_ahead_}});
          break;
        case Step::Drop:
        case Step::DropAfter:
          proxy_.set_controller([s](int device, size_t at) {
            if (device != s.device || at != s.position) return Verdict::Forward;
            return s.kind == Step::Drop ? Verdict::DropBefore : Verdict::DropAfter;
          });
          pass(s.device);
          break;
        case Step::BackendRestart:
          proxy_.set_controller([this, s](int device, size_t at) {
            if (device == s.device && at == s.position) restart_backend();
            return Verdict::Forward;
          });
          pass(s.device);
          break;
        case Step::SaveDuringApply: {
          json save;
          if (s.list < kLists)
            save = {{"list", kListNames[s.list]}, {"id", new_id(s.list)}, {"text", "t" + std::to_string(written++)}};
          else
            save = {{"key", kSettingKeys[s.position % kSettingCount]}, {"value", 1000 + written++}};
          pass(s.device, json{{"saveAt", s.position}, {"save", save}});
          break;
        }
        case Step::DeviceRestart:
          devices_[s.device].reset();
          start_device(s.device);
          if (!devices_[s.device]->ready()) return "device " + std::to_string(s.device) + " did not start again";
          break;
      }
      proxy_.set_controller(nullptr);
    }
    for (int round = 0; round < kQuietRounds; ++round)
      for (int d = 0; d < kDevices; ++d) pass(d);
    std::string out;
    json first_settings;
    for (int d = 0; d < kDevices; ++d) {
      const json listed = devices_[d]->call({{"op", "list"}});
      std::string wrong;
      for (int list = 0; list < kLists; ++list) wrong += oracle_.check(list, listed[kListNames[list]]);
      wrong += oracle_.check_settings(listed["settings"]);
      if (d == 0) first_settings = listed["settings"];
      else if (listed["settings"] != first_settings)
        wrong += " settings " + listed["settings"].dump() + " differ from device 0's " + first_settings.dump() + ";";
      if (!wrong.empty()) out += "device " + std::to_string(d) + ":" + wrong + "\n";
      if (!listed["pending"].empty())
        out += "device " + std::to_string(d) + " still has pending " + listed["pending"].dump() + " after " +
               last_pass_[d].dump() + "\n";
    }
    return out;
  }

 private:
  void start_device(int d) {
    devices_[d] =
        std::make_unique<DeviceProcess>(devices_dir_.path() / ("d" + std::to_string(d)), proxy_.url(), d, days_ahead_);
  }
  void put(int device, int list, const std::string& id, const std::string& text, bool must_exist) {
    const json r = devices_[device]->call(
        {{"op", "put"}, {"list", kListNames[list]}, {"id", id}, {"text", text}, {"mustExist", must_exist}});
    if (r.value("ok", false)) oracle_.written(list, id, text, r["updatedAt"]);
  }
  void pass(int device, json extra = json::object()) {
    proxy_.new_pass(device);
    extra["op"] = "pass";
    const json r = devices_[device]->call(extra);
    last_pass_[device] = r;
    if (std::getenv("QUILLON_SYNC_TRACE")) std::cerr << "device " << device << " pass " << r.dump() << "\n";
    if (!r.contains("injected")) return;
    const json& saved = r["injected"];
    if (saved.contains("key"))
      oracle_.setting_written(device, saved["key"], saved["value"]);
    else
      oracle_.written(saved["list"] == "templates" ? kTemplates : kSnippets, saved["id"], saved["text"],
                      saved["updatedAt"]);
  }
  void restart_backend() {
    backend_.reset();
    auto b = local_backend::LocalBackend::start({backend_dir_.path(), 0, "anon"});
    if (!b) return;
    backend_ = std::move(b).value();
    proxy_.set_backend_port(backend_->port());
  }

  quillon::testing::TempDir backend_dir_;
  quillon::testing::TempDir devices_dir_;
  std::unique_ptr<local_backend::LocalBackend> backend_;
  FaultProxy proxy_;
  std::unique_ptr<DeviceProcess> devices_[kDevices];
  Oracle oracle_;
  json last_pass_[kDevices];
  int days_ahead_ = 0;
};

// Runs one schedule in a world of its own.
std::string run_schedule(const std::vector<Step>& schedule) {
  World w;
  if (!w.ready()) return "the backend or a device did not start";
  return w.run(schedule);
}

// The fewest steps (dropping one at a time) that still fail.
std::vector<Step> shrink(std::vector<Step> schedule) {
  for (size_t i = 0; i < schedule.size();) {
    auto shorter = schedule;
    shorter.erase(shorter.begin() + static_cast<std::ptrdiff_t>(i));
    if (!run_schedule(shorter).empty())
      schedule = std::move(shorter);
    else
      ++i;
  }
  return schedule;
}

uint64_t env_number(const char* name, uint64_t fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::strtoull(v, nullptr, 10) : fallback;
}

// A device that last passed before another deleted an item, and edits the
// list after the deletion's tombstone has expired everywhere, does not
// bring the item back.
TEST(SyncConcurrency, ADeviceAwayLongerThanTombstonesLiveBringsNoDeletionBack) {
  signal(SIGPIPE, SIG_IGN);
  auto step = [](Step::Kind kind, int device, int item = 0) {
    Step s{};
    s.kind = kind;
    s.device = device;
    s.list = kSnippets;
    s.item = item;
    return s;
  };
  const std::vector<Step> schedule = {
      step(Step::Add, 0),      step(Step::Add, 0),      step(Step::Pass, 0),     step(Step::Pass, 1),
      step(Step::Pass, 2),     step(Step::Delete, 1, 0), step(Step::Pass, 1),    step(Step::TimeJump, 0),
      step(Step::Add, 1),      step(Step::Pass, 1),     step(Step::Edit, 0, 1),  step(Step::Pass, 0),
  };
  const std::string wrong = run_schedule(schedule);
  std::string text;
  for (const Step& s : schedule) text += "  " + describe(s) + "\n";
  EXPECT_EQ(wrong, "") << text;
}

TEST(SyncConcurrency, SeededSchedulesLoseNothing) {
  signal(SIGPIPE, SIG_IGN);
  const uint64_t count = env_number("QUILLON_SYNC_SCHEDULES", kSchedulesInCi);
  const uint64_t first = env_number("QUILLON_SYNC_FIRST_SEED", 1);
  uint64_t failed = 0;
  for (uint64_t seed = first; seed < first + count; ++seed) {
    const auto schedule = make_schedule(seed);
    const std::string wrong = run_schedule(schedule);
    if (wrong.empty()) continue;
    ++failed;
    std::string text = fmt::format("seed {} lost data:\n{}shrunk schedule:\n", seed, wrong);
    // With a trace asked for, the failing run's folders are the ones kept.
    for (const Step& s : std::getenv("QUILLON_SYNC_TRACE") ? schedule : shrink(schedule))
      text += "  " + describe(s) + "\n";
    ADD_FAILURE() << text;
    if (failed >= 3) break;
  }
  std::cout << "[ sync ] " << count << " schedules from seed " << first << ", " << failed << " lost data\n";
}

}  // namespace
}  // namespace quillon::sync
