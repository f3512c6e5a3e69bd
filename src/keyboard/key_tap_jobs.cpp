#include "keyboard/key_tap_jobs.h"

#include "core/clock.h"
#include "keyboard/hook_worker_pool.h"
#include "keyboard/key_names.h"
#include "platform/macos/inject/inject_post_input.h"
#include "platform/macos/inject/synthetic_input.h"
#include "platform/macos/inject/type_text.h"

namespace quillon::keyboard {

namespace mac = platform::macos;

namespace {

void tap(mac::Key key) {
  (void)mac::inject_post_input(mac::KeyPress{key});
  core::clock().sleep_for(kKeyTapHold);
  (void)mac::inject_post_input(mac::KeyRelease{key});
}

}  // namespace

void key_tap_job(mac::Key key) {
  mac::SyntheticInputScope injecting;
  tap(key);
}

void named_key_tap_job(std::string name) {
  mac::SyntheticInputScope injecting;
  if (auto key = key_name_parse(name)) tap(*key);
  else (void)mac::type_text_unicode(name);
}

void named_key_tap_post(std::string name) {
  hook_worker_post([n = std::move(name)]() mutable { named_key_tap_job(std::move(n)); });
}

}  // namespace quillon::keyboard
