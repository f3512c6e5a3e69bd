#include "keyboard/synthetic_key_jobs.h"

#include <memory>

#include "core/clock.h"
#include "core/console.h"
#include "keyboard/hook_worker_pool.h"
#include "keyboard/key_tap_jobs.h"
#include "keyboard/text_delivery.h"
#include "platform/macos/inject/inject_post_input.h"
#include "platform/macos/inject/synthetic_input.h"
#include "platform/macos/tap/input_hold.h"

namespace quillon::keyboard {

namespace mac = platform::macos;

namespace {

constexpr std::chrono::milliseconds kEnterLead{10}, kPressHold{20};

// One half of a power-user key press, with its line on standard error.
void post_reported(const mac::SyntheticInput& input, const char* what) {
  if (mac::inject_post_input(input))
    core::print_err("[PowerUser] {} simulated OK", what);
  else
    core::print_err("[PowerUser] {} FAILED: {}", what, mac::kEventCreationFailed);
}

}  // namespace

void synthetic_backspace_job() {
  mac::SyntheticInputScope injecting;
  post_reported(mac::KeyPress{mac::Key::Backspace}, "Backspace KeyPress");
  core::clock().sleep_for(kPressHold);
  post_reported(mac::KeyRelease{mac::Key::Backspace}, "Backspace KeyRelease");
}

void synthetic_enter_job() {
  mac::SyntheticInputScope injecting;
  core::clock().sleep_for(kEnterLead);
  post_reported(mac::KeyPress{mac::Key::Return}, "Enter KeyPress");
  core::clock().sleep_for(kPressHold);
  post_reported(mac::KeyRelease{mac::Key::Return}, "Enter KeyRelease");
}
void delete_tap_job() { key_tap_job(mac::Key::Delete); }

void type_text_job(std::string text) { inject_text_thread(text); }

void type_text_post(std::string text) {
  auto hold = std::make_shared<mac::InputHold>(mac::InputHold::begin());
  hook_worker_post([t = std::move(text), hold]() mutable {
    type_text_job(std::move(t));
    hold->end();
  });
}

void space_tap_post() {
  hook_worker_post([] {
    mac::SyntheticInputScope injecting;  // lowered however the tap ends
    mac::space_tap_marked();
  });
}

std::optional<std::string> label_map_entry(const settings::KeyMap& map, std::string_view label) {
  auto it = map.find(std::string(label));
  if (it == map.end()) return std::nullopt;
  return it->second;
}

bool labels_have_space(const settings::KeyMap& map) { return map.count("SPACE") != 0; }

}  // namespace quillon::keyboard
