#include "tether/push/file_service.h"

#include "tether/files/receive_rules.h"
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

ResultWaiters& tether_result_waiters() {
  static auto* w = new ResultWaiters();
  return *w;
}

}  // namespace quillon::tether
