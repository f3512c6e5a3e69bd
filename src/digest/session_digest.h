// The session digest: a short Markdown summary of one session log (how the
// session ended, its WARN/ERROR/FATAL counts, its header lines, the crash
// backtrace and the last error lines), written beside the log as
// "<stem>.digest.md" and as "last-session-digest.md" in the logs folder.
//
// The end-of-session markers count only where the process writes them
// (app::is_graceful_marker, app::is_crash_marker), so a message that merely
// mentions a marker cannot change the outcome.
//
// session_digest_write runs on the exit handler's thread or on the start-up
// routine's thread; the other functions are pure or read-only. Any thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quillon::digest {

inline constexpr const char* kOutcomeCrash = "💥 CRASHED (panic captured)";
inline constexpr const char* kOutcomeClean = "✅ clean shutdown";
inline constexpr const char* kOutcomeAbrupt =
    "⚠️ abrupt end (no graceful marker, no panic — killed/power-loss?)";
inline constexpr const char* kNoDigestYet =
    "No session digest yet. One is written when the app exits cleanly; a crash digest is "
    "generated on the next launch.";
inline constexpr const char* kLastDigestName = "last-session-digest.md";

// The digest text of a log whose path is `log_path` and whose text is
// `log_text`; `diag_text` is the text of its resource file when it could be
// read.
std::string session_digest_compose(const std::filesystem::path& log_path, std::string_view log_text,
                                   const std::optional<std::string>& diag_text);

// "<logs>/<stem>.digest.md" for a session log.
std::filesystem::path session_digest_path(const std::filesystem::path& log_path);
// The resource file of a session log: its ".log" replaced by ".diag.jsonl".
std::filesystem::path session_diag_path(const std::filesystem::path& log_path);

// Reads the log and its resource file and writes both digest files. An
// unreadable log logs a WARN line (target "digest") and writes nothing. Never
// fails to its caller.
void session_digest_write(const std::filesystem::path& log_path);

// The start-up check, run right after the session log is opened: when the
// previous session's log has no digest yet, writes one (with a WARN line first
// when that log has no graceful marker). Returns true when it wrote a digest.
bool session_digest_check_previous();
// The same for an explicit previous log (tests).
bool session_digest_check_previous(const std::filesystem::path& previous_log);

// Command body of `logs_read_last_digest`: the newest digest, or kNoDigestYet.
std::string logs_read_last_digest();

}  // namespace quillon::digest
