#include "mouse_throttle/mouse_throttle_state.h"

#include <vector>

#include "platform/macos/pointer/pointer_speed.h"

namespace quillon::mouse_throttle {

namespace {

class PlatformSpeed final : public PointerSpeedSource {
 public:
  core::Result<int32_t> read() override { return platform::macos::pointer_speed_read(); }
  core::Status set(int32_t speed) override { return platform::macos::pointer_speed_set(speed); }
};

struct SourceSlot {
  std::mutex mu;
  std::shared_ptr<PointerSpeedSource> source = std::make_shared<PlatformSpeed>();
  std::shared_ptr<PointerSpeedSource> platform = source;
};
SourceSlot& slot() {
  static auto* s = new SourceSlot;
  return *s;
}

}  // namespace

MouseThrottleState& mouse_throttle_state() {
  static MouseThrottleState* state = new MouseThrottleState();
  return *state;
}

std::optional<int32_t> mouse_throttle_baseline() {
  auto& s = mouse_throttle_state();
  std::lock_guard g(s.lock);
  return s.baseline;
}

PointerSpeedSource& pointer_speed_source() {
  std::lock_guard g(slot().mu);
  // A replaced source stays alive for the life of the process: a job may
  // still use it.
  return *slot().source;
}

void set_pointer_speed_source(std::shared_ptr<PointerSpeedSource> source) {
  static auto* kept = new std::vector<std::shared_ptr<PointerSpeedSource>>;
  std::lock_guard g(slot().mu);
  kept->push_back(slot().source);
  slot().source = source ? std::move(source) : slot().platform;
}

core::Result<int32_t> mouse_throttle_current_speed() { return pointer_speed_source().read(); }

}  // namespace quillon::mouse_throttle
