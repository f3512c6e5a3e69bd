#include "quicklaunch/quicklaunch_open.h"

#include <algorithm>
#include <filesystem>
#include <atomic>
#include <mutex>
#include <sstream>

#include "app/logger.h"
#include "core/clock.h"
#include "core/wakeup.h"
#include "core/env.h"
#include "core/text_fold.h"
#include "core/thread_group.h"
#include "platform/macos/open_with_system.h"
#include "platform/macos/workspace/running_apps.h"
#include "quicklaunch/quicklaunch_store.h"
#include "sync/utc_stamp.h"

namespace quillon::quicklaunch {

namespace {

using app::LogLevel;
namespace mac = platform::macos;

struct Slot {
  std::mutex mu;
  QuickLaunchParts parts;
};
Slot& slot() {
  static auto* s = new Slot;
  return *s;
}

struct Index {
  std::mutex mu;
  std::optional<core::SteadyTime> built;
  std::vector<Candidate> list;
};
Index& index() {
  static auto* i = new Index;
  return *i;
}

std::atomic<uint64_t>& indicator_generation() {
  static std::atomic<uint64_t> g{0};
  return g;
}

void log(LogLevel level, std::string_view target, const std::string& m) { app::session_log_line(level, target, m); }

std::string trim(std::string_view s) {
  size_t a = 0, b = s.size();
  while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
  while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
  return std::string(s.substr(a, b - a));
}

std::vector<std::string_view> words(std::string_view s) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    size_t j = i;
    while (j < s.size() && !std::isspace(static_cast<unsigned char>(s[j]))) ++j;
    if (j > i) out.push_back(s.substr(i, j - i));
    i = j;
  }
  return out;
}

int source_rank(const std::string& s) { return s == "start_menu" ? 0 : s == "desktop" ? 1 : 2; }

// Every word of the query occurs somewhere in the name, as ranks 2 and 3 need.
bool words_occur(std::string_view name, const std::vector<std::string_view>& qw) {
  return !qw.empty() &&
         std::all_of(qw.begin(), qw.end(), [&](std::string_view w) { return name.find(w) != std::string_view::npos; });
}

std::optional<int> rank_of(std::string_view name, std::string_view q, const std::vector<std::string_view>& qw) {
  if (name == q) return 0;
  if (q.size() < name.size() && name.starts_with(q) && name[q.size()] == ' ') return 1;
  // Most names hold neither the query nor all its words: they are dropped
  // before being split into words.
  const bool contains = name.find(q) != std::string_view::npos;
  if (!contains && !words_occur(name, qw)) return std::nullopt;
  const auto nw = words(name);
  auto all = [&](auto pred) {
    return !qw.empty() && std::all_of(qw.begin(), qw.end(), [&](std::string_view w) {
      return std::any_of(nw.begin(), nw.end(), [&](std::string_view n) { return pred(n, w); });
    });
  };
  if (all([](std::string_view n, std::string_view w) { return n == w; })) return 2;
  if (all([](std::string_view n, std::string_view w) { return n.starts_with(w); })) return 3;
  if (contains) return 4;
  return std::nullopt;
}

void emit(const QuickLaunchParts& p, const QuickLaunchApp& app, std::string_view state, const std::string& message) {
  if (!p.emit_status) return;
  nlohmann::ordered_json ev;
  ev["appId"] = app.id;
  ev["name"] = app.name;
  ev["state"] = state;
  ev["message"] = message;
  p.emit_status(ev);
}

void hide_after(uint64_t ms) {
  const uint64_t seen = indicator_generation().load();
  auto st = quicklaunch_indicator_threads().spawn([seen, ms] {
    core::clock().sleep_for(std::chrono::milliseconds(ms));
    uint64_t expected = seen;
    if (!indicator_generation().compare_exchange_strong(expected, seen + 1)) return;
    auto p = quicklaunch_parts();
    if (p.indicator_hide) p.indicator_hide();
  });
  if (!st) log(LogLevel::Error, "quicklaunch", "indicator hide thread failed to start: " + st.error());
}

bool available(const QuickLaunchParts& p) { return p.app_available && p.app_available(); }

