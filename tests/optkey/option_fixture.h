// The keyboard pipeline (with the recorded system input of the inverter
// tests) plus what the Option-key features need: profiles, the brutaloid's
// settings, modes that record their entries and exits, and the shield,
// chord and overlay state back at rest around each test.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "inverter_fixture.h"
#include "keyboard/brutaloid.h"
#include "keyboard/empowered_alt.h"
#include "keyboard/input_modes.h"
#include "keyboard/modifier_overlay.h"
#include "settings/list_stores/empowered_alt_store.h"
#include "settings/runtime/modifier_overlay_flag.h"
#include "vault/autologin_shield.h"

namespace optkey_testing {

using namespace halfqwerty_testing;
namespace kb = quillon::keyboard;

// Modes whose enter and exit are recorded in order; each exit lowers its flag.
struct FakeModes {
  std::mutex mu;
  bool highlight = false, madness = false, power_user = false, power_state = true, dispatched = false;
  std::vector<std::string> calls;
  void note(const std::string& c) {
    std::lock_guard g(mu);
    calls.push_back(c);
  }
};

class OptionTest : public InverterTest {
 protected:
  void SetUp() override {
    InverterTest::SetUp();
    kb::brutaloid_reset_for_testing();
    kb::empowered_alt_reset();
    kb::modifier_overlay_reset_for_testing();
    quillon::vault::shield_state_reset();
    quillon::vault::autologin_shield().abort_requested = false;
    quillon::settings::modifier_overlay_flag() = false;
    // The inverter's Space trigger stays out of these tests.
    change_settings([](quillon::settings::Settings& s) { s.keyboardInverterSpaceTriggerEnabled = false; });
    inverter_settings_mirror();
    connect_modes();
  }
  void TearDown() override {
    drain();
    kb::brutaloid_reset_for_testing();
    kb::empowered_alt_reset();
    quillon::vault::shield_state_reset();
    quillon::settings::modifier_overlay_flag() = false;
    drain();
    kb::modifier_overlay_reset_for_testing();
    InverterTest::TearDown();
  }

  void connect_modes() {
    auto parts = keyboard_parts();
    auto f = modes_;
    auto flag = [f](bool FakeModes::*m) {
      return [f, m] {
        std::lock_guard g(f->mu);
        return (*f).*m;
      };
    };
    auto act = [f](std::string name, bool FakeModes::*m, bool value) {
      return [f, name, m, value] {
        std::lock_guard g(f->mu);
        f->calls.push_back(name);
        if (m) (*f).*m = value;
      };
    };
    parts.modal.highlight_active = flag(&FakeModes::highlight);
    parts.modal.madness_active = flag(&FakeModes::madness);
    parts.modal.power_user_active = flag(&FakeModes::power_user);
    parts.modal.power_user_dispatched = flag(&FakeModes::dispatched);
    parts.modal.power_user_state_exists = flag(&FakeModes::power_state);
    parts.modal.madness_enter = act("madness_enter", &FakeModes::madness, true);
    parts.modal.madness_exit = act("madness_exit", &FakeModes::madness, false);
    parts.modal.highlight_enter = act("highlight_enter", &FakeModes::highlight, true);
    parts.modal.highlight_exit_with_invoker = act("highlight_exit_with_invoker", &FakeModes::highlight, false);
    parts.modal.power_user_enter = act("power_user_enter", &FakeModes::power_user, true);
    parts.modal.power_user_exit = act("power_user_exit", &FakeModes::power_user, false);
    parts.modal.power_user_flags_clear = act("power_user_flags_clear", &FakeModes::power_user, false);
    parts.modal.power_user_grid_hide = act("grid_hide", nullptr, false);
    parts.modal.power_user_grid_prompt_close = act("grid_prompt_close", nullptr, false);
    parts.modal.power_user_drag_end = act("drag_end", nullptr, false);
    parts.modal.power_user_sub_modes_clear = act("sub_modes_clear", nullptr, false);
    parts.modal.element_hints_close = act("element_hints_close", nullptr, false);
    parts.modal.window_picker_close = act("window_picker_close", nullptr, false);
    parts.modal.radial_picker_close = act("radial_picker_close", nullptr, false);
    parts.modal.app_picker_close = act("app_picker_close", nullptr, false);
    parts.modal.mouse_keys_force_exit = act("mouse_keys_force_exit", nullptr, false);
    parts.modal.madness_hold_release = nullptr;
    parts.modal.modal_post = nullptr;
    keyboard_connect(std::move(parts));
  }
  void set_modes(const std::function<void(FakeModes&)>& f) {
    std::lock_guard g(modes_->mu);
    f(*modes_);
  }
  std::vector<std::string> calls() {
    drain();
    std::lock_guard g(modes_->mu);
    auto c = modes_->calls;
    modes_->calls.clear();
    return c;
  }

  void set_profiles(std::vector<quillon::settings::EmpoweredAltProfile> profiles) {
    auto g = quillon::settings::empowered_alt_store_lock();
    g->items = std::move(profiles);
    ASSERT_TRUE(quillon::settings::empowered_alt_profiles_save(std::move(g)).ok());
  }
  static quillon::settings::EmpoweredAltProfile profile(std::string id, quillon::settings::KeyMap mappings,
                                                        quillon::settings::KeyMap supercharged = {}) {
    quillon::settings::EmpoweredAltProfile p;
    p.id = id;
    p.name = "Profile " + id;
    p.mappings = std::move(mappings);
    p.superchargedMappings = std::move(supercharged);
    return p;
  }

  bool tap(Key k) {
    bool swallowed = press(k);
    release(k);
    return swallowed;
  }
  void advance(int ms) { clock_->advance(std::chrono::milliseconds(ms)); }

  std::shared_ptr<FakeModes> modes_ = std::make_shared<FakeModes>();
};

}  // namespace optkey_testing
