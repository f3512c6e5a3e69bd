#include "digest/session_digest.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/env.h"
#include "core/utf8.h"
#include "app/data_folder.h"
#include "app/logger.h"

namespace quillon::digest {

namespace fs = std::filesystem;

namespace {

constexpr size_t kPanicLinesShown = 80;
constexpr size_t kErrorLinesShown = 30;
constexpr const char* kFence = "```\n";

std::optional<std::string> read_whole(const fs::path& p, std::string* error = nullptr) {
  auto text = core::env().read_file(p);
  if (!text) {
    if (error) *error = text.error();
    return std::nullopt;
  }
  return std::move(*text);
}

std::vector<std::string_view> split_white(std::string_view line, size_t max_pieces) {
  std::vector<std::string_view> pieces;
  size_t i = 0;
  while (i < line.size() && pieces.size() < max_pieces) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i >= line.size()) break;
    size_t j = i;
    while (j < line.size() && line[j] != ' ' && line[j] != '\t') ++j;
    pieces.push_back(line.substr(i, j - i));
    i = j;
  }
  return pieces;
}

bool is_level(std::string_view p) {
  return p == "TRACE" || p == "DEBUG" || p == "INFO" || p == "WARN" || p == "ERROR" || p == "FATAL";
}

struct ResourcePeak {
  double mem = 0, peak = 0;
  int64_t gdi = 0, user = 0, threads = 0;
};

double num_or_zero(const nlohmann::json& j, const char* key) {
  auto it = j.find(key);
  return it != j.end() && it->is_number() ? it->get<double>() : 0.0;
}
int64_t whole_or_zero(const nlohmann::json& j, const char* key) {
  auto it = j.find(key);
  return it != j.end() && it->is_number_integer() ? it->get<int64_t>() : 0;
}

std::optional<ResourcePeak> resource_peak(std::string_view text) {
  std::optional<ResourcePeak> peak;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t nl = text.find('\n', pos);
    std::string_view line = text.substr(pos, nl == std::string_view::npos ? text.size() - pos : nl - pos);
    pos = nl == std::string_view::npos ? text.size() : nl + 1;
    auto j = nlohmann::json::parse(line, nullptr, /*allow_exceptions=*/false);
    if (j.is_discarded() || !j.is_object()) continue;
    if (!peak) peak = ResourcePeak{};
    peak->mem = std::max(peak->mem, num_or_zero(j, "mem_mb"));
    peak->peak = std::max(peak->peak, num_or_zero(j, "peak_mb"));
    peak->gdi = std::max(peak->gdi, whole_or_zero(j, "gdi"));
    peak->user = std::max(peak->user, whole_or_zero(j, "user"));
    peak->threads = std::max(peak->threads, whole_or_zero(j, "threads"));
  }
  return peak;
}

void log_warn(const std::string& msg) { app::session_log_line(app::LogLevel::Warn, "digest", msg); }

}  // namespace

fs::path session_digest_path(const fs::path& log_path) {
  return app::logs_dir() / (log_path.stem().string() + ".digest.md");
}

fs::path session_diag_path(const fs::path& log_path) {
  fs::path p = log_path;
  p.replace_extension("diag.jsonl");
  return p;
}