void report_failure(const QuickLaunchParts& p, const QuickLaunchApp& app, const std::string& message) {
  if (!available(p)) return;
  log(LogLevel::Error, "quicklaunch", "launch failed: '" + app.name + "' — " + message);
  emit(p, app, "failed", message);
  if (p.notes_play) p.notes_play("cd");
  hide_after(kHideAfterFailureMs);
}

bool exists(const std::string& path) { return core::env().exists(path); }

bool executable(const std::string& path) {
  auto info = core::env().stat(path);
  return info && (info->mode & 0111) != 0;
}

// An exit status as the system words it.
std::string exit_status_text(int status) { return "exit status: " + std::to_string(status); }

// A positional value that could be read as an option gets "--" before it.
std::vector<std::string> open_args(const std::string& target) {
  if (target.starts_with("-")) return {"--", target};
  return {target};
}

core::Result<std::string> resolve_universal(const QuickLaunchApp& app, std::string& args_out) {
  const std::string q = trim(*app.matchQuery);
  const auto pins = quicklaunch_pins_load();
  if (auto it = pins.find(app.id); it != pins.end()) {
    const Pin& pin = it->second;
    if (core::fold_text_for_match(pin.query) == core::fold_text_for_match(q) && exists(pin.exePath)) {
      log(LogLevel::Debug, "quicklaunch/resolve", "pin hit for '" + q + "' -> " + pin.exePath);
      args_out = pin.lnkArgs;
      return pin.exePath;
    }
  }
  auto matches = quicklaunch_match_installed(quicklaunch_find_installed(), q);
  if (matches.empty()) {
    const std::string text = "no installed app matched '" + q + "' on this device";
    log(LogLevel::Warn, "quicklaunch/resolve", text);
    return core::err(text);
  }
  const Candidate& c = matches.front();
  quicklaunch_pin_set(app.id, Pin{q, c.exePath, c.displayName, c.defaultArgs, sync::utc_stamp_now()});
  log(LogLevel::Info, "quicklaunch/resolve",
      "'" + q + "' -> '" + c.displayName + "' (" + c.exePath + ") candidates=" + std::to_string(matches.size()));
  args_out = c.defaultArgs;
  return c.exePath;
}

// The launches under way and the account's stops (quicklaunch_stop): a
// launch notes the count at its start, and a stop since then ends its waits
// at once and skips its login.
struct Launches {
  core::Wakeup wake;
  std::atomic<uint64_t> stops{0};
  std::atomic<int> running{0};
};
Launches& launches() {
  static auto* l = new Launches;
  return *l;
}

bool stopped_since(uint64_t stops) { return launches().stops.load() != stops; }

// Counts a launch as under way for its life.
class LaunchUnderWay {
 public:
  LaunchUnderWay() { launches().running.fetch_add(1); }
  ~LaunchUnderWay() {
    launches().running.fetch_sub(1);
    launches().wake.notify();
  }
  LaunchUnderWay(const LaunchUnderWay&) = delete;
  LaunchUnderWay& operator=(const LaunchUnderWay&) = delete;
};

// Waits `ms` on the clock unless a stop comes first; false when it did.
bool pause_unless_stopped(uint64_t ms, uint64_t stops) {
  launches().wake.wait_for(std::chrono::milliseconds(ms), [stops] { return stopped_since(stops); });
  return !stopped_since(stops);
}

void wait_for_window(const std::string& bundle, uint64_t stops) {
  auto& clock = core::clock();
  const auto deadline = clock.now() + std::chrono::milliseconds(kWindowWaitMs);
  std::optional<int32_t> pid;
  for (;;) {
    pid = mac::running_pid_for_bundle(bundle);
    if (pid && *pid == mac::frontmost_app_pid()) break;
    if (clock.now() >= deadline) break;
    if (!pause_unless_stopped(kWindowPollMs, stops)) return;
  }
  if (pid) (void)pause_unless_stopped(kAfterWindowMs, stops);
}

