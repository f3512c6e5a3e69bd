// The app picker against fake ports: folding and filtering, the sort, typing
// (a single match launches, a dead-end character is not taken), Backspace
// and Return, the launch with an automatic login and its watchdog on a
// manual clock, the cancel during the window's wait, and the failures.
#include <future>
#include <mutex>

#include <gtest/gtest.h>

#include "app_picker/app_picker.h"
#include "app_picker/modal_entry.h"
#include "core/clock.h"
#include "core/thread_group.h"

namespace quillon::app_picker {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

std::vector<std::string> names(const std::vector<AppPickerEntry>& es) {
  std::vector<std::string> out;
  for (const auto& e : es) out.push_back(e.name);
  return out;
}

TEST(AppPickerMatch, FoldingAndFilterTable) {
  EXPECT_EQ(app_name_fold("\xC3\x89" "cran 2"), "ecran2");          // É folds, the space goes
  EXPECT_EQ(app_name_fold("Cr\xC3\xA8me-Br\xC3\xBBl\xC3\xA9" "e"), "cremebrulee");
  EXPECT_EQ(app_name_fold("\xE6\x97\xA5\xE6\x9C\xAC"), "");          // no Latin letter or digit
  EXPECT_EQ(app_name_fold("\xC3\x86sir \xC3\x9F"), "sir");           // Æ and ß have no plain form
  const std::vector<AppPickerEntry> entries{{"1", "\xC3\x89" "cran", {}},
                                            {"2", "Sketchpad", {}},
                                            {"3", "Sundial", {}},
                                            {"4", "Note", {}},
                                            {"5", "Notebook", {}},
                                            {"6", "\xE6\x97\xA5\xE6\x9C\xAC", {}}};
  struct Case {
    std::string filter;
    std::vector<std::string> expected;
  } cases[] = {
      {"e", {"\xC3\x89" "cran"}},
      {"\xC3\xA9", {"\xC3\x89" "cran"}},
      {"s", {"Sketchpad", "Sundial"}},
      {"su", {"Sundial"}},
      {"NO", {"Note", "Notebook"}},
      {"noteb", {"Notebook"}},
      {"x", {}},
      {"", names(entries)},  // everything, the name without Latin letters too
      {"\xE6\x97\xA5", names(entries)},  // folds to nothing: unfiltered
  };
  for (const auto& c : cases) EXPECT_EQ(names(app_picker_filter(entries, c.filter)), c.expected) << c.filter;
}

struct Fake {
  std::mutex mu;
  std::vector<AppPickerApp> apps;
  std::optional<std::string> apps_error;
  std::vector<std::string> calls;  // hooks, window actions, launches, console lines
  std::function<core::Status()> ready = [] { return core::Status(); };
  std::function<std::optional<std::string>(const std::string&)> launch = [](const std::string&) {
    return std::optional<std::string>();
  };
  int latch_clears = 0;

  void note(std::string s) {
    std::lock_guard g(mu);
    calls.push_back(std::move(s));
  }
  std::vector<std::string> take() {
    std::lock_guard g(mu);
    return std::exchange(calls, {});
  }
};

class AppPickerTest : public ::testing::Test {
 protected:
  AppPickerTest() : picker_(ports()) {}
  ~AppPickerTest() override {
    picker_.stop();
    threads_.wait_idle();
  }

