// The logger: one session log per launch in the logs folder, written through
// session_log_line from any thread. Line format (a contract with the digest):
//
//   2026-12-14T18:54:32.123Z INFO  [pid=4242] [mac/tap] message
//
// timestamp (UTC, milliseconds, literal Z), the five-character level name, the
// process id, the target and the message. Lines whose level is below the
// minimum (INFO unless verbose logging is on) are dropped before any work.
// Lines from pages (target "fe" or "fe/<label>") have their line breaks
// escaped, so a page cannot forge a line of its own, such as an end-of-session
// marker; other messages are written unchanged (a crash record's backtrace
// follows on unprefixed lines).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quillon::app {

enum class LogLevel : uint8_t { Debug = 1, Info = 2, Warn = 3, Error = 4, Fatal = 5 };

// "DEBUG", "INFO ", "WARN ", "ERROR", "FATAL".
std::string_view log_level_name(LogLevel level);

void session_log_line(LogLevel level, std::string_view target, std::string_view message);

// The current minimum level; callers building an expensive message check it first.
LogLevel log_min_level();
bool log_enabled(LogLevel level);
void log_set_min_level(LogLevel level);

// Writes the crash record's line. Unlike session_log_line it never waits long
// for the sink's lock: when another thread (or this one, inside the logger)
// holds it, the line goes to the file directly.
void session_log_line_fatal(std::string_view target, std::string_view message);

// Formats one line with its trailing line feed (exposed for tests).
std::string format_log_line(LogLevel level, std::string_view target, std::string_view message);

// Opens this launch's session log: creates the logs folder, records the
// previous log, prunes to the 19 newest earlier logs (with their digests and
// resource files), opens the new file (0600) and writes its first line.
// Failures go to standard error as "[session_log] init failed: <reason>".
void session_log_init();

std::optional<std::filesystem::path> session_log_path();
std::optional<std::filesystem::path> session_log_previous_path();

// True for names of the form session-*.log with exactly one dot.
bool is_session_log_name(std::string_view name);

// A parsed log line, for the digest and the start-up check.
struct LogLineView {
  std::string_view timestamp;
  std::string_view level;  // five characters, as written
  std::string_view target;
  std::string_view message;
};
std::optional<LogLineView> parse_log_line(std::string_view line);

// The two end-of-session markers, recognised only where the process itself
// writes them: "SESSION_END_GRACEFUL" as an INFO line with target "session",
// "SESSION_END_CRASH " at the start of a FATAL line with target "panic".
bool is_graceful_marker(std::string_view line);
bool is_crash_marker(std::string_view line);

// Test support: closes the sink and forgets the paths, so one test process can
// open several session logs.
void session_log_reset_for_testing();

}  // namespace quillon::app
