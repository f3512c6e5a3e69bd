// Focus profiles, their file beside other devices' profiles, enforcement with
// the block screen, the unlock, the hardcore quit and the toggle shortcut.
#include <optional>
#include <thread>

#include "account/account_context.h"
#include "fixture.h"
#include "focus/account_service.h"
#include "focus/focus_commands.h"
#include "focus/focus_steps.h"
#include "keyboard/hook_worker_pool.h"
#include "platform/macos/inject/synthetic_input.h"
#include "platform/macos/workspace/desktop_parts.h"

namespace quillon::focus {
namespace {

using nlohmann::json;
using testing::FocusTest;

using Profiles = FocusTest;
using Enforcement = FocusTest;

std::vector<std::string> ids(const std::vector<FocusProfile>& ps) {
  std::vector<std::string> out;
  for (const auto& p : ps) out.push_back(p.id);
  return out;
}

std::vector<std::string> file_ids(const json& j) {
  std::vector<std::string> out;
  for (const auto& p : j["profiles"]) out.push_back(p["id"]);
  return out;
}

std::string make(const std::string& name, std::vector<std::string> apps = {}, std::vector<std::string> sites = {}) {
  auto r = focus_create_profile(name, std::move(apps), std::move(sites));
  EXPECT_TRUE(r) << r.error();
  return r ? (*r)["id"].get<std::string>() : std::string();
}

TEST_F(Profiles, UnownedProfilesAreAdoptedAndOtherDevicesSurviveEverySave) {
  write(json{{"profiles", json::array({profile("a", "", nullptr), profile("o1", "other"), profile("b", "fp")})}}.dump());
  EXPECT_EQ(ids(focus_profiles_get_all()), (std::vector<std::string>{"a", "b"}));
  // The adoption was written back at once.
  auto adopted = read_json();
  EXPECT_EQ(adopted["profiles"][0]["deviceId"], "fp");
  EXPECT_EQ(adopted["profiles"][1]["deviceId"], "other");

  // Sync brings another device's profile into the file meanwhile.
  auto now = adopted;
  now["profiles"].push_back(profile("o2", "third"));
  write(now.dump(2));

  std::string made = make("c");
  EXPECT_EQ(file_ids(read_json()), (std::vector<std::string>{"o1", "o2", "a", "b", made}));
  EXPECT_EQ(read_json()["ownerId"], "user-1");
  ASSERT_TRUE(focus_delete_profile("a"));
  EXPECT_EQ(file_ids(read_json()), (std::vector<std::string>{"o1", "o2", "b", made}));
  EXPECT_EQ(tombstones_, std::vector<std::string>{"a"});
}

TEST_F(Profiles, CreateAndUpdateKeepTextsAndLowerCaseTheLists) {
  auto created = focus_create_profile("   ", {" Slack ", "ÄPP"}, {"News.Example.COM", ""});
  ASSERT_TRUE(created) << created.error();
  EXPECT_EQ((*created)["name"], "   ");
  EXPECT_EQ((*created)["blockedApps"], json::array({" slack ", "äpp"}));
  EXPECT_EQ((*created)["blockedWebsites"], json::array({"news.example.com", ""}));
  EXPECT_EQ((*created)["deviceId"], "fp");
  EXPECT_EQ((*created)["blockScreen"], false);
  std::vector<std::string> keys;
  for (auto& [k, v] : created->items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "name", "deviceId", "blockedApps", "blockedWebsites", "blockScreen",
                                            "blockScreenMessage", "createdAt", "updatedAt"}));
  std::string id = (*created)["id"];

  clock_->advance(std::chrono::seconds(5));
  auto touched = focus_update_profile(id, std::nullopt, std::nullopt, std::nullopt);
  ASSERT_TRUE(touched);
  EXPECT_EQ((*touched)["name"], "   ");
  EXPECT_NE((*touched)["updatedAt"], (*created)["updatedAt"]);
  EXPECT_EQ((*touched)["createdAt"], (*created)["createdAt"]);

  auto screen = focus_set_block_screen(id, true, "  Back to work  ");
  ASSERT_TRUE(screen);
  EXPECT_EQ((*screen)["blockScreenMessage"], "  Back to work  ");
  EXPECT_EQ(focus_profile_find(id)->blockScreenMessage, "  Back to work  ");
}

TEST_F(Profiles, UnknownIdsAnswerTheirTextsAndChangeNothing) {
  std::string id = make("kept");
  std::string before = read();
  EXPECT_EQ(focus_update_profile("nope", "x", std::nullopt, std::nullopt).error(), "Profile not found: nope");
  EXPECT_EQ(focus_set_block_screen("nope", true, "").error(), "Profile not found: nope");
  EXPECT_EQ(focus_delete_profile("nope").error(), "Profile not found: nope");
  EXPECT_TRUE(tombstones_.empty());
  EXPECT_EQ(read(), before);

  auto activated = focus_activate_profile(nullptr, "ghost");
  EXPECT_EQ(activated.error(), "Focus profile not found: ghost");
  EXPECT_EQ(current().activeFocusProfileId, "ghost");
  EXPECT_EQ(focus_get_status(), json::array({false, nullptr}));
  EXPECT_EQ(read(), before);
  (void)id;
}

