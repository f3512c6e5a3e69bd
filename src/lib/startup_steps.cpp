#include "lib/startup_steps.h"

#include <chrono>
#include <cstdio>
#include <mutex>
#include <optional>
#include <vector>

#include "app/logger.h"
#include "core/clock.h"

namespace quillon::lib {

namespace {

struct Steps {
  std::mutex mu;
  std::optional<core::SteadyTime> first, last;
  std::vector<std::pair<std::string, double>> done;
  bool logged = false;
};

Steps& steps() {
  static auto* s = new Steps();
  return *s;
}

double ms_between(core::SteadyTime a, core::SteadyTime b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

std::string format_ms(double ms) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", ms);
  return text;
}

std::string text_locked(Steps& s, std::optional<double> ready) {
  std::string line = "start-up steps:";
  for (const auto& [name, ms] : s.done) line += " " + name + "=" + format_ms(ms);
  if (ready) line += " ready=" + format_ms(*ready);
  return line;
}

}  // namespace

void startup_steps_begin() {
  Steps& s = steps();
  std::lock_guard g(s.mu);
  s.first = s.last = core::clock().now();
  s.done.clear();
  s.logged = false;
}

void startup_step_done(std::string_view step) {
  Steps& s = steps();
  auto now = core::clock().now();
  std::lock_guard g(s.mu);
  if (s.logged || !s.last) return;
  s.done.emplace_back(std::string(step), ms_between(*s.last, now));
  s.last = now;
}

void startup_steps_log_ready() {
  Steps& s = steps();
  auto now = core::clock().now();
  std::string line;
  {
    std::lock_guard g(s.mu);
    if (s.logged || !s.first) return;
    s.logged = true;
    line = text_locked(s, ms_between(*s.first, now));
  }
  app::session_log_line(app::LogLevel::Info, "startup", line);
}

std::string startup_steps_text() {
  Steps& s = steps();
  std::lock_guard g(s.mu);
  return text_locked(s, std::nullopt);
}

}  // namespace quillon::lib
