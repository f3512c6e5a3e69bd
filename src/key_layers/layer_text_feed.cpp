#include "key_layers/layer_text_feed.h"

#include "app/logger.h"
#include "core/clock.h"
#include "core/utf8.h"
#include "keyboard/keyboard_parts.h"
#include "platform/macos/inject/synthetic_input.h"
#include "keyboard/hook_worker_pool.h"
#include "keyboard/expansion_undoer.h"
#include "keyboard/key_buffer.h"
#include "keyboard/key_names.h"
#include "keyboard/text_classes.h"
#include "typing_feedback/musical_notes.h"
#include "keyboard/typing_feedback.h"
#include "typing_feedback/typing_rate.h"
#include "platform/macos/inject/inject_post_input.h"
#include "platform/macos/inject/type_text.h"
#include "settings/store/settings_store.h"

namespace quillon::key_layers {

// The keyboard's vocabulary: keys, router steps, the hook's state and jobs.
using namespace keyboard;

namespace mac = platform::macos;

namespace {

bool has_control_char(const std::u32string& s) {
  for (char32_t c : s)
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return true;
  return false;
}

const char* tf(bool b) { return b ? "true" : "false"; }

}  // namespace

std::atomic<uint64_t>& feed_generation() {
  static std::atomic<uint64_t> g{0};
  return g;
}

void buffer_feed_thread(LayerOutputRequest r) {
  uint64_t pushed = 0;
  bool space_seen = false;
  {
    // Lowered however the output ends.
    platform::macos::SyntheticInputScope output;
    if (r.catch_up) {
      (void)mac::inject_post_input(mac::KeyPress{mac::Key::Backspace});
      (void)mac::inject_post_input(mac::KeyRelease{mac::Key::Backspace});
      core::clock().sleep_for(kFeedCatchUpDelay);
      key_buffer_pop();
    }
    if (auto key = special_key_by_name(r.output)) {
      (void)mac::inject_post_input(mac::KeyPress{*key});
      core::clock().sleep_for(kFeedKeyHold);
      (void)mac::inject_post_input(mac::KeyRelease{*key});
    } else {
      (void)mac::type_text_unicode(r.output);
      std::u32string chars = core::utf8_to_u32(r.output);
      if (has_control_char(chars)) {
        key_buffer_clear();
      } else if (!chars.empty()) {
        expansion_undoer_deactivate();
        auto snap = settings::settings_snapshot();
        bool words_aloud = snap.ok() && snap.value()->wordsAloudEnabled;
        for (char32_t c : chars) {
          std::string ch = core::u32_to_utf8(std::u32string_view(&c, 1));
          key_buffer_push(ch);
          musical_note_key_play(ch);
          if (words_aloud) words_aloud_emit(ch);
          if (c == U' ') space_seen = true;
          ++pushed;
        }
        time_tracker_on_key();
        typing_feedback::typing_rate_word_finished(0, r.output);
      }
    }
  }
  if (r.hold) r.hold->end();
  if (r.play_cue) typing_feedback::success_chord_play();
  if (!r.catch_up && pushed == 0) return;
  app::session_log_line(app::LogLevel::Debug, "layers",
                        "buffer feed: pushed=" + std::to_string(pushed) + " catchup=" + tf(r.catch_up) +
                            " space=" + tf(space_seen));
  uint64_t g = feed_generation().fetch_add(1) + 1;
  // The follow-up waits on the pool rather than on a thread of its own, so
  // it can never fail to start.
  auto* popup = r.popup_visible;
  bool any = pushed > 0;
  hook_worker_post([popup, g, any, space_seen] { buffer_feed_followup(popup, g, any, space_seen); });
}

void buffer_feed_followup(std::atomic<bool>* popup_visible, uint64_t g, bool pushed, bool space_seen) {
  core::clock().sleep_for(kFeedFollowUpDelay);
  if (feed_generation().load() != g) return;
  prefix_match_feedback_post(popup_visible);
  if (!pushed) return;
  if (space_seen) {
    expansion_typed(TypedInput::Kind::WordBoundary, popup_visible);
    return;
  }
  auto snap = settings::settings_snapshot();
  if (snap.ok() && snap.value()->expandOnType) expansion_typed(TypedInput::Kind::Character, popup_visible);
}

void layer_output_post(LayerOutputRequest r) {
  if (!r.hold) r.hold = std::make_shared<mac::InputHold>(mac::InputHold::begin());
  hook_worker_post([r = std::move(r)]() mutable { buffer_feed_thread(std::move(r)); });
}

}  // namespace quillon::key_layers