TEST_F(Profiles, AnUnreadableFileIsSetAsideAndTheOtherDevicesAreNotDropped) {
  write(json{{"profiles", json::array({profile("o1", "other"), profile("b", "fp")})}}.dump());
  EXPECT_EQ(ids(focus_profiles_get_all()), std::vector<std::string>{"b"});
  // The file turns unreadable after the store read it.
  write("{\"profiles\": [");
  std::string made = make("c");
  EXPECT_EQ(file_ids(read_json()), (std::vector<std::string>{"o1", "b", made}));
  int aside = 0;
  for (auto& e : std::filesystem::directory_iterator(dir()))
    if (e.path().filename().string().starts_with("focus_profiles.json.invalid-")) {
      ++aside;
      EXPECT_EQ(quillon::testing::read_file(e.path()), "{\"profiles\": [");
    }
  EXPECT_EQ(aside, 1);
}

TEST(BlockScreenText, ChoosesTheMessageThenTheDefaultThenTheFixedText) {
  struct Case {
    std::optional<std::string> message;
    std::string profile_default;
    std::string shown;
  } cases[] = {
      {std::nullopt, "", "ACCESS RESTRICTED"},
      {std::nullopt, "   ", "ACCESS RESTRICTED"},
      {"  ", "  Stay  ", "Stay"},
      {"  keep  the spaces ", "Stay", "  keep  the spaces "},
      {std::nullopt, "\tStay\n", "Stay"},
  };
  for (const auto& c : cases) EXPECT_EQ(block_screen_text(c.message, c.profile_default), c.shown);
}

TEST(PollSteps, OneSleepOf100MsPerStepAndAtLeastOne) {
  std::pair<uint64_t, uint64_t> cases[] = {{0, 1}, {50, 1}, {100, 1}, {1050, 10}, {1000, 10}};
  for (auto [interval, steps] : cases) EXPECT_EQ(focus_poll_steps(interval), steps) << interval;
}

TEST_F(Enforcement, BlockScreenRaisesLocksAndStopHidesIt) {
  std::string id = make("deep work", {}, {"news.example"});
  ASSERT_TRUE(focus_set_block_screen(id, true, "   "));
  ASSERT_TRUE(focus_activate_profile(nullptr, id));
  EXPECT_EQ(shown_, std::vector<std::string>{"ACCESS RESTRICTED"});
  EXPECT_TRUE(focus_block_screen_locked());
  EXPECT_EQ(focus_get_status(), json::array({true, id}));
  EXPECT_EQ(current().activeFocusProfileId, id);

  auto& refresh = platform::macos::synthetic_input_state().ended;
  refresh.store(false);
  ASSERT_TRUE(focus_deactivate());
  EXPECT_FALSE(focus_block_screen_locked());
  // The modifier indicator is refreshed at the next input event.
  EXPECT_TRUE(refresh.exchange(false));
  EXPECT_EQ(hides_, 1);
  EXPECT_EQ(focus_get_status(), json::array({false, nullptr}));
  EXPECT_FALSE(current().activeFocusProfileId);
  EXPECT_EQ(events_, std::vector<std::string>{"focus-status-changed:false"});
}

// A block screen whose window cannot be had leaves input alone: the profile
// is enforced without the lock.
TEST_F(Enforcement, ABlockScreenWithoutItsWindowLocksNothing) {
  std::string id = make("deep work");
  ASSERT_TRUE(focus_set_block_screen(id, true, "stay"));
  FocusParts parts = focus_parts();
  parts.block_screen_show = [](shell::App*, const std::string&) { return false; };
  focus_connect(parts);
  ASSERT_TRUE(focus_start_enforcement(nullptr, id, std::nullopt));
  EXPECT_TRUE(focus_enforcing());
  EXPECT_FALSE(focus_block_screen_locked());
  focus_stop_enforcement();
  EXPECT_EQ(hides_, 0);
}

