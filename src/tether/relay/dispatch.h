// The receiving side of the relay: one broadcast {from, ct} becomes an inbox
// item only after these checks, in order, each dropping the message after
// at most one log line (target "tether", ids cut to 6 characters):
//   tether not available                 silently
//   sender not a paired peer             DEBUG "relay: message from unpaired <id> ignored"
//   ct not canonical base64              WARN  "relay: undecodable message from <id>"
//   no session key pair                  silently
//   does not open (after one refresh of
//   the peer list and a second try)      WARN  "relay: message from <id> did not open (or device changed) — dropped"
//   send time more than 600 s off        WARN  "relay: stale message from <id> dropped"
//   message id seen before               WARN  "relay: replayed message from <id> dropped"
// and a delivered one logs INFO "relay: received <n> bytes from <id>". The
// text itself never reaches a log line. Any thread; the context's calls
// must be safe from it.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "tether/lan/lan_side.h"
#include "tether/relay/envelope.h"

namespace quillon::tether {

struct RelayDispatchContext {
  std::function<bool()> available;
  // A known, unflagged peer of the pair registry.
  std::function<bool(std::string_view fingerprint)> paired;
  std::function<SessionKeysPtr()> keys;
  std::function<std::string()> own_id;
  // The sender's static key from the phone book, when its entry passes the
  // pairing check (proven, or known without a pinned key).
  std::function<std::optional<noise::Key>(std::string_view fingerprint)> sender_key;
  // Refreshes the peer list from the phone book; returns when done.
  std::function<void()> refresh_peers;
  std::function<uint64_t()> now_ms;
  RelaySeenIds* seen = nullptr;
  std::function<void(const std::string& from, std::string text)> deliver;
};

enum class RelayDispatchOutcome : uint8_t {
  Unavailable, Unpaired, Undecodable, NoKeys, NotOpened, Stale, Replayed, Delivered
};

RelayDispatchOutcome tether_relay_dispatch(const RelayDispatchContext& ctx, const std::string& from,
                                           std::string_view ct);

}  // namespace quillon::tether
