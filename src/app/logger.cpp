#include "app/logger.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

#include <fmt/chrono.h>
#include <fmt/format.h>

#include "app/data_folder.h"
#include "app/session_log_off_path.h"
#include "core/clock.h"
#include "core/console.h"
#include "core/env.h"
#include "core/thread.h"

namespace quillon::app {

namespace fs = std::filesystem;

namespace {

constexpr size_t kEarlierLogsKept = 19;

std::atomic<uint8_t> g_min_level{static_cast<uint8_t>(LogLevel::Info)};

// The sink: the open session log, set once by session_log_init (opened for
// appending, so one append lands whole). Kept until the reset of tests.
std::timed_mutex g_sink_mu;
std::atomic<core::WritableFile*> g_sink{nullptr};

std::mutex g_paths_mu;
std::optional<fs::path> g_current_path;
std::optional<fs::path> g_previous_path;

bool is_page_target(std::string_view target) {
  return target == "fe" || target.starts_with("fe/");
}

// A failed write drops the line; the next one is tried again.
void write_all(core::WritableFile* sink, const std::string& s) { (void)sink->append(s); }

// Lines handed to the writer thread (SessionLogOffPath), in call order.
struct Later {
  std::mutex mu;
  std::condition_variable cv;
  std::vector<std::string> lines;
  bool started = false;
  bool failed = false;
};
Later& later() {
  static auto* l = new Later;  // never destroyed: the writer thread outlives main
  return *l;
}
thread_local int t_off_path = 0;

// Under g_sink_mu: writes the lines handed over so far, in order. The crash
// record's line does not wait for the hand-over's lock (`wait` false).
void write_later_locked(core::WritableFile* sink, bool wait = true) {
  std::vector<std::string> lines;
  {
    std::unique_lock g(later().mu, std::defer_lock);
    if (wait) g.lock();
    else if (!g.try_lock()) return;
    lines.swap(later().lines);
  }
  if (!sink) return;
  std::string all;
  for (const auto& l : lines) all += l;
  if (!all.empty()) write_all(sink, all);
}

void writer_thread() {
  Later& l = later();
  for (;;) {
    {
      std::unique_lock lk(l.mu);
      l.cv.wait(lk, [&] { return !l.lines.empty(); });
    }
    std::lock_guard g(g_sink_mu);
    write_later_locked(g_sink.load(std::memory_order_acquire));
  }
}

// Hands the line to the writer thread; false when there is none.
bool hand_over(std::string line) {
  Later& l = later();
  std::lock_guard g(l.mu);
  if (!l.started && !l.failed) {
    if (core::spawn_detached("session-log", writer_thread)) l.started = true;
    else l.failed = true;
  }
  if (!l.started) return false;
  l.lines.push_back(std::move(line));
  l.cv.notify_one();
  return true;
}

std::string escape_line_breaks(std::string_view msg) {
  std::string out;
  out.reserve(msg.size());
  for (char c : msg) {
    if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else out += c;
  }
  return out;
}

}  // namespace

std::string_view log_level_name(LogLevel level) {
  switch (level) {
    case LogLevel::Debug: return "DEBUG";
    case LogLevel::Info: return "INFO ";
    case LogLevel::Warn: return "WARN ";
    case LogLevel::Error: return "ERROR";
    case LogLevel::Fatal: return "FATAL";
  }
  return "INFO ";
}

LogLevel log_min_level() { return static_cast<LogLevel>(g_min_level.load(std::memory_order_relaxed)); }

bool log_enabled(LogLevel level) {
  return static_cast<uint8_t>(level) >= g_min_level.load(std::memory_order_relaxed);
}

void log_set_min_level(LogLevel level) {
  g_min_level.store(static_cast<uint8_t>(level), std::memory_order_relaxed);
}

std::string format_log_line(LogLevel level, std::string_view target, std::string_view message) {
  auto now_ms = std::chrono::time_point_cast<std::chrono::milliseconds>(core::clock().utc_now());
  auto now = std::chrono::floor<std::chrono::seconds>(now_ms);
  auto millis = (now_ms - now).count();
  std::string escaped_target, escaped;
  if (is_page_target(target)) {
    escaped_target = escape_line_breaks(target);
    target = escaped_target;
    escaped = escape_line_breaks(message);
    message = escaped;
  }
  return fmt::format("{:%Y-%m-%dT%H:%M:%S}.{:03}Z {} [pid={}] [{}] {}\n", now, millis,
                     log_level_name(level), ::getpid(), target, message);
}

void session_log_line(LogLevel level, std::string_view target, std::string_view message) {
  if (!log_enabled(level)) return;
  if (!g_sink.load(std::memory_order_acquire)) return;
  std::string line = format_log_line(level, target, message);
  if (t_off_path > 0 && hand_over(line)) return;
  std::lock_guard g(g_sink_mu);
  auto* sink = g_sink.load(std::memory_order_acquire);
  write_later_locked(sink);
  if (sink) write_all(sink, line);
}

SessionLogOffPath::SessionLogOffPath() { ++t_off_path; }
SessionLogOffPath::~SessionLogOffPath() { --t_off_path; }

void session_log_flush() {
  std::lock_guard g(g_sink_mu);
  write_later_locked(g_sink.load(std::memory_order_acquire));
}

void session_log_line_fatal(std::string_view target, std::string_view message) {
  auto* sink = g_sink.load(std::memory_order_acquire);
  if (!sink) return;
  std::string line = format_log_line(LogLevel::Fatal, target, message);
  // The file is opened for appending, so one write lands whole even without
  // the lock; the lock only keeps it from splitting another thread's line.
  bool locked = g_sink_mu.try_lock_for(std::chrono::milliseconds(200));
  if (locked) write_later_locked(sink, false);
  write_all(sink, line);
  if (locked) g_sink_mu.unlock();
}

bool is_session_log_name(std::string_view name) {
  return name.starts_with("session-") && name.ends_with(".log") &&
         std::count(name.begin(), name.end(), '.') == 1;
}

void session_log_init() {
  fs::path dir = logs_dir();
  core::Env& e = core::env();
  if (data_root_dir()) {
    auto data = ensure_app_data_dir();
    if (!data) {
      core::print_err("[session_log] init failed: {}", data.error());
      return;
    }
    if (auto s = ensure_private_dir(dir); !s) {
      core::print_err("[session_log] init failed: {}", s.error());
      return;
    }
  } else if (auto s = e.create_dirs(dir, core::kPrivateDirMode); !s) {
    core::print_err("[session_log] init failed: {}", s.error());
    return;
  }

  std::vector<fs::path> logs;
  auto entries = e.list_dir(dir);
  if (entries)
    for (const auto& entry : *entries)
      if (is_session_log_name(entry.name)) logs.push_back(dir / entry.name);
  std::sort(logs.begin(), logs.end());
  std::reverse(logs.begin(), logs.end());
  {
    std::lock_guard g(g_paths_mu);
    if (!logs.empty() && !g_previous_path) g_previous_path = logs.front();
  }
  for (size_t i = kEarlierLogsKept; i < logs.size(); ++i) {
    std::string prefix = logs[i].stem().string() + ".";
    (void)e.remove_file(logs[i]);
    if (entries)
      for (const auto& entry : *entries)
        if (entry.name.starts_with(prefix)) (void)e.remove_file(dir / entry.name);
  }

  auto start = std::chrono::time_point_cast<std::chrono::seconds>(core::clock().utc_now());
  fs::path path = dir / fmt::format("session-{:%Y%m%dT%H%M%S}Z-{}.log", start, ::getpid());
  auto file = e.open_writable(path, core::OpenMode::Append, core::kPrivateFileMode);
  if (!file) {
    core::print_err("[session_log] init failed: {}", file.error());
    return;
  }
  {
    std::lock_guard g(g_sink_mu);
    core::WritableFile* expected = nullptr;
    if (!g_sink.compare_exchange_strong(expected, file->get())) return;
    (void)file->release();
  }
  {
    std::lock_guard g(g_paths_mu);
    g_current_path = path;
  }
  session_log_line(LogLevel::Info, "session", "log initialized path=" + path.string());
  core::print_out("[session_log] writing to {}", path.string());
}

std::optional<fs::path> session_log_path() {
  std::lock_guard g(g_paths_mu);
  return g_current_path;
}

std::optional<fs::path> session_log_previous_path() {
  std::lock_guard g(g_paths_mu);
  return g_previous_path;
}

std::optional<LogLineView> parse_log_line(std::string_view line) {
  // <timestamp> <LEVEL> [pid=N] [target] message
  size_t sp = line.find(' ');
  if (sp == std::string_view::npos || line.size() < sp + 7) return std::nullopt;
  LogLineView v;
  v.timestamp = line.substr(0, sp);
  v.level = line.substr(sp + 1, 5);
  std::string_view rest = line.substr(sp + 6);
  if (!rest.starts_with(" [pid=")) return std::nullopt;
  size_t close_pid = rest.find("] [");
  if (close_pid == std::string_view::npos) return std::nullopt;
  rest = rest.substr(close_pid + 3);
  size_t close_target = rest.find("] ");
  if (close_target == std::string_view::npos) return std::nullopt;
  v.target = rest.substr(0, close_target);
  v.message = rest.substr(close_target + 2);
  if (!v.message.empty() && v.message.back() == '\n') v.message.remove_suffix(1);
  return v;
}

bool is_graceful_marker(std::string_view line) {
  auto v = parse_log_line(line);
  return v && v->level == "INFO " && v->target == "session" && v->message == "SESSION_END_GRACEFUL";
}

bool is_crash_marker(std::string_view line) {
  auto v = parse_log_line(line);
  return v && v->level == "FATAL" && v->target == "panic" && v->message.starts_with("SESSION_END_CRASH ");
}

void session_log_reset_for_testing() {
  std::lock_guard g(g_sink_mu);
  write_later_locked(g_sink.load(std::memory_order_acquire));
  // The fatal path may still hold the old sink for a moment; it is closed
  // and kept rather than freed.
  if (auto* sink = g_sink.exchange(nullptr)) {
    (void)sink->close();
    static std::vector<std::unique_ptr<core::WritableFile>> closed;
    closed.emplace_back(sink);
  }
  std::lock_guard p(g_paths_mu);
  g_current_path.reset();
  g_previous_path.reset();
}

}  // namespace quillon::app
