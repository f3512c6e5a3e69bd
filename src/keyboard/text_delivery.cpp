#include "keyboard/text_delivery.h"

#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/utf8.h"
#include "platform/macos/inject/synthetic_input.h"
#include "platform/macos/tap/input_hold.h"
#include "keyboard/key_buffer.h"
#include "keyboard/text_classes.h"
#include "keyboard/typing_feedback.h"
#include "keyboard/typing_parts.h"
#include "platform/macos/inject/type_text.h"

namespace quillon::keyboard {

namespace {

// Tickets keep deliveries in order: each thread types only when its ticket
// is the one being served.
struct Turns {
  std::mutex mu;
  std::condition_variable cv;
  uint64_t next_ticket = 0;
  uint64_t serving = 0;
  std::set<uint64_t> done;  // finished out of turn (a thread that never started)
};

Turns& turns() {
  static auto* t = new Turns();
  return *t;
}

void finish_turn(uint64_t ticket) {
  auto& t = turns();
  std::lock_guard lk(t.mu);
  t.done.insert(ticket);
  while (t.done.erase(t.serving)) ++t.serving;
  t.cv.notify_all();
}

}  // namespace

void inject_text_thread(std::string_view text) {
  platform::macos::SyntheticInputScope output;
  (void)platform::macos::type_text_unicode(text);
}

std::string_view deliver_text(std::atomic<bool>* popup_visible, std::string_view text) {
  const std::u32string chars = core::utf8_to_u32(text);
  // While the chords engine holds keys, the text takes its place behind them.
  std::vector<HoldEntry> entries(chars.begin(), chars.end());
  const auto& offer = typing_parts().chords.hold_offer;
  const bool held = offer && offer(popup_visible, std::move(entries), false);
  for (char32_t c : chars) key_buffer_push(core::u32_to_utf8(std::u32string_view(&c, 1)));
  if (held) {
    prefix_match_feedback_post(popup_visible);
    return "append";
  }
  auto& t = turns();
  uint64_t ticket;
  {
    std::lock_guard lk(t.mu);
    ticket = t.next_ticket++;
  }
  // The person's next keys wait until the composed text is typed.
  auto hold = std::make_shared<platform::macos::InputHold>(platform::macos::InputHold::begin());
  auto body = [ticket, owned = std::string(text), hold] {
    auto& tt = turns();
    {
      std::unique_lock lk(tt.mu);
      tt.cv.wait(lk, [&] { return tt.serving == ticket; });
    }
    inject_text_thread(owned);
    hold->end();
    finish_turn(ticket);
  };
  if (auto s = text_delivery_threads().spawn(body); !s.ok()) {
    // The text stays in the buffer as typed; later deliveries must not wait
    // for a turn that never comes.
    core::print_err("[KeyboardHook] text delivery thread failed: {}", s.error());
    finish_turn(ticket);
  }
  prefix_match_feedback_post(popup_visible);
  return "inject";
}

void text_delivery_wait_idle() { text_delivery_threads().wait_idle(); }

core::ThreadGroup& text_delivery_threads() {
  static auto* g = new core::ThreadGroup("text-delivery");  // never destroyed: typing may run at exit
  return *g;
}

}  // namespace quillon::keyboard
