#include "platform/host/dialogs.h"

namespace quillon::platform::host {

const char* dialog_kind_name(DialogKind kind) {
  switch (kind) {
    case DialogKind::Open: return "open";
    case DialogKind::Save: return "save";
    case DialogKind::Message: return "message";
  }
  return "message";
}

uint64_t HostDialogs::show(DialogKind kind, std::string title, OnAnswer on_answer) {
  std::lock_guard g(mu_);
  uint64_t id = next_id_++;
  queue_.push_back(Entry{PendingDialog{id, kind, std::move(title)}, std::move(on_answer)});
  return id;
}

std::vector<PendingDialog> HostDialogs::pending() const {
  std::lock_guard g(mu_);
  std::vector<PendingDialog> out;
  out.reserve(queue_.size());
  for (const auto& e : queue_) out.push_back(e.info);
  return out;
}

core::Result<PendingDialog> HostDialogs::answer_oldest(const DialogAnswer& answer) {
  Entry taken;
  {
    std::lock_guard g(mu_);
    if (queue_.empty()) return core::err("no dialog is waiting");
    taken = std::move(queue_.front());
    queue_.erase(queue_.begin());
  }
  if (taken.on_answer) taken.on_answer(answer);
  return taken.info;
}

void HostDialogs::reset() {
  std::lock_guard g(mu_);
  queue_.clear();
}

HostDialogs& dialogs_host() {
  static auto* d = new HostDialogs();
  return *d;
}

}  // namespace quillon::platform::host