  AppPickerPorts ports() {
    AppPickerPorts p;
    p.apps = [this]() -> core::Result<std::vector<AppPickerApp>> {
      if (fake_.apps_error) return core::err(*fake_.apps_error);
      return fake_.apps;
    };
    p.find = [this](const std::string& id) -> core::Result<std::optional<AppPickerApp>> {
      if (id == "broken") return core::err("disk gone");
      for (const auto& a : fake_.apps)
        if (a.id == id) return std::optional<AppPickerApp>(a);
      return std::optional<AppPickerApp>();
    };
    p.launch = [this](const std::string& id) {
      fake_.note("launch " + id);
      return fake_.launch(id);
    };
    p.icon = [](const std::string& path) -> std::optional<std::string> {
      if (path.empty()) return std::nullopt;
      return "data:image/png;base64,ICON";
    };
    p.window_ready = [this] { return fake_.ready(); };
    p.window_exists = [] { return true; };
    p.window_place = [this](int32_t w, int32_t h) { fake_.note("place " + std::to_string(w) + "x" + std::to_string(h)); };
    p.window_height = [](size_t n) { return 100.0 + static_cast<double>(n); };
    p.window_show = [this] { fake_.note("show"); };
    p.window_hide = [this] { fake_.note("hide"); };
    p.hook = [this](const std::string& f, const json& args) { fake_.note(f + " " + args.dump()); };
    p.spawn = [this](std::function<void()> fn) { return threads_.spawn(std::move(fn)); };
    p.key_latch_clear = [this] { ++fake_.latch_clears; };
    p.out = [this](const std::string& line) { fake_.note("out " + line); };
    p.err = [this](const std::string& line) { fake_.note("err " + line); };
    p.clock = &clock_;
    return p;
  }
  void apps(std::initializer_list<std::string> list) {
    int i = 0;
    for (const auto& n : list) fake_.apps.push_back({"id" + std::to_string(++i), n, "/Apps/" + n + ".app", false});
  }
  std::string id_of(const std::string& name) const {
    for (const auto& a : fake_.apps)
      if (a.name == name) return a.id;
    return "";
  }

