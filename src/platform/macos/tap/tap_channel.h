// `tap_event_channel`: an unbounded FIFO of InputEvent from any number of
// senders to one receiver. A send never blocks and fails only when the
// receiver is gone; the receiver's recv ends (none) when every sender is gone
// and the queue is empty. Start-up creates it, gives the receiver to the
// dispatch worker and publishes one sender in `tap_event_sender`.
#pragma once

#include <memory>
#include <optional>
#include <utility>

#include "core/set_once.h"
#include "platform/macos/tap/input_event.h"

namespace quillon::platform::macos {

struct TapChannelShared;

class TapSender {
 public:
  TapSender() = default;
  explicit TapSender(std::shared_ptr<TapChannelShared> shared);
  TapSender(const TapSender& o);
  TapSender(TapSender&& o) noexcept;
  TapSender& operator=(TapSender o) noexcept;
  ~TapSender();
  // False when there is no receiver.
  bool send(InputEvent&& event) const;

 private:
  std::shared_ptr<TapChannelShared> shared_;
};

class TapReceiver {
 public:
  explicit TapReceiver(std::shared_ptr<TapChannelShared> shared);
  TapReceiver(TapReceiver&&) noexcept = default;
  TapReceiver(const TapReceiver&) = delete;
  ~TapReceiver();
  // Blocks for the next event; none when no sender is left and nothing is queued.
  // Looks for it for some microseconds before it sleeps.
  std::optional<InputEvent> recv();

 private:
  std::shared_ptr<TapChannelShared> shared_;
};

std::pair<TapSender, TapReceiver> tap_event_channel();

// The published sender; empty until start-up publishes it.
core::SetOnce<TapSender>& tap_event_sender();

}  // namespace quillon::platform::macos
