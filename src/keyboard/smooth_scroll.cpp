#include "keyboard/smooth_scroll.h"

#include "core/clock.h"
#include "platform/macos/inject/inject_post_input.h"
#include "platform/macos/inject/synthetic_input.h"

namespace quillon::keyboard {

namespace mac = platform::macos;

void scroll_post(int32_t amount) {
  mac::SyntheticInputScope injecting;
  mac::scroll_wheel_post(amount);
}

std::array<int32_t, kSmoothScrollSteps> smooth_scroll_steps(int32_t amount) {
  std::array<int32_t, kSmoothScrollSteps> steps;
  const int32_t q = amount / kSmoothScrollSteps;
  steps.fill(q);
  steps.back() += amount - kSmoothScrollSteps * q;
  return steps;
}

void smooth_scroll_thread(int32_t amount) {
  for (int32_t step : smooth_scroll_steps(amount)) {
    if (step != 0) scroll_post(step);
    core::clock().sleep_for(kSmoothScrollStepDelay);
  }
}

}  // namespace quillon::keyboard
