#include "tether/push/push_text.h"

#include <set>

#include "core/utf8.h"
#include "tether/identity/key_text.h"

namespace quillon::tether {

std::string tether_display_label(std::string_view label) {
  for (size_t i = 0; i < label.size();) {
    size_t n = core::utf8_space_at(label, i);
    if (n == 0) return std::string(label);
    i += n;
  }
  return "device";
}

void tether_pick_letters(std::vector<PickTarget>& targets) {
  std::set<char> taken;
  for (auto& t : targets) {
    char pick = 0;
    for (char c : t.label) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      if (c >= 'A' && c <= 'Z' && !taken.count(c)) {
        pick = c;
        break;
      }
    }
    for (char c = 'A'; !pick && c <= 'Z'; ++c)
      if (!taken.count(c)) pick = c;
    if (pick) taken.insert(pick);
    t.letter = pick ? std::string(1, pick) : "?";
  }
}

PushReport relay_push_report(const RelaySendOutcome& outcome, std::string_view device_id, std::string_view label,
                             size_t bytes, size_t chars) {
  const std::string s = tether_short_id(device_id);
  const std::string l = tether_display_label(label);
  switch (outcome.kind) {
    case RelaySendKind::Ok:
      return {app::LogLevel::Info, "pushed " + std::to_string(bytes) + " bytes to " + s + " via relay", "ok",
              "→ " + l + " · " + std::to_string(chars) + " chars · relay"};
    case RelaySendKind::RelayOff:
      return {std::nullopt, "", "fail", "✗ " + l + " not on this network"};
    case RelaySendKind::TooLarge:
      return {std::nullopt, "", "fail", "✗ Too long for the relay"};
    case RelaySendKind::PeerOffline:
      return {app::LogLevel::Info, "relay push to " + s + ": peer offline", "fail", "✗ " + l + " is offline"};
    case RelaySendKind::DeviceChanged:
      return {app::LogLevel::Warn, "relay push to " + s + ": device changed", "fail",
              "✗ " + l + " changed — tether again"};
    case RelaySendKind::RateLimited:
      return {std::nullopt, "", "fail", "✗ Relay limit reached"};
    case RelaySendKind::Failed:
      break;
  }
  return {app::LogLevel::Warn, "relay push to " + s + " failed: " + outcome.error, "fail", "✗ Relay failed"};
}

RelaySendOutcome relay_send_outcome_for_code(std::string_view code, std::string text) {
  if (code == "PEER_OFFLINE") return {RelaySendKind::PeerOffline, {}};
  if (code == "RATE_LIMITED") return {RelaySendKind::RateLimited, {}};
  if (code == "TOO_LARGE") return {RelaySendKind::TooLarge, {}};
  return {RelaySendKind::Failed, std::move(text)};
}

}  // namespace quillon::tether
