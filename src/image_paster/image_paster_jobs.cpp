#include "image_paster/image_paster_jobs.h"


#include <nlohmann/json.hpp>

#include "app/logger.h"
#include "core/clock.h"
#include "core/console.h"
#include "keyboard/hook_worker_pool.h"
#include "platform/macos/inject/inject_post_input.h"
#include "platform/macos/inject/send_paste_chord.h"
#include "platform/macos/pasteboard/clipboard_text.h"
#include "shell/ipc_events.h"

namespace quillon::image_paster {

namespace {

namespace mac = platform::macos;

}  // namespace

void image_paster_post(std::function<void()> job) { keyboard::hook_worker_post(std::move(job)); }

void image_paster_start_job(shell::App*) {
  for (auto key : {mac::Key::Alt, mac::Key::ShiftLeft, mac::Key::ControlLeft})
    (void)mac::inject_post_input(mac::KeyRelease{mac::Key{key}});
  core::clock().sleep_for(kStartSettle);
  shell::emit("image-paster-start", nullptr);
}

void image_paster_paste_job(shell::App*, std::string text) {
  core::clock().sleep_for(kPasteSettle);
  bool success = false;
  if (auto written = mac::clipboard_set_text(text); written) {
    core::clock().sleep_for(kPasteChordDelay);
    // Reported as a success only when the chord went out too: a paste that
    // was never sent left the text on the pasteboard, not in the application.
    if (auto chord = mac::send_paste_chord(); chord) {
      success = true;
      core::print_out("[ImagePaster] Text pasted successfully");
    } else {
      core::print_err("[ImagePaster] Failed to paste: {}", chord.error());
    }
  } else {
    core::print_err("[ImagePaster] Failed to write to clipboard");
  }
  shell::emit_ordered("image-paster-complete", nlohmann::ordered_json{{"success", success}, {"chars", text.size()}});
}

}  // namespace quillon::image_paster
