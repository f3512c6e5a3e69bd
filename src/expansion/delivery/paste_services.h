// The pieces every delivery path is built from: the injecting-state scope,
// deleting the trigger with Backspace, writing the pasteboard with read-back
// verification, and Command-V with the hijack watch that notices another
// program replacing the pasteboard right after the paste. Worker threads
// only (they sleep on core::clock()); never the main thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/clock.h"
#include "core/result.h"
#include "core/thread.h"
#include "platform/macos/inject/synthetic_input.h"
#include "expansion/delivery/pasteboard_restore.h"

namespace quillon::expansion {

using std::chrono::milliseconds;

inline constexpr milliseconds kSettleAfterDelete{10};
inline constexpr milliseconds kSettleBeforePaste{10};
inline constexpr milliseconds kReadBackWait{20};
inline constexpr milliseconds kWriteRetryWaits[] = {milliseconds(0), milliseconds(40), milliseconds(80)};
inline constexpr uint32_t kRestoreAfterPasteMs = 1000;
inline constexpr uint32_t kRestoreAfterTypingMs = 50;
inline constexpr milliseconds kHijackFirstCheck{150};
inline constexpr milliseconds kHijackSecondCheck{250};
// How long a paste pipeline waits for the system to deliver its paste
// before it goes on with its bookkeeping all the same (no deliberate wait).
inline constexpr milliseconds kPasteDeliveredLimit{500};
inline constexpr char kReadBackMismatch[] = "read-back mismatch";
inline constexpr char kCursorMarker[] = "{{cursor}}";

// The injecting-synthetic-input state held for a delivery's run.
using InjectingScope = platform::macos::SyntheticInputScope;

// A deliberate wait of a delivery. Inside a DeliveryWaits scope the waits
// keep to the schedule set at the job's start: each ends at the job's start
// plus the waits so far, so what a wait oversleeps and the time spent
// working between waits are taken from the next waits rather than added to
// them, and the job's deliberate waits add up to what they are meant to (a
// wait whose end has passed is skipped). Outside a scope it sleeps `d`.
void sleep_ms(milliseconds d);

// The deliberate waits of one expansion job on this thread, scheduled from
// `start` (now when absent or later than now), each ending as close to its
// time as the system can (the text is posted at the end of the last). Scopes
// do not nest (an inner one is a no-op).
class DeliveryWaits {
 public:
  explicit DeliveryWaits(std::optional<core::SteadyTime> start = std::nullopt);
  ~DeliveryWaits();
  DeliveryWaits(const DeliveryWaits&) = delete;
  DeliveryWaits& operator=(const DeliveryWaits&) = delete;

 private:
  bool owner_ = false;
  std::optional<core::PreciseTimers> precise_;
};

// The one cap of a large text, for what a delivery is handed (in bytes):
// "The text to expand is too large: <n> bytes, at most 16 MiB". Checked
// before the delivery copies or posts anything.
core::Status expansion_text_check(uint64_t bytes);

// Backspace (key code 51) count times, down and up, no pause; 0 posts nothing.
core::Status send_backspaces(uint64_t count);

// The text with every "{{cursor}}" removed.
std::string without_cursor_markers(std::string_view text);

// Equal, or equal once every CR LF is read as LF.
bool texts_equal_ignoring_crlf(std::string_view a, std::string_view b);

// Plain text with up to three write-and-read-back attempts (waits 0, 40,
// 80 ms before them, 20 ms before each read-back); the last attempt's error.
// Concealed: one item with the text and the "org.nspasteboard.ConcealedType"
// marker, so clipboard managers do not record it.
core::Status clipboard_write_text_verified(std::string_view text, bool concealed);
// Up to three attempts of `write`, each followed by a read-back of the plain
// text unless `verify` is false; the last attempt's error.
core::Status clipboard_write_verified(std::string_view expected, bool verify,
                                     const std::function<core::Status()>& write);
// HTML with its plain-text alternative, attempted the same way; an empty
// plain text is written once without a read-back.
core::Status clipboard_write_html_verified(std::string_view html, std::string_view plain);

// Deletes the trigger for a pasting pipeline that holds the text-acquisition
// lock, the pasteboard capture and the raised injecting state, then settles
// and marks "bksp". When a Backspace fails it lowers the injecting state,
// gives an inherited snapshot back to a restore, releases the lock and closes
// the timing record as failed; the pipeline then returns the error.
core::Status delete_trigger(uint64_t delete_count, const PasteboardCapture& capture, InjectingScope& injecting,
                            std::unique_lock<std::mutex>& lock);

// Command-V; when posted and `expected` is not empty, a watch thread checks
// 150 ms and 400 ms later that the pasteboard still holds `expected`.
core::Status paste_with_hijack_watch(std::string_view expected);
// Tests: the next hijack report is the process run's first again.
void paste_hijack_reports_reset();

}  // namespace quillon::expansion
