// The chords engine. A chord is one to four characters pressed together,
// quickly, from a moment of rest; when they form one of the user's chords
// (chords.json) the chord's action runs instead of the characters being
// typed. Since the first key cannot tell whether a chord is coming, the
// engine holds typed characters back: it swallows their key events, keeps
// them in the key buffer (so the expansion check still sees them) and waits
// up to the chord window (`chordsWindowMs`, 30..200 ms). A chord that forms
// takes its characters back out of the key buffer and fires; otherwise the
// engine releases what it holds, typing the held characters and every key
// that arrived meanwhile into the application in the order they came, and
// gives the keyboard back after 900 ms at the latest. Nothing typed is lost.
//
// States: Idle; Pending (keys held, a timer thread decides when the window
// ends); Releasing (a release thread types the queue until it stays empty
// for 30 ms). A timer or release thread carries the generation it was
// started for and acts only while the state still has it. A thread that
// cannot start leaves the engine Idle and the held characters are typed
// back through the hook-worker pool.
//
// Log lines, target "chords": DEBUG "frenzy guard: chord start suppressed
// run=<n>", DEBUG "engine bypassed by window rule exe=<exe> class=<class>",
// INFO/DEBUG "release done: injected=<n> [appended=<n> ]reason=<reason>
// took_ms=<ms>", WARN "release backstop tripped after <ms>ms — <n> item(s)
// force-delivered, ownership dropped".
//
// Called on the dispatch thread inside a routing pass (chords_on_key,
// chord_hold_offer, chords_note_key, the key-up mark); chord_state_reset
// also from the threads where modal modes start or end. Lock order: the
// hook's state lock, then the engine's lock, then the key buffer's; the
// engine's four small locks are never held together.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "core/thread_group.h"
#include "keyboard/route_steps.h"
#include "keyboard/typing_parts.h"
#include "platform/macos/tap/key.h"

namespace quillon::chords {

inline constexpr std::chrono::milliseconds kChordWindowMin{30};
inline constexpr std::chrono::milliseconds kChordWindowMax{200};
inline constexpr std::chrono::milliseconds kReleasePoll{30};
inline constexpr std::chrono::milliseconds kReleaseBackstop{900};
inline constexpr std::chrono::milliseconds kReleaseKeyHold{2};
inline constexpr size_t kChordMaxKeys = 4;
inline constexpr uint32_t kFrenzyRunLimit = 5;
inline constexpr uint32_t kDefaultFrenzyRearmMs = 600;

// HoldEntry and ChordVerdict are the typing stage's (typing_parts.h).

// A typed character (`keys`: the physical keys reported with its event).
// With Active or NotEngaged the caller handles the character as ordinary
// typing (and pushes it into the key buffer itself). Only the person's keys
// are offered (the system's own input passes the taps unrouted), so the
// engine engages whatever another thread is injecting.
keyboard::ChordVerdict chords_on_key(char32_t ch, std::span<const platform::macos::Key> keys, bool shift,
                           std::atomic<bool>* popup_visible);
// Entries that cannot be part of a chord (Backspace, Return, Space, composed
// text) keep their place behind what the engine holds: true when it took
// them (the caller swallows its event), false while the engine holds nothing.
// `boundary`: a word boundary, so the expansion check runs as for a delimiter
// once the release is done.
bool chord_hold_offer(std::atomic<bool>* popup_visible, std::vector<keyboard::HoldEntry> entries, bool boundary);
// A keystroke the engine did not take, for the prior-idle rule and the
// frenzy run.
void chords_note_key();
// Drops a pending chord (its characters stay in the key buffer, untyped) and
// empties the echo queue; nothing while releasing.
void chord_state_reset();
// True while keys are held for a chord that may still form.
bool chord_pending();

// The key-up step "chord_release_mark": a release of one of a pending
// chord's keys marks the chord as released.
keyboard::Verdict chord_release_mark(keyboard::KeyCtx& c);

// The echo queue: the characters the engine is typing or has just typed.
// True (and the front removed) when c is at its front.
bool chord_echo_take(char32_t c);
// The typing stage's echo: none when c is not at the front of the queue;
// else whether its key is swallowed (while modal editing or highlight owns
// the keys).
std::optional<bool> chord_echo(char32_t c);

// Small calls of the key-press handler.
// Offers one key.
bool chord_hold_append_key(std::atomic<bool>* popup_visible, platform::macos::Key key);
bool chord_hold_append(std::atomic<bool>* popup_visible, std::vector<keyboard::HoldEntry> entries, bool boundary);

// Tests.
enum class ChordPhase { Idle, Pending, Releasing };
ChordPhase chord_phase();
// The engine's timer and release threads.
core::ThreadGroup& chord_threads();
// While on, the engine's threads cannot start.
void chord_threads_fail_for_testing(bool on);
// Idle, no previous key, no run, empty echo queue, no cached chords.
void chords_engine_reset_for_testing();

}  // namespace quillon::chords
