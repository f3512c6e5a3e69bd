// Resolving and opening a quick-launch app: a universal app's query is
// matched against the installed applications (the pin cache spares the
// search); an instance already running comes to the front ("focused"),
// otherwise the bundle is opened with "open -a", a URL or a document with
// "open", a program started directly (argument vectors, never a shell, "--"
// before positional values), and the login steps are played after a fresh
// launch (not after the account's sign-out meanwhile). Progress reaches the
// pages as "quicklaunch-status" and the "quicklaunch-indicator" window at
// the pointer.
//
// Blocks the calling thread for the whole launch; callers run it on a thread
// of their own. The index is rebuilt at most once a minute. Any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "autologin/auto_login_step.h"
#include "core/result.h"
#include "core/thread_group.h"
#include "quicklaunch/quicklaunch_app.h"

namespace quillon::quicklaunch {

inline constexpr uint64_t kIndexMaxAgeMs = 60000;
inline constexpr uint64_t kWindowWaitMs = 10000, kWindowPollMs = 100, kAfterWindowMs = 600;
inline constexpr uint64_t kHideAfterDoneMs = 950, kHideAfterFailureMs = 2500;
// How long quicklaunch_stop waits for the launches under way to end.
inline constexpr uint64_t kStopWaitMs = 5000;

struct Candidate {
  std::string displayName;
  std::string exePath;
  std::string source = "start_menu";
  std::string defaultArgs;
  // The display name folded for matching, made once with the index (folded
  // at each match when empty).
  std::string folded;
};

// A found application: name, path and its folded name.
Candidate quicklaunch_candidate(std::string display_name, std::string path);

struct QuickLaunchOutcome {
  std::string path;
  std::optional<int32_t> focusedPid;
  bool fresh = false;
  // none: not attempted; "": completed; otherwise the player's reason.
  std::optional<std::string> login;
};

struct QuickLaunchParts {
  // The application handle exists (start-up has finished).
  std::function<bool()> app_available;
  // The error when the indicator window cannot be had.
  std::function<core::Status()> indicator_show;
  std::function<void()> indicator_hide;
  std::function<void(const nlohmann::ordered_json& payload)> emit_status;
  std::function<void(std::string_view notes)> notes_play;
  std::function<void(const std::string& text)> feedback_pop;
  // Plays the steps with no credentials bound; "" when completed, else the
  // reason.
  std::function<std::string(const std::vector<autologin::AutoLoginStep>& steps)> autologin_play;
};

void quicklaunch_connect(QuickLaunchParts parts);
// The delayed indicator hides (each sleeps on core::clock()).
core::ThreadGroup& quicklaunch_indicator_threads();
QuickLaunchParts quicklaunch_parts();
std::vector<std::string> quicklaunch_parts_missing();

// The best candidates first (ranks 0 to 4, then shorter folded names).
std::vector<Candidate> quicklaunch_match_installed(const std::vector<Candidate>& candidates, std::string_view query);
// One folder, and its plain sub-folders one level deep.
std::vector<Candidate> quicklaunch_scan_app_folder(const std::string& folder);
std::vector<Candidate> quicklaunch_find_installed();
// Forgets the index (tests, a changed set of folders).
void quicklaunch_index_forget();

core::Result<QuickLaunchOutcome> quicklaunch_resolve_and_open(const QuickLaunchApp& app);
// The error text, or none on success (also after a failed login).
std::optional<std::string> quicklaunch_launch(const QuickLaunchApp& app);
// For the account's sign-out and user switch: every launch under way stops
// waiting for its window at once and types no login, and the call waits (at
// most kStopWaitMs on core::clock()) until they have ended; false (logged at
// ERROR) when one did not end in time. Never from a launch's own thread.
bool quicklaunch_stop(std::string_view reason);

}  // namespace quillon::quicklaunch