std::string session_digest_compose(const fs::path& log_path, std::string_view log_text,
                                   const std::optional<std::string>& diag_text) {
  size_t fatal = 0, error = 0, warn = 0, spawns = 0, handshakes = 0;
  bool graceful = false, crash = false, capturing = false;
  std::vector<std::string_view> header, panic, errors;

  size_t pos = 0;
  while (pos < log_text.size()) {
    size_t nl = log_text.find('\n', pos);
    std::string_view line =
        log_text.substr(pos, nl == std::string_view::npos ? log_text.size() - pos : nl - pos);
    pos = nl == std::string_view::npos ? log_text.size() : nl + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

    bool crash_marker = app::is_crash_marker(line);
    if (app::is_graceful_marker(line)) graceful = true;
    if (crash_marker) crash = true;

    auto pieces = split_white(line, 4);
    bool log_line = pieces.size() >= 2 && is_level(pieces[1]);
    if (!log_line) {
      // Plain lines continue a crash record's backtrace.
      if (capturing) panic.push_back(line);
      continue;
    }
    std::string_view level = pieces[1];
    std::string_view target;
    if (pieces.size() >= 4) {
      target = pieces[3];
      while (target.starts_with('[')) target.remove_prefix(1);
      while (target.ends_with(']')) target.remove_suffix(1);
    }
    if (level == "FATAL") {
      ++fatal;
      errors.push_back(line);
    } else if (level == "ERROR") {
      ++error;
      errors.push_back(line);
    } else if (level == "WARN") {
      ++warn;
    }
    if (target == "session") header.push_back(line);
    if (target == "sidecar/main") {
      if (line.find("spawned pid=") != std::string_view::npos) ++spawns;
      if (line.find("handshake complete") != std::string_view::npos) ++handshakes;
    }
    if (crash_marker) {
      panic.push_back(line);
      capturing = true;
    } else {
      capturing = false;
    }
  }

  const char* outcome = crash ? kOutcomeCrash : graceful ? kOutcomeClean : kOutcomeAbrupt;
  std::string out = "# Session digest\n\n";
  out += "- **Log:** `" + log_path.string() + "`\n";
  out += fmt::format("- **Outcome:** {}\n", outcome);
  out += fmt::format("- **Counts:** {} FATAL · {} ERROR · {} WARN\n", fatal, error, warn);
  out += fmt::format("- **Sidecar:** {} spawn(s), {} handshake(s)\n", spawns, handshakes);
  if (diag_text) {
    if (auto peak = resource_peak(*diag_text)) {
      out += fmt::format(
          "- **Resource peak:** mem {:.0f} MB · working-set peak {:.0f} MB · GDI {} · USER {} · "
          "threads {}\n",
          peak->mem, peak->peak, peak->gdi, peak->user, peak->threads);
    }
  }
  out += "\n## Environment\n\n";
  if (header.empty()) {
    out += "_(no session header found)_\n";
  } else {
    out += kFence;
    for (auto l : header) (out += l) += '\n';
    out += kFence;
  }
  out += "\n";
  if (!panic.empty()) {
    out += "## Panic / backtrace\n\n";
    out += kFence;
    for (size_t i = 0; i < panic.size() && i < kPanicLinesShown; ++i) (out += panic[i]) += '\n';
    out += kFence;
    out += "\n";
  }
  out += fmt::format("## Last {} error/fatal lines\n\n", kErrorLinesShown);
  if (errors.empty()) {
    out += "_(none — no ERROR or FATAL lines this session)_\n";
  } else {
    out += kFence;
    size_t first = errors.size() > kErrorLinesShown ? errors.size() - kErrorLinesShown : 0;
    for (size_t i = first; i < errors.size(); ++i) (out += errors[i]) += '\n';
    out += kFence;
  }
  return out;
}

void session_digest_write(const fs::path& log_path) {
  std::string error;
  auto raw = read_whole(log_path, &error);
  if (!raw) {
    log_warn("could not read " + log_path.string() + " for digest: " + error);
    return;
  }
  // A stray invalid byte (a torn write at a crash) must not cost the digest.
  std::string text = core::utf8_lossy(*raw);
  auto diag = read_whole(session_diag_path(log_path));
  std::string digest = session_digest_compose(log_path, text, diag);

  fs::path dir = app::logs_dir();
  (void)core::env().write_file_atomic(dir / kLastDigestName, digest);
  std::string stem = log_path.stem().string();
  if (core::utf8_valid(stem)) (void)core::env().write_file_atomic(session_digest_path(log_path), digest);
}

bool session_digest_check_previous(const fs::path& previous_log) {
  std::string stem = previous_log.stem().string();
  if (core::utf8_valid(stem)) {
    if (core::env().exists(session_digest_path(previous_log))) return false;
  }
  auto raw = read_whole(previous_log);
  if (!raw) return false;
  bool graceful = false;
  std::string_view text = *raw;
  size_t pos = 0;
  while (!graceful && pos < text.size()) {
    size_t nl = text.find('\n', pos);
    std::string_view line = text.substr(pos, nl == std::string_view::npos ? text.size() - pos : nl - pos);
    pos = nl == std::string_view::npos ? text.size() : nl + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    graceful = app::is_graceful_marker(line);
  }
  if (!graceful)
    log_warn("previous session " + previous_log.string() +
             " ended without a graceful marker — generating crash digest");
  session_digest_write(previous_log);
  return true;
}

bool session_digest_check_previous() {
  auto prev = app::session_log_previous_path();
  if (!prev) return false;
  return session_digest_check_previous(*prev);
}

std::string logs_read_last_digest() {
  auto text = read_whole(app::logs_dir() / kLastDigestName);
  if (!text || !core::utf8_valid(*text)) return kNoDigestYet;
  return *text;
}

}  // namespace quillon::digest
