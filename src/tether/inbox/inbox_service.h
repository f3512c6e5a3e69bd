// The process's inbox of incoming text and its indicator: storing what a
// session reader or the relay delivers (with the sender's label from the
// phone book), the "tether-inbox" thread that expires old items every 5 s,
// the discard action, the drop of the oldest item into the front
// application, and the "tether-indicator" overlay that follows the pointer
// while the inbox is not empty ("tether-indicator-state" {count, arrivals}).
//
// Log target "tether"; texts are logged by their length only. Indicator
// refreshes, the expiry thread and the drop run on tether_work_threads().
// Any thread.
#pragma once

#include <optional>
#include <string>

#include "tether/inbox/inbox.h"

namespace quillon::tether {

inline constexpr const char* kIndicatorWindow = "tether-indicator";
inline constexpr const char* kIndicatorStateEvent = "tether-indicator-state";

Inbox& tether_inbox();

// Stores a text from the device `fingerprint`; logs INFO "incoming from
// <id> (<n> bytes) — inbox <count>" (", dropped <n> oldest" when the
// capacity pushed items out), refreshes the indicator and makes sure the
// expiry thread runs.
void tether_inbox_store(const std::string& fingerprint, std::string text);
// The oldest item, taken out; refreshes the indicator when it took one.
std::optional<IncomingItem> tether_inbox_take();
// Puts an item back in front (a failed drop).
void tether_inbox_put_back(IncomingItem item);
// The discard action: "Nothing incoming", or the oldest item dropped
// ("Incoming discarded").
void tether_inbox_discard();
// Empties the inbox and hides the indicator (tether reset).
void tether_inbox_clear();

void tether_inbox_indicator_refresh();
void tether_inbox_thread_ensure();
// One expiry pass of the "tether-inbox" thread; whether the thread goes on.
bool tether_inbox_expiry_pass();
// Shows, refreshes or hides "tether-indicator" (an indicator thread).
void tether_indicator_update();

// The drop: takes the oldest item and types it (CR LF and CR become LF,
// then canonical composition) at the cursor; a failure puts it back and
// says "✗ Drop failed". `gesture` names the click ("double-click").
void tether_drop_thread(const std::string& gesture);

// Canonical composition (NFC) of UTF-8 text after unifying line ends.
std::string tether_drop_normalize(std::string_view text);

}  // namespace quillon::tether
