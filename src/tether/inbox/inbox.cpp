#include "tether/inbox/inbox.h"

namespace quillon::tether {

Inbox::Stored Inbox::store(std::string text, std::string sender_label) {
  std::lock_guard g(mu_);
  items_.push_back(IncomingItem{std::move(text), std::move(sender_label), clock().now()});
  Stored out;
  while (items_.size() > kInboxCapacity) {
    items_.pop_front();
    ++out.dropped;
  }
  out.count = items_.size();
  count_ = out.count;
  ++arrivals_;
  return out;
}

std::optional<IncomingItem> Inbox::take() {
  std::lock_guard g(mu_);
  if (items_.empty()) return std::nullopt;
  IncomingItem item = std::move(items_.front());
  items_.pop_front();
  count_ = items_.size();
  return item;
}

void Inbox::put_front(IncomingItem item) {
  std::lock_guard g(mu_);
  items_.push_front(std::move(item));
  count_ = items_.size();
}

size_t Inbox::expire() {
  std::lock_guard g(mu_);
  const auto now = clock().now();
  const size_t before = items_.size();
  std::erase_if(items_, [&](const IncomingItem& i) { return now - i.arrived >= kInboxItemLifetime; });
  count_ = items_.size();
  return before - items_.size();
}

size_t Inbox::clear() {
  std::lock_guard g(mu_);
  const size_t removed = items_.size();
  items_.clear();
  count_ = 0;
  return removed;
}

}  // namespace quillon::tether
