// The brutaloid: the layer decision as a table, the reconcile (only the
// newest acts, adoption, unreadable settings), the order in which modes are
// left, and the chord through the router.
#include "option_fixture.h"

#include "keyboard/modal_layer.h"

namespace optkey_testing {
namespace {

using quillon::brutaloid::LayerDecision;
using kb::ModalLayer;

struct DecideCase {
  std::string name;
  std::string left_layer, right_layer, both_layer;
  bool power_user, madness, highlight;  // the modes' switches
  bool left, right, left_invert, right_invert;
  ModalLayer current;
  LayerDecision want;
};

TEST(BrutaloidDecide, Table) {
  const std::vector<DecideCase> cases = {
      {"nothing_held", "power_user", "madness", "highlight", true, true, true, false, false, false, false,
       ModalLayer::Madness, {false, ModalLayer::None}},
      {"left_selects_left_layer", "power_user", "madness", "highlight", true, true, true, true, false, false, false,
       ModalLayer::None, {true, ModalLayer::PowerUser}},
      {"right_selects_right_layer", "power_user", "madness", "highlight", true, true, true, false, true, false,
       false, ModalLayer::None, {true, ModalLayer::Madness}},
      {"left_falls_back_to_right_layer", "power_user", "madness", "highlight", false, true, false, true, false,
       false, false, ModalLayer::None, {true, ModalLayer::Madness}},
      {"left_with_neither_switch_on", "power_user", "madness", "highlight", false, false, true, true, false, false,
       false, ModalLayer::None, {false, ModalLayer::None}},
      {"left_inverted_takes_right_layer", "power_user", "madness", "highlight", true, true, true, true, false, true,
       false, ModalLayer::None, {true, ModalLayer::Madness}},
      {"right_inverted_takes_left_layer", "power_user", "madness", "highlight", true, true, true, false, true,
       false, true, ModalLayer::None, {true, ModalLayer::PowerUser}},
      {"left_invert_ignored_for_right", "power_user", "madness", "highlight", true, true, true, false, true, true,
       false, ModalLayer::None, {true, ModalLayer::Madness}},
      {"both_select_both_layer", "power_user", "madness", "highlight", true, true, true, true, true, false, false,
       ModalLayer::None, {true, ModalLayer::Highlight}},
      {"both_none_keeps_recorded", "power_user", "madness", "none", true, true, true, true, true, false, false,
       ModalLayer::Madness, {true, ModalLayer::Madness}},
      {"both_none_with_nothing_recorded", "power_user", "madness", "none", true, true, true, true, true, false,
       false, ModalLayer::None, {false, ModalLayer::None}},
      {"both_layer_switched_off_keeps_recorded", "power_user", "madness", "highlight", true, true, false, true, true,
       false, false, ModalLayer::PowerUser, {true, ModalLayer::PowerUser}},
      {"misspelt_name_is_power_user", "power-user", "madness", "highlight", true, false, false, true, false, false,
       false, ModalLayer::None, {true, ModalLayer::PowerUser}},
  };
  for (const auto& c : cases) {
    quillon::settings::Settings s;
    s.brutaloidLeftLayer = c.left_layer;
    s.brutaloidRightLayer = c.right_layer;
    s.brutaloidBothLayer = c.both_layer;
    s.powerUserNavEnabled = c.power_user;
    s.madnessModeEnabled = c.madness;
    s.highlightModeEnabled = c.highlight;
    EXPECT_EQ(quillon::brutaloid::brutaloid_layer_decide(s, c.left, c.right, c.left_invert, c.right_invert,
                                         c.current != ModalLayer::None, c.current),
              c.want)
        << c.name;
  }
}

class Brutaloid : public OptionTest {
 protected:
  void full(bool power_user, bool madness, bool highlight = false) {
    change_settings([&](quillon::settings::Settings& s) {
      s.brutaloidEnabled = true;
      s.brutaloidVariant = "full";
      s.powerUserNavEnabled = power_user;
      s.madnessModeEnabled = madness;
      s.highlightModeEnabled = highlight;
    });
  }
  static uint8_t recorded() { return kb::modal_layer_state().current.load(); }
};

TEST_F(Brutaloid, HoldingTheLeftKeyEntersItsModeAndReleasingLeavesIt) {
  full(true, false);
  EXPECT_TRUE(press(Key::Alt));
  EXPECT_EQ(calls(), std::vector<std::string>{"power_user enter"});
  EXPECT_EQ(recorded(), 0);
  EXPECT_TRUE(release(Key::Alt));
  // Leaving the layer tears power-user navigation down with what it has open.
  EXPECT_EQ(calls(), std::vector<std::string>{"power_user close"});
  EXPECT_EQ(recorded(), 255);
  EXPECT_EQ(log_.count("brutaloid", "reconcile power_user -> none bits L=false R=false gen=" +
                                        std::to_string(kb::modal_layer_state().generation.load())),
            1);
}

TEST_F(Brutaloid, KeysInTheEntryGapAreHeldBackAndTheOptionKeyPassesWhenNothingIsEnabled) {
  full(false, false);
  EXPECT_FALSE(press(Key::Alt));  // no mode selectable: the key goes on
  release(Key::Alt);
  EXPECT_TRUE(calls().empty());
  full(false, true);
  // The chord is recorded, the mode not entered yet: a letter is swallowed.
  kb::modal_layer_state().latch_left = true;
  EXPECT_TRUE(press(Key::KeyA));
  release(Key::KeyA);
  // Once the mode is up, keys reach it.
  set_modes([](FakeModes& m) { m.madness = true; });
  EXPECT_FALSE(press(Key::KeyB));
  release(Key::KeyB);
}

TEST_F(Brutaloid, OnlyTheNewestReconcileActs) {
  full(false, true);
  kb::modal_layer_state().latch_left = true;
  // A post whose job has not run yet, then a newer one.
  const uint64_t stale = kb::modal_layer_state().generation.fetch_add(1) + 1;
  quillon::brutaloid::brutaloid_reconcile_post();
  const uint64_t newest = kb::modal_layer_state().generation.load();
  EXPECT_EQ(calls(), std::vector<std::string>{"madness enter"});
  quillon::brutaloid::brutaloid_layer_reconcile(stale);  // arrives late: does nothing
  kb::modal_layer_state().latch_left = false;
  quillon::brutaloid::brutaloid_layer_reconcile(stale);
  EXPECT_TRUE(calls().empty());
  EXPECT_EQ(recorded(), 1);
  EXPECT_EQ(log_.count("brutaloid", "reconcile none -> madness bits L=true R=false gen=" + std::to_string(newest)), 1);
}

TEST_F(Brutaloid, AModeEnteredByOtherMeansIsAdoptedAndLeftAtTheRelease) {
  full(true, true);
  set_modes([](FakeModes& m) { m.madness = true; });
  EXPECT_TRUE(press(Key::Alt));
  drain();
  EXPECT_EQ(log_.count("brutaloid", "adopt layer=madness bits L=true R=false"), 1);
  EXPECT_TRUE(calls().empty());  // adopted, not entered
  EXPECT_EQ(recorded(), 1);
  EXPECT_TRUE(release(Key::Alt));
  EXPECT_EQ(calls(), std::vector<std::string>{"madness exit"});
}

TEST_F(Brutaloid, UnreadableSettingsTearTheRecordedModeDown) {
  full(false, true);
  press(Key::Alt);
  EXPECT_EQ(calls(), std::vector<std::string>{"madness enter"});
  quillon::settings::settings_snapshot_poison_for_testing();
  quillon::brutaloid::brutaloid_reconcile_post();
  EXPECT_EQ(calls(), std::vector<std::string>{"madness exit"});
  EXPECT_EQ(log_.count("brutaloid", "settings unreadable during reconcile — tearing down"), 1);
  EXPECT_EQ(recorded(), 255);
}

TEST_F(Brutaloid, BothShiftsDuringAChordResetItAndLeaveTheRecordedMode) {
  full(false, true);
  press(Key::Alt);
  EXPECT_EQ(calls(), std::vector<std::string>{"madness enter"});
  press(Key::ShiftLeft);
  advance(20);
  press(Key::ShiftRight);
  EXPECT_EQ(calls(), std::vector<std::string>{"madness exit"});
  EXPECT_EQ(log_.count("brutaloid", "external reset — clearing chord (recorded=madness) and tearing down"), 1);
  EXPECT_FALSE(kb::modal_layer_state().latch_left.load());
  EXPECT_FALSE(release(Key::Alt));  // the chord is gone: the release just passes
}

struct ExitCase {
  ModalLayer layer;
  std::vector<std::string> want;
};

TEST_F(Brutaloid, LeavingALayerLeavesTheModesInItsOrder) {
  // Power-user navigation is closed (torn down with what it launched, which
  // its own tests check); highlight leaves with its invoker.
  const std::vector<ExitCase> cases = {
      {ModalLayer::Madness, {"highlight exit", "power_user exit", "madness exit"}},
      {ModalLayer::Highlight, {"highlight exit", "madness exit", "power_user close"}},
      {ModalLayer::PowerUser, {"power_user close", "highlight exit", "madness exit"}},
  };
  for (const auto& c : cases) {
    set_modes([&](FakeModes& m) { m.highlight = m.madness = m.power_user = true; });
    quillon::brutaloid::modal_layer_exit(c.layer);
    EXPECT_EQ(calls(), c.want) << kb::modal_layer_name(static_cast<uint8_t>(c.layer));
  }
  // A mode that is not up is not left.
  set_modes([](FakeModes& m) { m.madness = true; });
  quillon::brutaloid::modal_layer_exit(ModalLayer::PowerUser);
  EXPECT_EQ(calls(), std::vector<std::string>{"madness exit"});
}

TEST_F(Brutaloid, HalfVariantHoldsTheModeWhileItsKeyIsDown) {
  change_settings([](quillon::settings::Settings& s) {
    s.brutaloidEnabled = true;
    s.brutaloidVariant = "half";
    s.brutaloidHalfKey = "right";
    s.madnessModeEnabled = true;
  });
  EXPECT_FALSE(press(Key::Alt));  // the other side goes on
  release(Key::Alt);
  EXPECT_TRUE(press(Key::AltGr));
  EXPECT_EQ(calls(), std::vector<std::string>{"madness enter"});
  EXPECT_EQ(log_.count("brutaloid", "half enter layer=madness key=AltGr"), 1);
  EXPECT_TRUE(press(Key::ControlLeft));  // Control with AltGr is swallowed
  release(Key::ControlLeft);
  EXPECT_TRUE(release(Key::AltGr));
  EXPECT_EQ(calls(), std::vector<std::string>{"madness exit"});
}

}  // namespace
}  // namespace optkey_testing
