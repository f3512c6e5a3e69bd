#include "tether/push/file_service.h"

#include "app/data_folder.h"
#include "tether/files/receive_rules.h"
#include "tether/lan/lan_side.h"
#include "tether/mod/runtime.h"
#include "tether/push/push_text.h"
#include "tether/tether_parts.h"

namespace quillon::tether {

namespace {

void feedback(std::string_view style, const std::string& text) {
  if (auto f = tether_parts().desk.feedback) f(style, text);
}

std::string sender_label(const std::string& fingerprint) {
  for (const auto& p : tether_peers_snapshot())
    if (p.device_fingerprint == fingerprint) return tether_display_label(p.label);
  return tether_display_label("");
}

}  // namespace

FileReceiver& tether_file_receiver() {
  static auto* r = new FileReceiver(ReceiveOps{
      .available = tether_available,
      .sender_label = sender_label,
      .receive_dir = tether_receive_dir,
      .max_bytes = [] { return tether_max_file_bytes(); },
      .feedback = feedback,
      .begin = tether_transfer_begin,
      .progress = tether_transfer_progress,
      .finish = tether_transfer_finish,
  });
  return *r;
}

void tether_transfers_reset() {
  if (tether_file_receiver().clear() != 0) tether_transfer_finish(TransferDir::Receive, false);
}

ResultWaiters& tether_result_waiters() {
  static auto* w = new ResultWaiters();
  return *w;
}

FilePusher& tether_file_pusher() {
  static auto* p = new FilePusher(FilePushOps{
      .session_caps = [](const std::string& fp) -> std::optional<uint8_t> {
        if (auto c = lan_connection(fp)) return c->caps();
        return std::nullopt;
      },
      .send = tether_link_check,
      .waiters = &tether_result_waiters(),
      .max_bytes = [] { return tether_max_file_bytes(); },
      .temp_dir = [] { return app::app_data_dir() / kTetherOutDir; },
      .feedback = feedback,
      .begin = tether_transfer_begin,
      .progress = tether_transfer_progress,
      .finish = tether_transfer_finish,
  });
  return *p;
}

LinkSend tether_link_check(const std::string& fingerprint, std::optional<uint64_t> expected_serial,
                           const TetherMessage& m) {
  auto c = lan_connection(fingerprint);
  // A session that went away after the Offer is a link lost mid-transfer.
  if (!c && expected_serial) return {LinkSend::Kind::Link, 0, "closed"};
  if (!c) return {LinkSend::Kind::NotConnected, 0, {}};
  if (expected_serial && c->serial() != *expected_serial)
    return {LinkSend::Kind::Link, 0, "link changed mid-transfer"};
  if (auto st = c->send(m); !st) {
    c->shutdown();
    return {LinkSend::Kind::Link, 0, "write: " + st.error()};
  }
  return {LinkSend::Kind::Sent, c->serial(), {}};
}

}  // namespace quillon::tether
