#include "tether/relay/dispatch.h"

#include "app/logger.h"
#include "crypto/base64.h"
#include "tether/identity/key_text.h"

namespace quillon::tether {

namespace {

void log(app::LogLevel level, const std::string& text) { app::session_log_line(level, "tether", text); }

std::optional<OpenedMessage> open_once(const RelayDispatchContext& ctx, const SessionKeysPtr& keys,
                                       const std::string& from, const std::string& own, noise::ByteView sealed) {
  auto key = ctx.sender_key(from);
  if (!key) return std::nullopt;
  return tether_relay_open_sealed(keys->keys, *key, from, own, sealed);
}

}  // namespace

RelayDispatchOutcome tether_relay_dispatch(const RelayDispatchContext& ctx, const std::string& from,
                                           std::string_view ct) {
  const std::string s = tether_short_id(from);
  if (!ctx.available()) return RelayDispatchOutcome::Unavailable;
  if (!ctx.paired(from)) {
    log(app::LogLevel::Debug, "relay: message from unpaired " + s + " ignored");
    return RelayDispatchOutcome::Unpaired;
  }
  auto sealed = crypto::base64_decode(ct);
  if (!sealed) {
    log(app::LogLevel::Warn, "relay: undecodable message from " + s);
    return RelayDispatchOutcome::Undecodable;
  }
  auto keys = ctx.keys();
  if (!keys) return RelayDispatchOutcome::NoKeys;
  const std::string own = ctx.own_id();
  auto opened = open_once(ctx, keys, from, own, *sealed);
  if (!opened) {
    ctx.refresh_peers();
    opened = open_once(ctx, keys, from, own, *sealed);
  }
  if (!opened) {
    log(app::LogLevel::Warn, "relay: message from " + s + " did not open (or device changed) — dropped");
    return RelayDispatchOutcome::NotOpened;
  }
  if (!relay_fresh(opened->sent_ms, ctx.now_ms())) {
    log(app::LogLevel::Warn, "relay: stale message from " + s + " dropped");
    return RelayDispatchOutcome::Stale;
  }
  if (!ctx.seen->remember(opened->id)) {
    log(app::LogLevel::Warn, "relay: replayed message from " + s + " dropped");
    return RelayDispatchOutcome::Replayed;
  }
  log(app::LogLevel::Info, "relay: received " + std::to_string(opened->text.size()) + " bytes from " + s);
  ctx.deliver(from, std::move(opened->text));
  return RelayDispatchOutcome::Delivered;
}

}  // namespace quillon::tether
