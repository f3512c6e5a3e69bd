// The keyboard pipeline (with the recorded system input of the inverter
// tests) plus what the Option-key features need: profiles, the brutaloid's
// settings, layer modes that record their entries, exits and closes, and
// the shield, chord and overlay state back at rest around each test.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "inverter_fixture.h"
#include "brutaloid/brutaloid.h"
#include "empowered_alt/empowered_alt.h"
#include "keyboard/input_modes.h"
#include "keyboard/modal_mode.h"
#include "modifier_overlay/modifier_overlay.h"
#include "settings/list_stores/empowered_alt_store.h"
#include "settings/runtime/modifier_overlay_flag.h"
#include "vault/autologin_shield.h"

namespace optkey_testing {

using namespace halfqwerty_testing;
using namespace quillon::brutaloid;
namespace kb = quillon::keyboard;

// The three layer modes' flags; their entries, exits and closes are recorded
// in order ("madness enter", "power_user close"), and each exit or close
// lowers its mode's flag.
struct FakeModes {
  std::mutex mu;
  bool highlight = false, madness = false, power_user = false, dispatched = false;
};

class OptionTest : public InverterTest {
 protected:
  void SetUp() override {
    InverterTest::SetUp();
    quillon::brutaloid::brutaloid_reset_for_testing();
    quillon::empowered_alt::empowered_alt_reset();
    quillon::modifier_overlay::modifier_overlay_reset_for_testing();
    quillon::vault::shield_state_reset();
    quillon::vault::autologin_shield_run_start();  // no stop asked, nothing counted
    quillon::settings::modifier_overlay_flag() = false;
    // The inverter's Space trigger stays out of these tests.
    change_settings([](quillon::settings::Settings& s) { s.keyboardInverterSpaceTriggerEnabled = false; });
    inverter_settings_mirror();
    connect_modes();
  }
  void TearDown() override {
    drain();
    quillon::brutaloid::brutaloid_reset_for_testing();
    quillon::empowered_alt::empowered_alt_reset();
    quillon::vault::shield_state_reset();
    quillon::settings::modifier_overlay_flag() = false;
    drain();
    quillon::modifier_overlay::modifier_overlay_reset_for_testing();
    InverterTest::TearDown();
  }

  void connect_modes() {
    using quillon::testing::FakeMode;
    auto f = modes_;
    auto flag = [f](bool FakeModes::*m) {
      return [f, m] {
        std::lock_guard g(f->mu);
        return (*f).*m;
      };
    };
    auto set = [f](bool FakeModes::*m, bool value) {
      return [f, m, value] {
        std::lock_guard g(f->mu);
        (*f).*m = value;
      };
    };
    auto mode = [&](const char* name, bool FakeModes::*m) {
      auto mode = std::make_shared<FakeMode>(name, kb::ModalMode::Kind::Layer, calls_);
      mode->is_active = flag(m);
      mode->on_enter = set(m, true);
      mode->on_exit = mode->on_close = set(m, false);
      return mode;
    };
    auto power_user = mode("power_user", &FakeModes::power_user);
    power_user->is_handed_off = flag(&FakeModes::dispatched);
    kb::modal_modes_set({mode("highlight", &FakeModes::highlight), mode("madness", &FakeModes::madness), power_user});
  }
  void set_modes(const std::function<void(FakeModes&)>& f) {
    std::lock_guard g(modes_->mu);
    f(*modes_);
  }
  std::vector<std::string> calls() {
    drain();
    return calls_->take();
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
  std::shared_ptr<quillon::testing::ModeCalls> calls_ = std::make_shared<quillon::testing::ModeCalls>();
};

}  // namespace optkey_testing
