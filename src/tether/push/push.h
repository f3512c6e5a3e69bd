// The push of text to another device of the account: the push shortcut
// (row 16 of the global shortcuts) and the chord action "tether_push" start
// it; a worker reads the selected text of the application in front, picks
// the target (itself when only one trusted device can take it, else through
// the prompt's pick view, answered by tether_pick or dropped after 60 s),
// and sends it over the direct session when one is open, else sealed
// through the relay. Every outcome ends in one action-feedback popup.
//
// At most one push worker runs at a time (a second push logs DEBUG and does
// nothing); a push chosen in the pick view runs on a thread of its own.
// Log target "tether"; the text is logged by its length only.
// Any thread, except that the push and relay sends block their thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tether/prompt/prompt.h"
#include "tether/push/push_text.h"
#include "tether/relay/envelope.h"
#include "tether/relay/relay_session.h"

namespace quillon::tether {

inline constexpr std::chrono::seconds kPickTimeout{60};
inline constexpr std::chrono::milliseconds kPickedPushDelay{60};
// How long a text pushed over the direct session waits for its Pong.
inline constexpr std::chrono::milliseconds kPushConfirmWait{2000};
inline constexpr const char* kFinderBundleId = "com.apple.finder";

// The listening session of the relay and the ids of relayed messages
// delivered (emptied by the tether reset).
RelaySessionCache& tether_relay_session();
RelaySeenIds& tether_relay_seen_ids();

void tether_push_start(std::string_view source);
void tether_push_run(const std::string& source, int32_t front_pid);
// The trusted devices (pair check Pinned or Unpinned) of the phone book, in
// its order.
std::vector<PickTarget> tether_push_targets();
void tether_push_ask_target(PickRequest request);
void tether_pick_target(const PickRequest& request, const std::optional<std::string>& fingerprint);
// The body of the tether_pick command.
void tether_pick_command(const std::optional<std::string>& fingerprint);

void tether_push_text_lan(const PickTarget& target, const std::string& text);
void tether_push_relay(const PickTarget& target, const std::string& text, size_t chars);
RelaySendOutcome tether_relay_send(const std::string& recipient, const std::string& text);

// Whether the setting `tetherRelayEnabled` is on (false when the settings
// cannot be read).
bool tether_relay_enabled();

}  // namespace quillon::tether
