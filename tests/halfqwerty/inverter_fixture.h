// The keyboard pipeline with the inverter's Space trigger on (the watchdog's
// settings copy taken), the shell's windows for the tint and the indicator,
// fake modal modes the substitutions hand keys to, and what the system
// posted (keys tapped, text typed) and told the pages.
#pragma once

#include <algorithm>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "../windows/fixture.h"
#include "harness.h"
#include "halfqwerty/halfqwerty.h"
#include "key_layers/key_layers.h"
#include "halfqwerty/key_substitutions.h"
#include "pipeline_fixture.h"
#include "settings/list_stores/keyboard_layers_store.h"
#include "platform/host/event.h"
#include "platform/host/event_post.h"
#include "platform/host/event_source.h"
#include "platform/macos/tap/key_codes.h"
#include "platform/macos/tap/keyboard_layout.h"
#include "platform/macos/tap/tap_state.h"
#include "shell/windows.h"
#include "support/fake_mode.h"

namespace halfqwerty_testing {

using namespace keyboard_testing;
using namespace quillon::halfqwerty;
using namespace quillon::key_layers;
namespace host = quillon::platform::host;
namespace mac = quillon::platform::macos;

// A modal mode that collects text: what it was handed, in order.
struct FakeModal {
  std::mutex mu;
  bool highlight_input = false;  // highlight collecting text
  bool madness = false;          // modal editing up
  bool madness_query = false;    // ... with its parser collecting text
  bool overlays = false;         // a picker or element hints up
  bool power_user = false;       // power-user navigation up
  std::vector<std::pair<Key, std::optional<std::string>>> handed;
  std::vector<std::string> overlay_chars;
};

class InverterTest : public PipelineTest {
 protected:
  void SetUp() override {
    PipelineTest::SetUp();
    (void)mac::hook_app_handle().set(&quillon::testing::test_app());
    key_layers_reset();
    inverter_active() = false;
    inverter_space_reset();
    halfqwerty_feedback_reset_for_testing();
    change_settings([](settings::Settings& s) {
      s.keyboardInverterEnabled = true;
      s.keyboardInverterSpaceTriggerEnabled = true;
    });
    inverter_settings_mirror();  // the watchdog's copy
    drain();
    register_modes();
    host::event_post_record(true);
    (void)host::event_post_take_recorded();
    host::hid_state_reset();
    events_.emplace();
  }
  void TearDown() override {
    settle_holds();
    drain();
    events_.reset();
    inverter_space_reset();
    key_layers_reset();
    drain();
    halfqwerty_feedback_reset_for_testing();
    host::event_post_record(false);
    host::hid_state_reset();
    PipelineTest::TearDown();
  }


 public:
  // The key as the keyboard reports it (a hold-to-arm asks whether Space is
  // still down), ahead of any routing of its event.
  static void hid_key(Key k, bool down) {
    auto code = mac::keycode_for_key(k, mac::keyboard_layout_variant_flag());
    ASSERT_TRUE(code.has_value());
    host::hid_state_apply(*host::event_create_keyboard(nullptr, *code, down));
  }

 protected:
  // A press and a release as the keyboard makes them: down (or up) on the
  // keyboard, then routed.
  bool press(Key k, std::optional<std::string> text = std::nullopt) {
    hid_key(k, true);
    return PipelineTest::press(k, std::move(text));
  }
  bool release(Key k) {
    hid_key(k, false);
    return PipelineTest::release(k);
  }

