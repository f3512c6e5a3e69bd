// The mode registry: who takes text and characters in the registry's order,
// which modes a close reaches, who hears that a hand-off ended by Escape,
// the check of the required modes, and the serial channel's order.
#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "keyboard/hook_worker_pool.h"
#include "keyboard/modal_mode.h"
#include "support/fake_mode.h"

namespace quillon::keyboard {
namespace {

using quillon::testing::FakeMode;
using quillon::testing::ModeCalls;
using Kind = ModalMode::Kind;
using platform::macos::Key;

struct Flags {
  bool active = false, text = false, handed_off = false, takes_chars = false;
};

class ModalModes : public ::testing::Test {
 protected:
  void TearDown() override { modal_modes_set({}); }

  // A fake whose answers read `flags[name]` and whose typed keys are noted
  // as "<name> typed <ch>" when it takes characters.
  std::shared_ptr<FakeMode> mode(const std::string& name, Kind kind) {
    auto m = std::make_shared<FakeMode>(name, kind, calls_);
    auto* f = &flags_[name];
    m->is_active = [f] { return f->active; };
    m->is_taking_text = [f] { return f->text; };
    m->is_handed_off = [f] { return f->handed_off; };
    m->on_type = [this, f, name](Key, const std::optional<std::string>& ch, bool) {
      if (!f->takes_chars) return false;
      calls_->note(name + " typed " + ch.value_or(""));
      return true;
    };
    return m;
  }
  void standard() {
    modal_modes_set({mode("highlight", Kind::Layer), mode("madness", Kind::Layer), mode("element_hints", Kind::Overlay),
                     mode("power_user", Kind::Layer), mode("scroll_keys", Kind::Other)});
  }

  std::map<std::string, Flags> flags_;
  std::shared_ptr<ModeCalls> calls_ = std::make_shared<ModeCalls>();
};

TEST_F(ModalModes, TextAndCharactersGoToTheFirstActiveModeThatTakesThem) {
  standard();
  EXPECT_EQ(modal_text_taker(), nullptr);
  EXPECT_FALSE(modal_type_char(Key::KeyA, "a", false));
  EXPECT_FALSE(modal_modes_any_active());

  flags_["madness"] = {true, true, false, true};
  flags_["highlight"] = {false, true, false, true};  // takes text but is not up
  ASSERT_NE(modal_text_taker(), nullptr);
  EXPECT_EQ(modal_text_taker()->name(), "madness");
  flags_["highlight"].active = true;
  EXPECT_EQ(modal_text_taker()->name(), "highlight");  // first in the order

  // Characters: an active mode that declines passes them on.
  for (auto& [name, f] : flags_) f = {};
  flags_["element_hints"] = {true, false, false, false};
  flags_["power_user"] = {true, false, false, true};
  EXPECT_TRUE(modal_type_char(Key::KeyA, "a", false));
  EXPECT_EQ(calls_->take(), std::vector<std::string>{"power_user typed a"});
  flags_["element_hints"].takes_chars = true;
  EXPECT_TRUE(modal_type_char(Key::KeyB, "b", false));
  EXPECT_EQ(calls_->take(), std::vector<std::string>{"element_hints typed b"});
  EXPECT_TRUE(modal_modes_any_active(Kind::Overlay));
  EXPECT_FALSE(modal_modes_any_active(Kind::Other));
  EXPECT_TRUE(modal_mode_active("power_user"));
  EXPECT_FALSE(modal_mode_active("mouse_keys"));  // not part of this registry
  EXPECT_EQ(modal_mode("mouse_keys"), nullptr);
}

TEST_F(ModalModes, CloseReachesEveryModeOfTheKindsAndEscapeOnlyTheModesThatHandedOff) {
  standard();
  modal_modes_close({Kind::Overlay, Kind::Other});  // active or not
  EXPECT_EQ(calls_->take(), (std::vector<std::string>{"element_hints close", "scroll_keys close"}));

  auto escaped = std::make_shared<std::vector<std::string>>();
  struct Launcher : FakeMode {
    using FakeMode::FakeMode;
    std::shared_ptr<std::vector<std::string>> heard;
    void handoff_escaped() override { heard->push_back(std::string(name())); }
  };
  auto launcher = std::make_shared<Launcher>("power_user", Kind::Layer);
  launcher->heard = escaped;
  auto& f = flags_["power_user"];
  launcher->is_active = [&f] { return f.active; };
  launcher->is_handed_off = [&f] { return f.handed_off; };
  modal_modes_set({mode("element_hints", Kind::Overlay), launcher});
  f = {true, false, false, false};
  EXPECT_FALSE(modal_handoff_active());
  modal_handoff_escaped();
  f.handed_off = true;
  EXPECT_TRUE(modal_handoff_active());
  modal_handoff_escaped();
  f.active = false;  // a mode that is not up hears nothing
  modal_handoff_escaped();
  EXPECT_EQ(*escaped, std::vector<std::string>{"power_user"});
}

TEST_F(ModalModes, RequiredModesMustBePresentInTheirOrder) {
  const std::vector<std::string_view> required = {"madness", "element_hints", "power_user"};
  modal_modes_set({mode("highlight", Kind::Layer), mode("madness", Kind::Layer), mode("element_hints", Kind::Overlay),
                   mode("power_user", Kind::Layer)});
  EXPECT_TRUE(modal_modes_missing(required).empty());
  modal_modes_set({mode("madness", Kind::Layer), mode("power_user", Kind::Layer)});
  EXPECT_EQ(modal_modes_missing(required), std::vector<std::string>{"element_hints"});
  modal_modes_set({mode("power_user", Kind::Layer), mode("madness", Kind::Layer), mode("element_hints", Kind::Overlay)});
  EXPECT_EQ(modal_modes_missing(required), std::vector<std::string>{"power_user"});
}

TEST_F(ModalModes, TheSerialChannelRunsJobsInTheOrderTheyWerePosted) {
  ASSERT_TRUE(hook_worker_pool_start().ok());
  std::mutex mu;
  std::vector<int> ran;
  for (int i = 0; i < 200; ++i)
    modal_serial_post([&, i] {
      std::lock_guard g(mu);
      ran.push_back(i);
    });
  hook_worker_pool_wait_idle();
  ASSERT_EQ(ran.size(), 200u);
  for (int i = 0; i < 200; ++i) EXPECT_EQ(ran[i], i);
}

}  // namespace
}  // namespace quillon::keyboard