  Fake fake_;
  core::ManualClock clock_;
  core::ThreadGroup threads_{"test-pickers"};
  AppPicker picker_;
};

TEST_F(AppPickerTest, OpensSortedByLowerCasedNameWithIcons) {
  fake_.apps = {{"z", "zeta", "/Apps/zeta.app", false}, {"a", "Alpha", "", false}, {"b", "beta", "/x", false}};
  picker_.open();
  ASSERT_TRUE(picker_.is_open());
  EXPECT_EQ(names(picker_.entries()), (std::vector<std::string>{"Alpha", "beta", "zeta"}));
  const json items = json::array({json::array({{{"id", "a"}, {"name", "Alpha"}, {"icon", nullptr}},
                                               {{"id", "b"}, {"name", "beta"}, {"icon", "data:image/png;base64,ICON"}},
                                               {{"id", "z"}, {"name", "zeta"}, {"icon", "data:image/png;base64,ICON"}}})});
  EXPECT_EQ(fake_.take(), (std::vector<std::string>{"place 640x103", "appPickerInit " + items.dump(), "show"}));
  picker_.open();  // already open: nothing again
  EXPECT_TRUE(fake_.take().empty());
}

TEST_F(AppPickerTest, TypingNarrowsIgnoresDeadEndsAndLaunchesTheSingleMatch) {
  apps({"Sketchpad", "Sundial", "Note", "Notebook"});
  picker_.open();
  fake_.take();
  picker_.type_char('S');
  EXPECT_EQ(picker_.filter(), "s");
  EXPECT_EQ(fake_.take(), (std::vector<std::string>{"appPickerFilter " + json::array({"s", {id_of("Sketchpad"), id_of("Sundial")}}).dump()}));
  picker_.type_char('x');  // nothing would match: not taken
  picker_.type_char('-');  // not a letter or digit
  EXPECT_EQ(picker_.filter(), "s");
  EXPECT_TRUE(fake_.take().empty());
  picker_.type_char('u');
  threads_.wait_idle();
  EXPECT_FALSE(picker_.is_open());
  EXPECT_EQ(picker_.filter(), "");
  EXPECT_EQ(fake_.take(), (std::vector<std::string>{"appPickerFilter " + json::array({"su", {id_of("Sundial")}}).dump(),
                                                    "appPickerClear []", "hide", "launch " + id_of("Sundial")}));
}

TEST_F(AppPickerTest, BackspaceAndReturn) {
  apps({"Note Pad", "Not\xC3\xA9", "Sketchpad"});
  picker_.open();
  fake_.take();
  picker_.backspace();  // empty filter: everything again, nothing launched
  picker_.launch_best();  // Return with an empty filter does nothing
  EXPECT_EQ(fake_.take(), (std::vector<std::string>{"appPickerFilter " + json::array({"", {id_of("Note Pad"), id_of("Not\xC3\xA9"), id_of("Sketchpad")}}).dump()}));
  for (char c : std::string("notex")) picker_.type_char(c);
  EXPECT_EQ(picker_.filter(), "note");
  picker_.backspace();
  picker_.type_char('e');
  fake_.take();
  // "Note Pad" sorts first, but "Noté" folds to the filter itself.
  picker_.launch_best();
  threads_.wait_idle();
  EXPECT_EQ(fake_.take(), (std::vector<std::string>{"appPickerClear []", "hide", "launch " + id_of("Not\xC3\xA9")}));
}

TEST_F(AppPickerTest, ALoginLaunchStaysPendingUntilItEnds) {
  apps({"Mail", "Maps"});
  fake_.apps[0].autologin = true;
  std::promise<void> release;
  auto released = release.get_future().share();
  fake_.launch = [released](const std::string&) {
    released.wait();
    return std::optional<std::string>("login failed");
  };
  picker_.open();
  picker_.launch(id_of("Mail"));
  EXPECT_FALSE(picker_.is_open());
  EXPECT_TRUE(picker_.launch_pending());
  release.set_value();
  threads_.wait_idle();  // the watchdog ends with the launch
  EXPECT_FALSE(picker_.launch_pending());
  auto calls = fake_.take();
  EXPECT_NE(std::find(calls.begin(), calls.end(), "out [AppPicker] launch_app failed: login failed"), calls.end());
}

TEST_F(AppPickerTest, TheWatchdogClearsAStuckLoginAfterSixtySeconds) {
  apps({"Mail"});
  fake_.apps[0].autologin = true;
  std::promise<void> release;
  auto released = release.get_future().share();
  fake_.launch = [released](const std::string&) {
    released.wait();
    return std::optional<std::string>();
  };
  picker_.open();
  picker_.launch(id_of("Mail"));
  const uint32_t gen = picker_.launch_generation();
  ASSERT_TRUE(clock_.await_waiters(1));
  clock_.advance(59s);
  EXPECT_TRUE(picker_.launch_pending());
  clock_.advance(1s);
  for (int i = 0; i < 2000 && picker_.launch_pending(); ++i) std::this_thread::sleep_for(1ms);
  EXPECT_FALSE(picker_.launch_pending());
  EXPECT_EQ(picker_.launch_generation(), gen + 1);
  release.set_value();
  threads_.wait_idle();
  // The launch's late end leaves the generation where the watchdog put it.
  EXPECT_EQ(picker_.launch_generation(), gen + 1);
  auto calls = fake_.take();
  EXPECT_NE(std::find(calls.begin(), calls.end(),
                      "err [AppPicker] autologin watchdog timeout (60000ms) \xE2\x80\x94 force-clearing pending"),
            calls.end());
}

TEST_F(AppPickerTest, ACancelEndsAPendingLaunchAndTheWatchdog) {
  apps({"Mail"});
  fake_.apps[0].autologin = true;
  std::promise<void> release;
  auto released = release.get_future().share();
  fake_.launch = [released](const std::string&) {
    released.wait();
    return std::optional<std::string>();
  };
  picker_.open();
  picker_.launch(id_of("Mail"));
  ASSERT_TRUE(clock_.await_waiters(1));
  picker_.cancel();
  EXPECT_FALSE(picker_.launch_pending());
  release.set_value();
  threads_.wait_idle();  // the watchdog woke without the clock moving
  EXPECT_FALSE(picker_.launch_pending());
}

TEST_F(AppPickerTest, ACancelDuringTheWindowWaitClearsAndHidesThePage) {
  apps({"Mail"});
  fake_.ready = [this] {
    picker_.cancel();
    return core::Status();
  };
  picker_.open();
  EXPECT_FALSE(picker_.is_open());
  EXPECT_EQ(fake_.latch_clears, 1);
  EXPECT_EQ(fake_.take(), (std::vector<std::string>{"appPickerClear []", "hide", "appPickerClear []", "hide"}));
}

TEST_F(AppPickerTest, FailuresAreReportedAndLeaveThePickerClosed) {
  picker_.open();
  EXPECT_EQ(fake_.take(), (std::vector<std::string>{"out [AppPicker] no apps to launch"}));
  fake_.apps_error = "unreadable";
  picker_.open();
  EXPECT_EQ(fake_.take(), (std::vector<std::string>{"out [AppPicker] get_all_apps failed: unreadable"}));
  fake_.apps_error.reset();

  // A window that cannot be made ready closes the picker again.
  apps({"Mail"});
  fake_.ready = [] { return core::Status(core::err("no page")); };
  const uint64_t before = picker_.page_generation();
  picker_.open();
  EXPECT_FALSE(picker_.is_open());
  EXPECT_EQ(picker_.page_generation(), before + 2);
  EXPECT_EQ(fake_.latch_clears, 1);
  EXPECT_EQ(fake_.take(), (std::vector<std::string>{"out [AppPicker] failed to create modal: no page", "appPickerClear []", "hide"}));

  fake_.ready = [] { return core::Status(); };
  std::vector<std::string> calls;
  for (const char* id : {"gone", "broken"}) {
    picker_.open();
    picker_.launch(id);
    EXPECT_FALSE(picker_.is_open());
    for (auto& c : fake_.take()) calls.push_back(c);
  }
  fake_.launch = [](const std::string&) { return std::optional<std::string>("Empty exe path"); };
  picker_.open();
  picker_.launch(id_of("Mail"));
  threads_.wait_idle();
  for (auto& c : fake_.take()) calls.push_back(c);
  for (const char* line : {"out [AppPicker] launch: app not found (gone)", "out [AppPicker] launch storage error: disk gone",
                           "out [AppPicker] launch_app failed: Empty exe path"})
    EXPECT_NE(std::find(calls.begin(), calls.end(), line), calls.end()) << line;
}

TEST_F(AppPickerTest, TheKeyMapTakesEveryKeyOnlyWhileOpen) {
  using platform::macos::Key;
  apps({"Sketchpad", "Sundial"});
  EXPECT_FALSE(app_picker_key_map(picker_, {Key::KeyS}));
  picker_.open();
  fake_.take();
  EXPECT_TRUE(app_picker_key_map(picker_, {Key::KeyS}));
  EXPECT_TRUE(app_picker_key_map(picker_, {Key::Space}));
  EXPECT_TRUE(app_picker_key_map(picker_, {Key::Num0}));  // no name continues with 0
  EXPECT_TRUE(app_picker_key_map(picker_, {Key::F5}));
  EXPECT_EQ(picker_.filter(), "s");
  EXPECT_TRUE(app_picker_key_map(picker_, {Key::Backspace}));
  EXPECT_EQ(picker_.filter(), "");
  EXPECT_TRUE(app_picker_key_map(picker_, {Key::KeyS}));
  EXPECT_TRUE(app_picker_key_map(picker_, {Key::KpReturn}));  // the first match
  threads_.wait_idle();
  EXPECT_FALSE(picker_.is_open());
  auto calls = fake_.take();
  EXPECT_EQ(calls.back(), "launch " + id_of("Sketchpad"));
}

}  // namespace
}  // namespace quillon::app_picker
