// The modifier overlay: where the bar goes, which chips it carries in which
// order, and the window following the router's refreshes.
#include "option_fixture.h"

#include "platform/macos/inject/synthetic_input.h"
#include "shell/ipc_events.h"
#include "shell/windows.h"

namespace optkey_testing {
namespace {

namespace mo = quillon::modifier_overlay;

TEST(OverlayPlace, CornersChipCountsAndMonitorSize) {
  struct Case {
    std::string corner;
    size_t chips;
    int32_t w, h, x, y;
  };
  const std::vector<Case> cases = {
      {"top-left", 3, 1920, 1080, 10, 10},
      {"top-right", 2, 1920, 1080, 1920 - 136, 10},
      {"top-right", 1, 1280, 800, 1280 - 81, 10},
      {"bottom-left", 4, 1920, 1080, 10, 1042},
      {"bottom-right", 2, 2560, 1440, 2560 - 136, 1402},
      {"middle", 1, 1920, 1080, 1920 - 81, 1042},
      {"", 7, 1920, 1080, 1920 - 411, 1042},
  };
  for (const auto& c : cases)
    EXPECT_EQ(mo::modifier_overlay_place(c.corner, c.chips, c.w, c.h), std::make_pair(c.x, c.y))
        << c.corner << " " << c.chips;
}

TEST(OverlayChips, OneChipPerHeldItemInTheFixedOrder) {
  mo::OverlayInputs all{true, true, true, true, true, true, true};
  std::vector<std::string> labels;
  for (const auto& c : mo::modifier_overlay_chips(all)) labels.push_back(c.kind + ":" + c.label);
  EXPECT_EQ(labels, (std::vector<std::string>{"modifier:Ctrl", "modifier:Alt", "modifier:Shift", "modifier:Win",
                                              "inverter:Inverter", "throttle:Throttle", "empalt:EmpAlt"}));
  mo::OverlayInputs some;
  some.shift = true;
  some.throttle = true;
  EXPECT_EQ(mo::modifier_overlay_chips(some),
            (std::vector<mo::OverlayChip>{{"modifier", "Shift"}, {"throttle", "Throttle"}}));
  EXPECT_TRUE(mo::modifier_overlay_chips({}).empty());
}

class Overlay : public OptionTest {
 protected:
  void SetUp() override {
    OptionTest::SetUp();
    seq_ = quillon::shell::event_log_after(0).empty() ? 0 : quillon::shell::event_log_after(0).back().seq;
  }
  static std::shared_ptr<quillon::shell::Window> bar() { return quillon::shell::window_find(mo::kModifierOverlayLabel); }
  bool shown() {
    drain();
    auto w = bar();
    return w && w->visible();
  }
  // The chip lists the page was handed, oldest first.
  std::vector<nlohmann::json> chip_calls() {
    drain();
    std::vector<nlohmann::json> out;
    for (const auto& e : quillon::shell::event_log_after(seq_))
      if (e.target == mo::kModifierOverlayLabel && e.name == "hook:modifierOverlaySet") out.push_back(e.payload[0]);
    seq_ = quillon::shell::event_log_after(0).empty() ? seq_ : quillon::shell::event_log_after(0).back().seq;
    return out;
  }
  uint64_t seq_ = 0;
};

TEST_F(Overlay, HeldModifiersShowAndTheLastReleaseHides) {
  ASSERT_TRUE(mo::set_modifier_overlay_enabled(true).ok());
  change_settings([](quillon::settings::Settings& s) { s.modifierOverlayCorner = "top-right"; });
  press(Key::ControlLeft);
  press(Key::ShiftLeft);
  ASSERT_TRUE(shown());
  auto f = bar()->frame();
  EXPECT_EQ(f.x, quillon::shell::kDesktopWidth - 136);
  EXPECT_EQ(f.y, 10);
  EXPECT_TRUE(bar()->always_on_top());
  EXPECT_TRUE(bar()->click_through());
  auto calls = chip_calls();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.back(), nlohmann::json::parse(R"([{"kind":"modifier","label":"Ctrl"},{"kind":"modifier","label":"Shift"}])"));
  release(Key::ShiftLeft);
  release(Key::ControlLeft);
  EXPECT_FALSE(shown());
  EXPECT_EQ(chip_calls().back(), nlohmann::json::array());
  // With the inverter still on, only its chip stays.
  press(Key::F7);
  press(Key::ControlLeft);
  release(Key::ControlLeft);
  EXPECT_TRUE(shown());
  EXPECT_EQ(chip_calls().back(), nlohmann::json::parse(R"([{"kind":"inverter","label":"Inverter"}])"));
  release(Key::F7);
  EXPECT_FALSE(shown());
}

TEST_F(Overlay, SwitchedOffItNeitherShowsNorStaysOnScreen) {
  press(Key::ControlLeft);
  EXPECT_FALSE(shown());
  ASSERT_TRUE(mo::set_modifier_overlay_enabled(true).ok());
  press(Key::MetaLeft);
  EXPECT_TRUE(shown());
  ASSERT_TRUE(mo::set_modifier_overlay_enabled(false).ok());
  EXPECT_FALSE(shown());
  release(Key::MetaLeft);
  release(Key::ControlLeft);
  EXPECT_FALSE(shown());
}

TEST_F(Overlay, TheFirstEventAfterSyntheticInputRefreshes) {
  ASSERT_TRUE(mo::set_modifier_overlay_enabled(true).ok());
  quillon::halfqwerty::inverter_active() = true;  // changed without a refresh
  EXPECT_FALSE(shown());
  { quillon::platform::macos::SyntheticInputScope typing; }
  quillon::platform::macos::synthetic_input_state().ended = true;
  hook_sidecar_dispatch(event(quillon::platform::macos::MouseMove{5, 5}));
  EXPECT_TRUE(shown());
  EXPECT_FALSE(quillon::platform::macos::synthetic_input_state().ended.load());
  quillon::halfqwerty::inverter_active() = false;
}

TEST_F(Overlay, TheEmpoweredAltHoldHasItsChip) {
  set_profiles({profile("p", {{"G", "X"}})});
  change_settings([](quillon::settings::Settings& s) {
    s.empoweredAltEnabled = true;
    s.empoweredAltActiveProfileId = "p";
  });
  ASSERT_TRUE(mo::set_modifier_overlay_enabled(true).ok());
  press(Key::Alt);
  EXPECT_TRUE(shown());
  EXPECT_EQ(chip_calls().back(),
            nlohmann::json::parse(R"([{"kind":"modifier","label":"Alt"},{"kind":"empalt","label":"EmpAlt"}])"));
  release(Key::Alt);
  EXPECT_FALSE(shown());
}

}  // namespace
}  // namespace optkey_testing

namespace optkey_testing {
namespace {

TEST_F(Overlay, TheThrottleKeyHasItsChipBesideTheModifiers) {
  change_settings([](quillon::settings::Settings& s) { s.mouseThrottleEnabled = true; });
  ASSERT_TRUE(mo::set_modifier_overlay_enabled(true).ok());
  press(Key::ShiftLeft);
  press(Key::F8);
  EXPECT_EQ(chip_calls().back(),
            nlohmann::json::parse(R"([{"kind":"modifier","label":"Shift"},{"kind":"throttle","label":"Throttle"}])"));
  release(Key::F8);
  EXPECT_EQ(chip_calls().back(), nlohmann::json::parse(R"([{"kind":"modifier","label":"Shift"}])"));
  release(Key::ShiftLeft);
  EXPECT_FALSE(shown());
}

}  // namespace
}  // namespace optkey_testing