TEST_F(Enforcement, ASecondStartEndsTheOldThreadWithin100Ms) {
  std::string a = make("a");
  std::string b = make("b");
  ASSERT_TRUE(focus_start_enforcement(nullptr, a, std::nullopt));
  ASSERT_TRUE(clock_->await_waiters(1));
  ASSERT_TRUE(focus_start_enforcement(nullptr, b, std::nullopt));
  ASSERT_TRUE(clock_->await_waiters(2));
  clock_->advance(std::chrono::milliseconds(kPollStepMs));
  for (int i = 0; i < 500 && focus_threads_running() != 1; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_EQ(focus_threads_running(), 1u);
  EXPECT_EQ(focus_active_profile_id(), b);
}

TEST_F(Enforcement, DeletingTheActiveProfileStopsItButKeepsTheSetting) {
  std::string id = make("a");
  ASSERT_TRUE(focus_activate_profile(nullptr, id));
  ASSERT_TRUE(focus_delete_profile(id));
  EXPECT_FALSE(focus_enforcing());
  EXPECT_EQ(current().activeFocusProfileId, id);
}

TEST_F(Enforcement, UnlockChecksTheDigestOfThePasswordAsSent) {
  std::string id = make("a");
  ASSERT_TRUE(focus_set_block_screen(id, true, ""));

  // No digest: the hardcore quit has nothing to check and quits on nothing.
  ASSERT_TRUE(focus_activate_profile(nullptr, id));
  for (const char* any : {"", "anything"})
    EXPECT_EQ(focus_hardcore_quit(nullptr, any).error(), "Incorrect password") << any;
  EXPECT_TRUE(exits_.empty());
  // The block screen opens on any password, also the empty one, with a WARN line.
  ASSERT_TRUE(focus_block_screen_unlock(""));
  EXPECT_FALSE(focus_block_screen_locked());
  EXPECT_NE(log().find("block screen unlocked with no hardcore password configured"), std::string::npos);

  // sha256("secret")
  set_settings([](settings::Settings& s) {
    s.absoluteFocusHardcorePasswordHash = "2bb80d537b1da3e38bd30361aa855686bde0eacd7162fef6a25fe97bf527a25b";
  });
  ASSERT_TRUE(focus_activate_profile(nullptr, id));
  events_.clear();
  for (const char* wrong : {"secret ", "Secret", ""}) {
    EXPECT_EQ(focus_block_screen_unlock(wrong).error(), "Incorrect password") << wrong;
    EXPECT_EQ(focus_hardcore_quit(nullptr, wrong).error(), "Incorrect password") << wrong;
  }
  EXPECT_TRUE(focus_block_screen_locked());
  EXPECT_TRUE(events_.empty());
  EXPECT_TRUE(exits_.empty());
  EXPECT_EQ(current().activeFocusProfileId, id);

  ASSERT_TRUE(focus_block_screen_unlock("secret"));
  EXPECT_FALSE(focus_block_screen_locked());
  EXPECT_FALSE(current().activeFocusProfileId);
  EXPECT_EQ(events_, std::vector<std::string>{"focus-status-changed:false"});

  ASSERT_TRUE(focus_hardcore_quit(nullptr, "secret"));
  EXPECT_EQ(events_.back(), "pointer-restored");
  EXPECT_EQ(exits_, std::vector<int>{0});
}

TEST_F(Enforcement, ToggleStartsTheStoredProfileAndStopsIt) {
  std::string id = make("a");
  set_settings([&](settings::Settings& s) { s.activeFocusProfileId = id; });
  focus_shortcut_toggle(nullptr);
  EXPECT_TRUE(focus_enforcing());
  focus_shortcut_toggle(nullptr);
  EXPECT_FALSE(focus_enforcing());
  EXPECT_FALSE(current().activeFocusProfileId);
  EXPECT_EQ(events_, (std::vector<std::string>{"focus-status-changed:true", "focus-status-changed:false"}));

  // A stored id of a deleted profile: nothing starts, the event says true all the same.
  events_.clear();
  set_settings([](settings::Settings& s) { s.activeFocusProfileId = "gone"; });
  focus_shortcut_toggle(nullptr);
  EXPECT_FALSE(focus_enforcing());
  EXPECT_EQ(events_, std::vector<std::string>{"focus-status-changed:true"});
}

// Enforcement is the signed-in account's: the next account's sign-in ends
// one its settings never started (its block screen goes, its settings are
// not written), and the first account's next sign-in takes its own up again.
TEST_F(Enforcement, ASignInEndsAnotherAccountsEnforcementAndResumesItsOwn) {
  std::string id = make("a's deep work", {}, {"annmark.example"});
  ASSERT_TRUE(focus_set_block_screen(id, true, "A's message"));
  set_settings([](settings::Settings& s) { s.absoluteFocusEnabled = true; });
  ASSERT_TRUE(focus_activate_profile(nullptr, id));
  account::services_clear();
  focus_account_wire();

  // The next account's settings name no active profile.
  settings::settings_store_reset_for_testing();
  std::filesystem::remove(file("settings.json"));
  account::context_build("user-2");
  EXPECT_FALSE(focus_enforcing());
  EXPECT_FALSE(focus_block_screen_locked());
  EXPECT_EQ(hides_, 1);
  EXPECT_FALSE(focus_active_profile());
  EXPECT_FALSE(std::filesystem::exists(file("settings.json")));

  // The first account again, once the application is up.
  set_settings([&](settings::Settings& s) {
    s.absoluteFocusEnabled = true;
    s.activeFocusProfileId = id;
  });
  int app = 0;
  focus_enforcement_follow_account(reinterpret_cast<shell::App*>(&app));
  EXPECT_TRUE(focus_enforcing());
  EXPECT_EQ(focus_active_profile_id(), id);
  EXPECT_EQ(shown_.back(), "A's message");
  account::services_clear();
}

TEST(BlockScreenGate, WithholdsEveryKeyElsewhereAndOnlyTheEscapeKeysAtHome) {
  using platform::macos::Key;
  struct Case {
    Key key;
    bool home;
    bool withheld;
  } cases[] = {
      {Key::KeyA, false, true},       {Key::Return, false, true},   {Key::KeyA, true, false},
      {Key::Return, true, false},     {Key::Backspace, true, false}, {Key::Tab, true, true},
      {Key::Escape, true, true},      {Key::F4, true, true},        {Key::MetaLeft, true, true},
      {Key::MetaRight, true, true},   {Key::Alt, true, true},       {Key::AltGr, true, true},
  };
  for (const auto& c : cases) EXPECT_EQ(block_screen_withholds(c.key, c.home), c.withheld) << int(c.home);
}

// The system's own input is marked and never routed: every key and click the
// gates see is the person's, so they hold also while another thread types.
TEST_F(Enforcement, TheGateActsOnlyWhileLockedAlsoWhileAnotherThreadTypes) {
  keyboard::HookState st;
  keyboard::HookFlags flags;
  auto key = [&] {
    platform::macos::HookEvent e{std::nullopt, {}, platform::macos::KeyPress{platform::macos::Key::KeyA}};
    keyboard::KeyCtx c{platform::macos::Key::KeyA, e, st, flags};
    return focus_block_screen_key(c);
  };
  auto button = [&] {
    keyboard::ButtonCtx c{platform::macos::Button::Left, st, flags};
    return focus_block_screen_button(c);
  };
  EXPECT_EQ(key(), keyboard::Verdict::Continue);
  EXPECT_EQ(button(), keyboard::Verdict::Continue);
  std::string id = make("a");
  ASSERT_TRUE(focus_set_block_screen(id, true, ""));
  ASSERT_TRUE(focus_start_enforcement(nullptr, id, std::nullopt));
  // No desktop parts connected: another application is frontmost.
  for (const bool typing : {false, true}) {
    std::optional<platform::macos::SyntheticInputScope> other_thread;
    if (typing) other_thread.emplace();
    EXPECT_EQ(key(), keyboard::Verdict::Swallow) << typing;
    EXPECT_EQ(button(), keyboard::Verdict::Swallow) << typing;
  }
  // This application frontmost: typing reaches the block screen, a click
  // reaches nothing.
  const auto saved = platform::macos::desktop_parts();
  auto home = saved;
  home.own_app_is_active = [] { return true; };
  platform::macos::desktop_connect(home);
  EXPECT_EQ(key(), keyboard::Verdict::Pass);
  EXPECT_EQ(button(), keyboard::Verdict::Swallow);
  platform::macos::desktop_connect(saved);
  focus_stop_enforcement();
  EXPECT_EQ(key(), keyboard::Verdict::Continue);
}

TEST_F(Enforcement, TheShortcutToggles) {
  ASSERT_TRUE(keyboard::hook_worker_pool_start());
  std::string id = make("a");
  set_settings([&](settings::Settings& s) {
    s.activeFocusProfileId = id;
    s.absoluteFocusEnabled = true;
    s.absoluteFocusShortcut = "Ctrl+Alt+F";
  });
  keyboard::HookState st;
  keyboard::HookFlags flags;
  auto press = [&](platform::macos::Key key) {
    platform::macos::HookEvent e{std::nullopt, {}, platform::macos::KeyPress{key}};
    keyboard::KeyCtx c{key, e, st, flags};
    keyboard::Verdict v = absolute_focus_shortcut_step(c);
    keyboard::hook_worker_pool_wait_idle();
    return v;
  };
  st.ctrl_held = st.alt_held = true;
  EXPECT_EQ(press(platform::macos::Key::KeyG), keyboard::Verdict::Continue);
  EXPECT_FALSE(focus_enforcing());
  {
    // Another thread typing changes nothing: the press is the person's.
    platform::macos::SyntheticInputScope other_thread;
    EXPECT_EQ(press(platform::macos::Key::KeyF), keyboard::Verdict::Swallow);
  }
  EXPECT_TRUE(focus_enforcing());
}

}  // namespace
}  // namespace quillon::focus
