// Quick launch: ranking installed applications, the apps file beside other
// devices' entries, the legacy login migration, universal and bound entries,
// the pin cache, and each way of opening against the host's recorded calls.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/current_user.h"
#include "app/logger.h"
#include "auth/auth_session.h"
#include "core/clock.h"
#include "core/input_text.h"
#include "core/rfc3339.h"
#include "platform/host/app_folders.h"
#include "platform/host/apps.h"
#include "platform/host/open_tool.h"
#include "quicklaunch/quicklaunch_commands.h"
#include "quicklaunch/quicklaunch_open.h"
#include "quicklaunch/quicklaunch_store.h"
#include "settings/store/settings_store.h"
#include "support/data_root.h"
#include "support/temp_dir.h"
#include "sync/tombstones.h"

namespace quillon::quicklaunch {
namespace {

namespace fs = std::filesystem;
namespace host = platform::host;
using nlohmann::json;
using namespace std::chrono_literals;

class QuickLaunch : public ::testing::Test {
 protected:
  void SetUp() override {
    data_root_.emplace(root_.path());
    fs::create_directories(dir());
    fs::create_directories(apps_dir());
    clock_ = std::make_shared<core::ManualClock>(core::WallTime{} + std::chrono::seconds(1'765'000'000));
    core::set_clock(clock_);
    app::session_log_reset_for_testing();
    app::session_log_init();
    settings::settings_store_reset_for_testing();
    app::set_current_user_provider(auth::current_user_id);
    auth::auth_session_set({"user-1", "a@example.com", "token", "fp", core::format_rfc3339(clock_->utc_now())});
    host::apps_reset();
    host::reset_open_tool();
    host::set_app_folders({apps_dir().string()});
    quicklaunch_index_forget();
    quicklaunch_store_reset();
    quicklaunch_pins_reset();
    QuickLaunchParts p;
    p.app_available = [] { return true; };
    p.indicator_show = [] { return core::Status{}; };
    p.indicator_hide = [] {};
    p.emit_status = [this](const json& ev) {
      std::lock_guard g(mu_);
      states_.push_back(ev["state"].get<std::string>() + (ev["message"] == "" ? "" : ":" + ev["message"].get<std::string>()));
    };
    p.notes_play = [](std::string_view) {};
    p.feedback_pop = [](const std::string&) {};
    p.autologin_play = [this](const std::vector<autologin::AutoLoginStep>& steps) {
      played_ += steps.size();
      return std::string();
    };
    quicklaunch_connect(std::move(p));
  }
  void TearDown() override {
    for (int i = 0; i < 100 && !quicklaunch_indicator_threads().idle(); ++i) {
      clock_->advance(1s);
      std::this_thread::sleep_for(1ms);
    }
    quicklaunch_indicator_threads().wait_idle();
    quicklaunch_connect({});
    quicklaunch_store_reset();
    quicklaunch_pins_reset();
    host::reset_app_folders();
    host::reset_open_tool();
    host::apps_reset();
    auth::auth_session_clear();
    app::set_current_user_provider(nullptr);
    settings::settings_store_reset_for_testing();
    app::session_log_reset_for_testing();
    core::set_clock(nullptr);
    data_root_.reset();
  }
  fs::path dir() const { return root_.path() / "quillex"; }
  fs::path apps_dir() const { return root_.path() / "Applications"; }
  fs::path file() const { return dir() / kQuickLaunchFile; }
  std::string bundle(const std::string& name) {
    auto p = apps_dir() / (name + ".app");
    fs::create_directories(p);
    return p.string();
  }
  std::vector<std::string> states() {
    std::lock_guard g(mu_);
    return states_;
  }
  // Opening a bundle waits for its window on the clock: moves time on while
  // the launch sleeps, until it has finished.
  core::Result<QuickLaunchOutcome> open(const QuickLaunchApp& app) {
    std::optional<core::Result<QuickLaunchOutcome>> out;
    std::atomic<bool> done{false};
    std::thread t([&] {
      out = quicklaunch_resolve_and_open(app);
      done = true;
    });
    while (!done) {
      if (clock_->waiters() > 0) clock_->advance(100ms);
      std::this_thread::sleep_for(1ms);
    }
    t.join();
    return *out;
  }
  static QuickLaunchApp bound(const std::string& path, const std::string& args = "") {
    QuickLaunchApp a;
    a.id = "b1";
    a.name = "Bound";
    a.exePath = path;
    a.args = args;
    return a;
  }
  static QuickLaunchApp universal(const std::string& query) {
    QuickLaunchApp a;
    a.id = "u1";
    a.name = "Universal";
    a.matchQuery = query;
    return a;
  }

  quillon::testing::TempDir root_;

  std::optional<quillon::testing::TestDataRoot> data_root_;
  std::shared_ptr<core::ManualClock> clock_;
  std::mutex mu_;
  std::vector<std::string> states_;
  size_t played_ = 0;
};

std::vector<std::string> names(const std::vector<Candidate>& cs) {
  std::vector<std::string> out;
  for (const auto& c : cs) out.push_back(c.displayName);
  return out;
}

TEST(QuickLaunchMatch, RanksNamesAgainstQueries) {
  std::vector<Candidate> index;
  for (const char* n : {"Visual Studio Code", "Alpha Notes Beta", "Alpha Notes", "Café Owl", "Studio"})
    index.push_back(Candidate{n, std::string("/A/") + n + ".app", "start_menu", "", ""});
  struct Case {
    const char* query;
    std::vector<std::string> expected;
  } cases[] = {
      {"visual studio", {"Visual Studio Code"}},         // rank 1: a word-boundary prefix
      {"code", {"Visual Studio Code"}},                  // rank 2: a whole word
      {"vis", {"Visual Studio Code"}},                   // rank 3: a word prefix
      {"sual", {"Visual Studio Code"}},                  // rank 4: inside a word
      {"studio", {"Studio", "Visual Studio Code"}},      // rank 0 before rank 2
      {"notes", {"Alpha Notes", "Alpha Notes Beta"}},    // equal rank: the shorter name first
      {"CAFÉ", {"Café Owl"}},                            // folded
      {"cafe owl", {"Café Owl"}},                        // accents folded away
      {"   ", {}},                                       // nothing folded: no match
      {"zebra", {}},
  };
  for (const auto& k : cases) EXPECT_EQ(names(quicklaunch_match_installed(index, k.query)), k.expected) << k.query;
}

TEST_F(QuickLaunch, OtherDevicesEntriesComeFirstAndUnboundOnesAreAdopted) {
  quillon::testing::write_file(file(), json{{"apps", json::array({
      {{"id", "o"}, {"name", "O"}, {"deviceId", "other"}, {"exePath", "/x"}, {"createdAt", "t"}, {"updatedAt", "t"}},
      {{"id", "u"}, {"name", "U"}, {"deviceId", ""}, {"exePath", "/y"}, {"createdAt", "t"}, {"updatedAt", "t"},
       {"future", {1, 2}}},
      {{"id", "q"}, {"name", "Q"}, {"exePath", ""}, {"matchQuery", ""}, {"createdAt", "t"}, {"updatedAt", "t"}},
  })}}.dump());
  auto all = quicklaunch_store_get_all();
  ASSERT_EQ(all.size(), 2u);
  auto written = json::parse(quillon::testing::read_file(file()));
  EXPECT_EQ(written["apps"][1]["deviceId"], "fp");   // adopted and written back at once
  EXPECT_EQ(written["apps"][2]["deviceId"], "");     // an empty query still counts as present
  EXPECT_EQ(written["apps"][1]["future"], json({1, 2}));  // unknown keys travel

  auto made = quicklaunch_create_app("New", "/z", std::nullopt, std::nullopt, std::nullopt, std::nullopt);
  ASSERT_TRUE(made) << made.error();
  written = json::parse(quillon::testing::read_file(file()));
  std::vector<std::string> ids;
  for (const auto& a : written["apps"]) ids.push_back(a["id"]);
  EXPECT_EQ(ids, (std::vector<std::string>{"o", "u", "q", (*made)["id"].get<std::string>()}));
  EXPECT_EQ(written["ownerId"], "user-1");
}

TEST_F(QuickLaunch, LegacyLoginFieldsBecomeSteps) {
  quillon::testing::write_file(file(), json::array({
      {{"id", "a"}, {"name", "A"}, {"exePath", "/a"}, {"autologinUsername", "me"}, {"createdAt", "t"}, {"updatedAt", "t"}},
      {{"id", "b"}, {"name", "B"}, {"exePath", "/b"}, {"autologinPassword", "pw"}, {"createdAt", "t"}, {"updatedAt", "t"}},
      {{"id", "c"}, {"name", "C"}, {"exePath", "/c"}, {"autologinPassword", "keep"},
       {"autologinSteps", {{{"type", "wait"}, {"ms", 5}}}}, {"createdAt", "t"}, {"updatedAt", "t"}},
  }).dump());
  auto all = quicklaunch_store_get_all();
  ASSERT_EQ(all.size(), 3u);
  using autologin::PressKey;
  using autologin::TypeText;
  EXPECT_EQ(all[0].autologinSteps, (std::vector<autologin::AutoLoginStep>{TypeText{"me", false, "Username"}, PressKey{"Tab"}}));
  EXPECT_EQ(all[1].autologinSteps, (std::vector<autologin::AutoLoginStep>{TypeText{"pw", true, "Password"}, PressKey{"Enter"}}));
  EXPECT_EQ(all[0].autologinUsername, "");
  EXPECT_EQ(all[2].autologinPassword, "keep");  // had steps: untouched
  EXPECT_EQ(all[2].autologinSteps.size(), 1u);
}

TEST_F(QuickLaunch, AStepOfANewerVersionIsKeptThroughListsAndSaves) {
  const json step = json::parse(R"({"type":"future_step","k":[1]})");
  quillon::testing::write_file(
      file(), json{{"apps", json::array({{{"id", "a"}, {"name", "A"}, {"exePath", "/a"}, {"autologinSteps", {step}},
                                          {"createdAt", "t"}, {"updatedAt", "t"}}})}}
                  .dump());
  auto listed = quicklaunch_get_all_apps();
  ASSERT_TRUE(listed) << listed.error();
  EXPECT_EQ((*listed)[0]["autologinSteps"], json::array({step}));
  auto made = quicklaunch_create_app("B", "/b", std::nullopt, std::nullopt, std::nullopt, std::nullopt);
  ASSERT_TRUE(made) << made.error();
  auto written = json::parse(quillon::testing::read_file(file()));
  ASSERT_EQ(written["apps"].size(), 2u);
  EXPECT_EQ(written["apps"][0]["autologinSteps"], json::array({step}));
}

TEST_F(QuickLaunch, TextsThatNameAnAppHaveOneCap) {
  const std::string full(core::kMaxNameChars, 'x'), over = full + "x";
  const std::string refusal = "is too long: 4097 characters, at most 4096";
  auto made = quicklaunch_create_app(full, "/a", full, std::nullopt, std::nullopt, std::nullopt);
  ASSERT_TRUE(made) << made.error();
  const std::string id = (*made)["id"];
  const struct {
    std::optional<std::string> name, args, query;
    const char* what;
  } cases[] = {{over, std::nullopt, std::nullopt, "name"},
               {std::nullopt, over, std::nullopt, "args"},
               {std::nullopt, std::nullopt, over, "matchQuery"}};
  for (const auto& c : cases) {
    auto created = quicklaunch_create_app(c.name.value_or("N"), "/n", c.args, std::nullopt, std::nullopt, c.query);
    ASSERT_FALSE(created) << c.what;
    EXPECT_EQ(created.error(), std::string(c.what) + " " + refusal);
    auto updated = quicklaunch_update_app(id, c.name, std::nullopt, c.args, std::nullopt, std::nullopt, std::nullopt,
                                          c.query);
    ASSERT_FALSE(updated) << c.what;
    EXPECT_EQ(updated.error(), std::string(c.what) + " " + refusal);
  }
  auto all = quicklaunch_store_get_all();
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].name, full);
  EXPECT_FALSE(all[0].matchQuery);
}

TEST_F(QuickLaunch, UniversalAndBoundTransitions) {
  auto blank = quicklaunch_create_app("A", "/a", std::nullopt, std::nullopt, std::nullopt, "   ");
  EXPECT_EQ((*blank)["deviceId"], "fp");
  EXPECT_EQ((*blank)["exePath"], "/a");
  EXPECT_FALSE(blank->contains("matchQuery"));
  auto uni = quicklaunch_create_app("U", "/dropped", std::nullopt, std::nullopt, std::nullopt, " notes ");
  const std::string id = (*uni)["id"];
  EXPECT_EQ((*uni)["deviceId"], "");
  EXPECT_EQ((*uni)["exePath"], "");
  EXPECT_EQ((*uni)["matchQuery"], "notes");

  quicklaunch_pin_set(id, Pin{"notes", "/p", "P", "", "t"});
  auto same = quicklaunch_update_app(id, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                     std::nullopt, "notes");
  ASSERT_TRUE(same);
  EXPECT_EQ(quicklaunch_pins_load().count(id), 1u);  // the same query keeps its pin
  auto bound = quicklaunch_update_app(id, std::nullopt, "/bin/tool", std::nullopt, std::nullopt, std::nullopt,
                                      std::nullopt, "");
  ASSERT_TRUE(bound);
  EXPECT_EQ((*bound)["deviceId"], "fp");
  EXPECT_EQ((*bound)["exePath"], "/bin/tool");
  EXPECT_FALSE(bound->contains("matchQuery"));
  EXPECT_EQ(quicklaunch_pins_load().count(id), 0u);

  EXPECT_EQ(quicklaunch_delete_app("nope").error(), "App not found: nope");
  ASSERT_TRUE(quicklaunch_delete_app(id));
  auto tombs = sync::load_tombstones();
  ASSERT_EQ(tombs.size(), 1u);
  EXPECT_EQ(tombs[0].fileType, "QuickLaunchApps");
}

TEST_F(QuickLaunch, AUniversalAppOpensItsBestMatchThenFocusesIt) {
  bundle("Alpha Notes Beta");
  const std::string alpha = bundle("Alpha Notes");
  auto first = open(universal(" notes "));
  ASSERT_TRUE(first) << first.error();
  EXPECT_TRUE(first->fresh);
  EXPECT_EQ(first->path, alpha);
  auto rec = host::opened_records();
  ASSERT_EQ(rec.size(), 1u);
  EXPECT_EQ(rec[0].argv, (std::vector<std::string>{"-a", alpha}));
  EXPECT_EQ(quicklaunch_pins_load().at("u1").exePath, alpha);

  auto again = open(universal("notes"));
  ASSERT_TRUE(again) << again.error();
  EXPECT_FALSE(again->fresh);
  EXPECT_TRUE(again->focusedPid);
  EXPECT_EQ(host::opened_records().size(), 1u);  // nothing opened a second time
  EXPECT_EQ(states(), (std::vector<std::string>{"running", "done", "running", "focused"}));
}

TEST_F(QuickLaunch, PinsAreUsedOnlyWhileTheyStillFit) {
  const std::string real = bundle("Editor");
  const std::string gone = (apps_dir() / "Gone.app").string();
  struct Case {
    Pin pin;
    std::string expected;
  } cases[] = {
      {Pin{"EDITÖR", real, "Editor", "", "t"}, real},        // folded query equal: used
      {Pin{"editor", gone, "Gone", "", "t"}, real},          // path no longer exists: searched
      {Pin{"other", gone, "Gone", "", "t"}, real},           // another query: searched
  };
  for (const auto& k : cases) {
    quicklaunch_pin_set("u1", k.pin);
    host::apps_reset();
    auto out = open(universal("editör"));
    ASSERT_TRUE(out) << out.error();
    EXPECT_EQ(out->path, k.expected);
    EXPECT_EQ(quicklaunch_pins_load().at("u1").exePath, real);
  }
  auto none = open(universal("zebra"));
  EXPECT_EQ(none.error(), "no installed app matched 'zebra' on this device");
}

TEST_F(QuickLaunch, EachWayOfOpeningABoundApp) {
  const std::string doc = (root_.path() / "notes.txt").string();
  quillon::testing::write_file(doc, "x");
  const std::string prog = (root_.path() / "tool").string();
  quillon::testing::write_file(prog, "#!/bin/sh\n");
  fs::permissions(prog, fs::perms::owner_all);
  const std::string app = bundle("Writer");
  struct Case {
    QuickLaunchApp app;
    std::string error;
    std::vector<std::string> tool_argv;
  } cases[] = {
      {bound(app, "--new  file"), "", {"open", "-a", app, "--args", "--new", "file"}},
      {bound("https://example.com/x", "ignored"), "", {"open", "https://example.com/x"}},
      {bound("\"" + doc + "\""), "", {"open", doc}},
      {bound(prog, "-v a"), "", {prog, "-v", "a"}},
      {bound("   "), "Empty exe path", {}},
      {bound("/no/such/program"), "Failed to launch '/no/such/program': No such file or directory (os error 2)", {}},
      // The system's open tool ends with status 1 for an application that
      // is not there.
      {bound((root_.path() / "Gone.app").string()), "open -a exited with exit status: 1", {}},
  };
  for (const auto& k : cases) {
    host::reset_open_tool();
    host::apps_reset();
    auto out = open(k.app);
    if (!k.error.empty()) {
      EXPECT_EQ(out.error(), k.error);
      continue;
    }
    ASSERT_TRUE(out) << out.error();
    auto rec = host::opened_records();
    ASSERT_EQ(rec.size(), 1u) << k.app.exePath;
    std::vector<std::string> got{rec[0].tool};
    got.insert(got.end(), rec[0].argv.begin(), rec[0].argv.end());
    EXPECT_EQ(got, k.tool_argv);
  }
}

TEST_F(QuickLaunch, TheLoginPlaysAfterAFreshLaunchOnly) {
  auto a = bound(bundle("Mail"));
  a.autologinEnabled = true;
  a.autologinSteps = {autologin::PressKey{"Tab"}};
  ASSERT_TRUE(open(a));
  EXPECT_EQ(played_, 1u);
  ASSERT_TRUE(open(a));  // running now: focused, no login
  EXPECT_EQ(played_, 1u);
  EXPECT_EQ(states(), (std::vector<std::string>{"running", "login", "done", "running", "focused"}));
}

// The account's sign-out stops a launch still waiting for its window: it
// ends at once without typing the login, and the stop returns once it has.
TEST_F(QuickLaunch, AStopEndsALaunchWaitingForItsWindowWithoutItsLogin) {
  EXPECT_TRUE(quicklaunch_stop("nothing runs"));
  auto a = bound(bundle("Mail"));
  a.autologinEnabled = true;
  a.autologinSteps = {autologin::PressKey{"Tab"}};
  std::thread launch([&] { (void)quicklaunch_resolve_and_open(a); });
  ASSERT_TRUE(clock_->await_waiters(1)) << "the launch waits on the clock";
  const auto before = clock_->now();
  EXPECT_TRUE(quicklaunch_stop("test sign-out"));
  launch.join();
  EXPECT_EQ(played_, 0u);
  EXPECT_EQ(clock_->now(), before) << "no time had to pass";
  EXPECT_NE(quillon::testing::read_file(*app::session_log_path()).find("login of 'Bound' not typed"),
            std::string::npos);
}

TEST_F(QuickLaunch, TheMainWindowsButtonAnswersItsTexts) {
  EXPECT_EQ(quick_launch_app().error(), "No quick launch app configured. Go to Settings to configure it.");
  for (auto [value, text] : {std::pair{"", "Quick launch app path is empty. Go to Settings to configure it."},
                             std::pair{"  ", "Quick launch is only supported on Windows"}}) {
    auto s = settings::settings_current();
    s->quickLaunchAppPath = value;
    ASSERT_TRUE(settings::settings_commit(std::move(*s)));
    EXPECT_EQ(quick_launch_app().error(), text);
  }
}

}  // namespace
}  // namespace quillon::quicklaunch
