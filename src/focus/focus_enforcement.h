// Focus enforcement: the active profile, the block screen and its lock, the
// enforcement thread, the unlock and the toggle shortcut.
//
// Starting enforcement copies the profile, raises the block screen when the
// profile asks for it (setting the block-screen lock, which makes the input
// hook withhold keys and buttons), raises the enforcement generation and
// starts one thread that re-reads the active profile every poll interval;
// every start and stop raises the generation, which is the only signal that
// ends a thread (within one 100 ms sleep). A thread that cannot start is an
// error for the caller, and the start is undone: no flag stays set.
//
// The flags are atomics; the active profile and the two application handles
// each have a mutex, never held across a call into another module.
// Any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/result.h"
#include "focus/focus_profile.h"

namespace quillon::shell {
class App;
}
namespace quillon::core {
class ThreadGroup;
}

namespace quillon::focus {

inline constexpr const char* kBlockScreenLabel = "focus-block-screen";
inline constexpr const char* kDefaultBlockText = "ACCESS RESTRICTED";
inline constexpr uint64_t kPollStepMs = 100;
inline constexpr uint64_t kDefaultPollIntervalMs = 1000;

// The text the block screen shows: `message` untrimmed when it is not blank,
// else the profile's default trimmed when not empty, else "ACCESS RESTRICTED".
std::string block_screen_text(const std::optional<std::string>& message, const std::string& profile_default);
// The 100 ms sleeps of one enforcement pass (at least one).
uint64_t focus_poll_steps(uint64_t interval_ms);

core::Status focus_start_enforcement(shell::App* app, const std::string& profile_id,
                                     const std::optional<std::string>& message);
// A sign-in (focus/account_service.h): enforcement is the signed-in
// account's. One running for a profile its settings do not name as active
// (another account's, the previous one's) ends; then, given the application
// (start-up resumes enforcement itself before it exists), when the settings
// name an active profile and `absoluteFocusEnabled` is on, that profile is
// enforced as start-up does (a failure is logged).
void focus_enforcement_follow_account(shell::App* app);
// Never fails; harmless when nothing is active.
void focus_stop_enforcement();

bool focus_enforcing();
// The id of the active profile, none when nothing is enforced.
std::optional<std::string> focus_active_profile_id();
// A copy of the active profile.
std::optional<FocusProfile> focus_active_profile();
// Replaces the active profile, answering the one it held.
std::optional<FocusProfile> focus_state_replace(std::optional<FocusProfile> profile);
// The block-screen lock the input hook and the watchdog read.
bool focus_block_screen_locked();
// The input watchdog's part: while the block screen is locked and not
// focused, puts it on top again with the focus.
void focus_block_screen_reassert();

// The application handle the focus server activates profiles with; none
// until an activation command or the start-up worker stored one.
void focus_server_handle_set(shell::App* app);
std::optional<shell::App*> focus_server_handle();
void focus_server_handle_forget();

// The lower-case hex SHA-256 of the password compared, in constant time, with
// the stored digest; true when no digest is stored.
bool focus_password_matches(const std::optional<std::string>& stored_hash, const std::string& password);

// Unlock with the password: "Incorrect password" and nothing changed when a
// digest is set and differs; else stops enforcement, clears
// `activeFocusProfileId` and emits "focus-status-changed" false.
core::Status focus_block_screen_unlock(const std::string& password);
// With the right password: restores the pointer speed and ends the
// application with exit code 0.
core::Status focus_hardcore_quit(shell::App* app, const std::string& password);
// The toggle shortcut (on the input hook's worker pool).
void focus_shortcut_toggle(shell::App* app);

// The group of enforcement threads (shutdown waits for it).
core::ThreadGroup& focus_threads();
// Ends every enforcement thread at its next check, leaving the state as it is
// (shutdown).
void focus_threads_end();
// Waits until no enforcement thread runs (tests, shutdown).
void focus_threads_wait_idle();
bool focus_threads_idle();
size_t focus_threads_running();

}  // namespace quillon::focus