core::Result<QuickLaunchOutcome> open_app(const QuickLaunchParts& p, const QuickLaunchApp& app, uint64_t stops) {
  std::string path, args;
  if (quicklaunch_is_universal(app)) {
    auto target = resolve_universal(app, args);
    if (!target) return core::err(target.error());
    path = *target;
    if (!trim(app.args).empty()) args = app.args;
  } else {
    path = app.exePath;
    args = app.args;
  }
  path = trim(path);
  if (path.empty()) return core::err("Empty exe path");

  QuickLaunchOutcome out;
  out.path = path;
  if (auto bundle = mac::app_bundle_path(path)) {
    if (auto pid = mac::running_pid_for_bundle(*bundle); pid && mac::activate_app_by_pid(*pid)) {
      log(LogLevel::Info, "quicklaunch", "focused existing instance: " + app.name + " (pid " + std::to_string(*pid) + ")");
      out.focusedPid = *pid;
      return out;
    }
  }
  const bool login = quicklaunch_app_plays_login(app);
  std::string target = path;
  while (!target.empty() && target.front() == '"') target.erase(target.begin());
  while (!target.empty() && target.back() == '"') target.pop_back();
  std::vector<std::string> arg_words;
  for (auto w : words(args)) arg_words.emplace_back(w);
  if (auto bundle = mac::app_bundle_path(target)) {
    std::vector<std::string> argv{"-a", *bundle};
    if (!arg_words.empty()) {
      argv.push_back("--args");
      argv.insert(argv.end(), arg_words.begin(), arg_words.end());
    }
    auto ran = mac::open_tool_run(argv);
    if (!ran) return core::err("open failed: " + ran.error());
    if (*ran != 0) return core::err("open -a exited with " + exit_status_text(*ran));
    wait_for_window(*bundle, stops);
  } else if (target.find("://") != std::string::npos || (exists(target) && !executable(target))) {
    auto ran = mac::open_tool_run(open_args(target));
    if (!ran) return core::err("open failed: " + ran.error());
    if (*ran != 0) return core::err("open exited with " + exit_status_text(*ran));
  } else if (auto st = mac::program_start(target, arg_words); !st) {
    return core::err("Failed to launch '" + target + "': " + st.error());
  }
  out.fresh = true;
  if (login && stopped_since(stops)) {
    log(LogLevel::Info, "quicklaunch", "login of '" + app.name + "' not typed: its account signed out meanwhile");
  } else if (login) {
    if (available(p)) emit(p, app, "login", "");
    out.login = p.autologin_play ? p.autologin_play(app.autologinSteps) : std::string("inject");
  }
  return out;
}

}  // namespace

core::ThreadGroup& quicklaunch_indicator_threads() {
  static auto* g = new core::ThreadGroup("ql-indicator");
  return *g;
}

void quicklaunch_connect(QuickLaunchParts parts) {
  std::lock_guard g(slot().mu);
  slot().parts = std::move(parts);
}

QuickLaunchParts quicklaunch_parts() {
  std::lock_guard g(slot().mu);
  return slot().parts;
}

std::vector<std::string> quicklaunch_parts_missing() {
  auto p = quicklaunch_parts();
  std::vector<std::string> out;
  if (!p.app_available) out.push_back("app_available");
  if (!p.indicator_show) out.push_back("indicator_show");
  if (!p.indicator_hide) out.push_back("indicator_hide");
  if (!p.emit_status) out.push_back("emit_status");
  if (!p.notes_play) out.push_back("notes_play");
  if (!p.feedback_pop) out.push_back("feedback_pop");
  if (!p.autologin_play) out.push_back("autologin_play");
  return out;
}

Candidate quicklaunch_candidate(std::string display_name, std::string path) {
  Candidate c{std::move(display_name), std::move(path), "start_menu", "", ""};
  c.folded = core::fold_text_for_match(c.displayName);
  return c;
}

std::vector<Candidate> quicklaunch_match_installed(const std::vector<Candidate>& candidates, std::string_view query) {
  const std::string q = core::fold_text_for_match(query);
  if (q.empty()) return {};
  const auto qw = words(q);
  struct Ranked {
    int rank;
    std::string folded;
    const Candidate* c;
  };
  std::vector<Ranked> ranked;
  std::string scratch;
  for (const auto& c : candidates) {
    // The index's folded name is read in place; only a match keeps a copy.
    const std::string& folded = c.folded.empty() ? (scratch = core::fold_text_for_match(c.displayName)) : c.folded;
    if (auto r = rank_of(folded, q, qw)) ranked.push_back({*r, folded, &c});
  }
  std::stable_sort(ranked.begin(), ranked.end(), [](const Ranked& a, const Ranked& b) {
    if (a.rank != b.rank) return a.rank < b.rank;
    if (a.folded.size() != b.folded.size()) return a.folded.size() < b.folded.size();
    const int sa = source_rank(a.c->source), sb = source_rank(b.c->source);
    if (sa != sb) return sa < sb;
    return a.folded < b.folded;
  });
  std::vector<Candidate> out;
  for (const auto& r : ranked) out.push_back(*r.c);
  return out;
}