  // Highlight and modal editing take what they are handed; an overlay and
  // power-user navigation take mirrored characters.
  void register_modes() {
    using quillon::testing::FakeMode;
    using Kind = ModalMode::Kind;
    auto m = modal_;
    auto flag = [m](bool FakeModal::*f) {
      return [m, f] {
        std::lock_guard g(m->mu);
        return (*m).*f;
      };
    };
    auto take = [m](Key k, const std::optional<std::string>& ch, bool) {
      std::lock_guard g(m->mu);
      m->handed.emplace_back(k, ch);
      return true;
    };
    auto typed = [m](Key, const std::optional<std::string>& ch, bool) {
      if (!ch) return false;
      std::lock_guard g(m->mu);
      m->overlay_chars.push_back(*ch);
      return true;
    };
    auto highlight = std::make_shared<FakeMode>("highlight", Kind::Layer);
    highlight->is_active = highlight->is_taking_text = flag(&FakeModal::highlight_input);
    highlight->on_type = take;
    auto madness = std::make_shared<FakeMode>("madness", Kind::Layer);
    madness->is_active = flag(&FakeModal::madness);
    madness->is_taking_text = flag(&FakeModal::madness_query);
    madness->on_type = take;
    auto overlay = std::make_shared<FakeMode>("element_hints", Kind::Overlay);
    overlay->is_active = flag(&FakeModal::overlays);
    overlay->on_type = typed;
    auto power_user = std::make_shared<FakeMode>("power_user", Kind::Layer);
    power_user->is_active = flag(&FakeModal::power_user);
    power_user->on_type = typed;
    modal_modes_set({highlight, madness, overlay, power_user});
  }

  void set_modal(const std::function<void(FakeModal&)>& f) {
    std::lock_guard g(modal_->mu);
    f(*modal_);
  }
  std::vector<std::pair<Key, std::optional<std::string>>> handed() {
    std::lock_guard g(modal_->mu);
    auto h = modal_->handed;
    modal_->handed.clear();
    return h;
  }
  std::vector<std::string> overlay_chars() {
    std::lock_guard g(modal_->mu);
    return modal_->overlay_chars;
  }

  // Waits (real time) until every hold-to-arm timer sleeps on the clock or has ended.
  void holds_asleep() {
    for (int i = 0; i < 10000; ++i) {
      auto busy = hold_to_arm_threads().busy();
      if (std::all_of(busy.begin(), busy.end(),
                      [&](auto id) { return id != std::thread::id() && clock_->sleeping(id); }))
        return;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    FAIL() << "a hold-to-arm timer neither sleeps nor ends";
  }
  // Space (or another key) stays held for `ms` more.
  void hold_for(int ms) {
    holds_asleep();
    clock_->advance(std::chrono::milliseconds(ms));
    holds_asleep();
    drain();
  }
  void settle_holds() {
    while (!hold_to_arm_threads().idle()) {
      holds_asleep();
      if (hold_to_arm_threads().idle()) break;
      clock_->advance(std::chrono::milliseconds(50));
    }
    hold_to_arm_threads().wait_idle();
  }

  // The keys the system tapped and the text it typed since the last call.
  struct Posted {
    std::vector<Key> keys;
    std::u16string text;
  };
  Posted posted() {
    drain();
    harness::host_barrier();
    Posted p;
    for (const auto& e : host::event_post_take_recorded()) {
      if (e.event->type() != host::kEventKeyDown) continue;
      if (!e.event->unicode_string().empty() &&
          e.event->integer_field(host::kFieldKeyboardKeycode) == 0) {
        p.text += e.event->unicode_string();
        continue;
      }
      p.keys.push_back(
          mac::key_for_keycode(static_cast<uint16_t>(e.event->integer_field(host::kFieldKeyboardKeycode)), false));
    }
    return p;
  }
  // The indicator states the pages were told, in order.
  std::vector<std::string> indicator_payloads() {
    drain();
    std::vector<std::string> out;
    for (const auto& e : events_->events())
      if (e.event == "halfqwerty-indicator-state") out.push_back(e.payload.get<std::string>());
    return out;
  }
  static bool window_visible(const std::string& label) {
    auto w = quillon::shell::window_find(label);
    return w && w->visible();
  }

  void set_layers(std::vector<settings::KeyboardLayer> layers) {
    auto g = settings::keyboard_layers_store_lock();
    g->items = std::move(layers);
    ASSERT_TRUE(settings::keyboard_layers_save(std::move(g)).ok());
  }
  static settings::KeyboardLayer layer(std::string id, std::string trigger, settings::KeyMap mappings) {
    settings::KeyboardLayer l;
    l.id = id;
    l.name = "Layer " + id;
    l.triggerKey = std::move(trigger);
    l.mappings = std::move(mappings);
    return l;
  }

  std::shared_ptr<FakeModal> modal_ = std::make_shared<FakeModal>();
  std::optional<quillon::testing::EventRecorder> events_;
};

}  // namespace halfqwerty_testing