std::vector<Candidate> quicklaunch_scan_app_folder(const std::string& folder) {
  std::vector<Candidate> out;
  auto scan = [&](const std::string& dir, bool deeper, auto& self) -> void {
    auto entries = core::env().list_dir(dir);
    if (!entries) return;
    for (const auto& e : *entries) {
      const std::string full = (std::filesystem::path(dir) / e.name).string();
      if (e.name.size() > 4 && e.name.ends_with(".app")) {
        out.push_back(quicklaunch_candidate(e.name.substr(0, e.name.size() - 4), full));
      } else if (deeper && e.is_dir) {
        self(full, false, self);
      }
    }
  };
  scan(folder, true, scan);
  return out;
}

std::vector<Candidate> quicklaunch_find_installed() {
  std::lock_guard g(index().mu);
  const auto now = core::clock().now();
  if (index().built && now - *index().built < std::chrono::milliseconds(kIndexMaxAgeMs)) return index().list;
  std::vector<Candidate> list;
  for (const auto& folder : mac::application_folders()) {
    auto found = quicklaunch_scan_app_folder(folder);
    list.insert(list.end(), found.begin(), found.end());
  }
  index().list = list;
  index().built = now;
  return list;
}

void quicklaunch_index_forget() {
  std::lock_guard g(index().mu);
  index().built.reset();
  index().list.clear();
}

core::Result<QuickLaunchOutcome> quicklaunch_resolve_and_open(const QuickLaunchApp& app) {
  LaunchUnderWay under_way;
  const uint64_t stops = launches().stops.load();
  const QuickLaunchParts p = quicklaunch_parts();
  if (available(p)) {
    indicator_generation().fetch_add(1);
    if (auto shown = p.indicator_show ? p.indicator_show() : core::Status(core::err("not connected")); !shown)
      log(LogLevel::Warn, "quicklaunch", "indicator window unavailable: " + shown.error());
    else
      emit(p, app, "running", "");
  }
  const auto start = core::clock().now();
  auto out = open_app(p, app, stops);
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(core::clock().now() - start).count();
  if (!out) {
    report_failure(p, app, out.error());
    return out;
  }
  if (!out->login || out->login->empty()) {
    log(LogLevel::Info, "quicklaunch",
        "launch: '" + app.name + "' fresh=" + (out->fresh ? "true" : "false") +
            " login=" + (out->login ? "ok" : "none") + " ms=" + std::to_string(ms));
    if (available(p)) {
      const std::string s = out->fresh ? "done" : "focused";
      log(LogLevel::Info, "quicklaunch", "launch ok: '" + app.name + "' (" + s + ")");
      emit(p, app, s, "");
      hide_after(kHideAfterDoneMs);
    }
  } else {
    report_failure(p, app, "login interrupted: " + *out->login);
    if (p.feedback_pop) p.feedback_pop(*out->login == "user-stopped" ? "Login stopped" : "✗ Login interrupted");
  }
  return out;
}

bool quicklaunch_stop(std::string_view reason) {
  launches().stops.fetch_add(1);
  launches().wake.notify();
  if (launches().wake.wait_for(std::chrono::milliseconds(kStopWaitMs),
                               [] { return launches().running.load() == 0; }))
    return true;
  log(LogLevel::Error, "quicklaunch",
      "a launch did not end within " + std::to_string(kStopWaitMs) + " ms of its stop (" + std::string(reason) + ")");
  return false;
}

std::optional<std::string> quicklaunch_launch(const QuickLaunchApp& app) {
  auto out = quicklaunch_resolve_and_open(app);
  if (!out) return out.error();
  return std::nullopt;
}

}  // namespace quillon::quicklaunch
