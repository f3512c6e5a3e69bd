// The radial options picker against fake ports: the rows built from the
// radial items (app profiles, sub-option pairs, starred notes, tags and the
// letter limit), the payload, the commits (toggle in place with a flash, the
// hotswap options view and its rows, closing rows that run on a thread of
// their own), and the failures.
#include <atomic>
#include <mutex>

#include <gtest/gtest.h>

#include "core/thread_group.h"
#include "radial_picker/modal_entry.h"
#include "radial_picker/radial_picker.h"

namespace quillon::radial_picker {
namespace {

using nlohmann::json;

}  // namespace

// Rows print as their fields in failures.
void PrintTo(const RadialPickerItem& r, std::ostream* os) {
  *os << "{" << r.tag << ", " << r.source << ", " << r.id << ", " << r.name << ", " << r.summary << ", " << r.state
      << ", " << r.extra.value_or("-") << ", " << r.isActive << "}";
}

namespace {

RadialPickerSource item(std::string kind, std::string id, std::string label, std::string state = "",
                        bool has_submenu = false) {
  const std::string summary = "sum " + label;
  return {std::move(id), std::move(label), summary, std::move(kind), std::move(state), false, has_submenu,
          std::nullopt};
}

RadialPickerSource pair(std::string first, std::string second, std::string l1, std::string l2) {
  auto it = item("quick_setting", first, l1, "action");
  it.subOptions = RadialPickerSubOptions{std::move(first), std::move(second), std::move(l1), std::move(l2)};
  return it;
}

std::optional<RadialPickerWorkspace> home() {
  return RadialPickerWorkspace{"w1", "Home", "ap2", {{"ap1", "Work", 3}, {"ap2", "Focus", 1}}};
}

core::Result<std::optional<RadialPickerWorkspace>> find_workspace(const std::string& id) {
  if (id == "w1") return home();
  if (id == "w9") return core::err("store unreadable");
  return std::optional<RadialPickerWorkspace>();
}

TEST(RadialPickerRows, TheRowsOfEachKindOfItem) {
  RadialPickerInput input;
  input.activeWorkspaceId = "w1";
  input.items = {item("workspace", "w1", "Home", "", true),  // two app profiles
                 item("workspace", "w2", "Desk", "on"),      // no submenu: a row of its own
                 item("workspace", "w3", "Gone", "", true),  // profile missing
                 item("workspace", "w9", "Broken", "", true),
                 item("monitor", "m1", "Dual"),
                 item("quick_setting", "qs:expansion", "Expansion", "on"),
                 pair("qs:add_to_snippet", "qs:stash", "New Snippet", "Stash"),
                 pair("qs:open_notes", "qs:new_note", "Open Notes", "New Note"),
                 item("chain", "c1", "Morning")};
  input.items[2].isActive = true;
  std::vector<RadialPickerNote> notes;
  for (int i = 1; i <= 6; ++i) notes.push_back({"n" + std::to_string(i), "Note " + std::to_string(i)});
  using R = RadialPickerItem;
  const std::vector<R> expected{
      {"A", "app_profile", "ap1", "Home \u25B8 Work", "3 apps", "", "w1", false},
      {"B", "app_profile", "ap2", "Home \u25B8 Focus", "1 app", "", "w1", true},
      {"C", "workspace", "w2", "Desk", "sum Desk", "on", std::nullopt, false},
      {"D", "workspace", "w3", "Gone", "sum Gone", "", std::nullopt, true},
      {"E", "workspace", "w9", "Broken", "sum Broken", "", std::nullopt, false},
      {"F", "monitor", "m1", "Dual", "sum Dual", "", std::nullopt, false},
      {"1", "quick_setting", "qs:expansion", "Expansion", "sum Expansion", "on", std::nullopt, false},
      {"5", "quick_setting", "qs:add_to_snippet", "New Snippet", "sum New Snippet", "action", std::nullopt, false},
      {"6", "quick_setting", "qs:stash", "Stash", "", "action", std::nullopt, false},
      {"7", "quick_setting", "qs:open_notes", "Open Notes", "sum Open Notes", "action", std::nullopt, false},
      {"G", "note", "n1", "Note 1", "Starred note", "action", std::nullopt, false},
      {"H", "note", "n2", "Note 2", "Starred note", "action", std::nullopt, false},
      {"J", "note", "n3", "Note 3", "Starred note", "action", std::nullopt, false},
      {"K", "note", "n4", "Note 4", "Starred note", "action", std::nullopt, false},
      {"L", "note", "n5", "Note 5", "Starred note", "action", std::nullopt, false},
      {"8", "quick_setting", "qs:new_note", "New Note", "", "action", std::nullopt, false},
      {"M", "chain", "c1", "Morning", "sum Morning", "", std::nullopt, false},
  };
  const auto rows = radial_picker_rows(input, find_workspace, notes);
  ASSERT_EQ(rows.size(), expected.size());
  for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i], expected[i]) << i;

  // Another workspace active: no app profile row is.
  input.activeWorkspaceId = "w2";
  for (const auto& r : radial_picker_rows(input, find_workspace, notes)) {
    if (r.source == "app_profile") {
      EXPECT_FALSE(r.isActive) << r.name;
    }
  }
}

TEST(RadialPickerRows, FixedDigitsAndTheTwentyFiveLetters) {
  const char* fixed[][2] = {{"qs:expansion", "1"}, {"qs:newline", "2"},   {"qs:didivovuv", "3"},
                            {"qs:smart_editor", "4"}, {"qs:add_to_snippet", "5"}, {"qs:stash", "6"},
                            {"qs:open_notes", "7"},  {"qs:new_note", "8"},  {"qs:new_hotswap", "9"},
                            {"qs:hs_option", "0"}};
  for (const auto& f : fixed) EXPECT_EQ(radial_picker_fixed_tag(f[0]), f[1][0]) << f[0];
  EXPECT_EQ(radial_picker_fixed_tag("qs:other"), std::nullopt);

  RadialPickerInput input;
  for (int i = 0; i < 30; ++i) input.items.push_back(item("chain", "c" + std::to_string(i), "Chain"));
  input.items.push_back(item("quick_setting", "qs:newline", "Newline", "off"));
  const auto rows = radial_picker_rows(input, find_workspace, {});
  std::string tags;
  for (const auto& r : rows) tags += r.tag;
  EXPECT_EQ(tags, "ABCDEFGHJKLMNOPQRSTUVWXYZ2");  // chains 26 to 30 are dropped, the digit stays
  EXPECT_EQ(rows.back().id, "qs:newline");
}

TEST(RadialPickerRows, ThePayloadSendsNoIds) {
  const std::vector<RadialPickerItem> rows{{"A", "app_profile", "ap1", "Home \u25B8 Work", "3 apps", "", "w1", true}};
  // In the record's own member order.
  EXPECT_EQ(radial_picker_payload("Radial options", rows, "1"),
            nlohmann::ordered_json::parse(R"({"title": "Radial options",
                            "items": [{"tag": "A", "name": "Home \u25B8 Work", "summary": "3 apps", "isActive": true,
                                       "source": "app_profile", "state": ""}], "grouped": true, "flashTag": "1"})"));
  EXPECT_TRUE(radial_picker_payload("t", {}, std::nullopt)["flashTag"].is_null());
}

class RadialPickerTest : public ::testing::Test {
 protected:
  RadialPickerTest() : picker_(ports()) {}
  ~RadialPickerTest() override { threads_.wait_idle(); }

  RadialPickerPorts ports() {
    RadialPickerPorts p;
    p.radial_items = [this]() -> core::Result<RadialPickerInput> {
      std::lock_guard g(mu_);
      ++item_reads_;
      if (items_.empty()) return core::err("settings unreadable");
      RadialPickerInput in;
      in.items = items_;
      in.activeWorkspaceId = "w1";
      return in;
    };
    p.workspace_find = find_workspace;
    p.starred_notes = [] { return std::vector<RadialPickerNote>{}; };
    p.action_run = [this](const std::string& source, const std::string& id, const std::optional<std::string>& extra) {
      note("run " + source + " " + id + (extra ? " " + *extra : ""));
      std::lock_guard g(mu_);
      // Toggling the expansion switch flips its state, as the real one does.
      for (auto& it : items_)
        if (it.id == id && (it.state == "on" || it.state == "off")) it.state = it.state == "on" ? "off" : "on";
    };
    p.hs_candidates = [this](size_t max) -> std::optional<std::vector<RadialPickerHsOption>> {
      note("candidates " + std::to_string(max));
      return candidates_;
    };
    p.hs_selection_take = [this]() { return std::exchange(selection_, std::nullopt); };
    p.hs_option_run = [this](const std::string& id, const std::string& text) { note("file " + id + " " + text); };
    p.notes_play = [this](std::string_view n) { note("notes " + std::string(n)); };
    p.invoker_end = [this] { note("invoker end"); };
    p.window_ready = [this] { return ready_(); };
    p.window_exists = [] { return true; };
    p.window_place = [this](int32_t w, int32_t h) { note("place " + std::to_string(w) + "x" + std::to_string(h)); };
    p.window_show = [this] { note("show"); };
    p.window_hide = [this] { note("hide"); };
    p.hook = [this](const std::string& f, const json& args) { note(f + " " + args.dump()); };
    p.spawn = [this](std::function<void()> fn) { return threads_.spawn(std::move(fn)); };
    p.key_latch_clear = [this] { ++latch_clears_; };
    p.out = [this](const std::string& line) { note("out " + line); };
    p.warn = [this](const std::string& line) { note("warn " + line); };
    return p;
  }
  void note(std::string s) {
    std::lock_guard g(mu_);
    calls_.push_back(std::move(s));
  }
  std::vector<std::string> take() {
    threads_.wait_idle();
    std::lock_guard g(mu_);
    return std::exchange(calls_, {});
  }
  void open_default() {
    items_ = {item("workspace", "w1", "Home", "", true), item("chain", "c1", "Morning"),
              item("quick_setting", "qs:expansion", "Expansion", "on"),
              pair("qs:new_hotswap", "qs:hs_option", "New HS", "HS Option")};
    picker_.open();
    ASSERT_TRUE(picker_.is_open());
    take();
  }

  std::mutex mu_;
  std::vector<RadialPickerSource> items_;
  int item_reads_ = 0;
  std::atomic<int> latch_clears_{0};
  std::vector<std::string> calls_;
  std::optional<std::vector<RadialPickerHsOption>> candidates_;
  std::optional<std::string> selection_;
  std::function<core::Status()> ready_ = [] { return core::Status(); };
  core::ThreadGroup threads_{"test-pickers"};
  RadialPicker picker_;
};

TEST_F(RadialPickerTest, OpensTheRadialOptionsPage) {
  items_ = {item("chain", "c1", "Morning")};
  picker_.open();
  const json payload = radial_picker_payload("Radial options", picker_.rows(), std::nullopt);
  EXPECT_EQ(take(), (std::vector<std::string>{"place 1020x640", "workspacePickerInit " + json::array({payload}).dump(), "show"}));
}

TEST_F(RadialPickerTest, AQuickSettingTogglesInPlaceWithAFlash) {
  open_default();
  picker_.commit('1');
  EXPECT_TRUE(picker_.is_open());
  const auto rows = picker_.rows();
  auto expansion = std::find_if(rows.begin(), rows.end(), [](const auto& r) { return r.tag == "1"; });
  ASSERT_NE(expansion, rows.end());
  EXPECT_EQ(expansion->state, "off");  // rebuilt after the toggle
  EXPECT_EQ(take(), (std::vector<std::string>{"out [RadialPicker] picked: Expansion (quick_setting)",
                                              "run quick_setting qs:expansion",
                                              "workspacePickerInit " +
                                                  json::array({radial_picker_payload("Radial options", rows, "1")}).dump()}));
}

TEST_F(RadialPickerTest, HsOptionHandsTheWindowToTheHotswapOptions) {
  open_default();
  candidates_ = std::vector<RadialPickerHsOption>{{"h1", "teh", "1 option"}, {"h2", "adn", "no options yet"}};
  selection_ = "the";
  picker_.commit('0');
  threads_.wait_idle();
  EXPECT_TRUE(picker_.hotswap_view());
  const std::vector<RadialPickerItem> view{
      {"9", "quick_setting", "qs:new_hotswap", "New HS", "Selection as trigger", "action", std::nullopt, false},
      {"A", "hotswap", "h1", "teh", "1 option", "", std::nullopt, false},
      {"B", "hotswap", "h2", "adn", "no options yet", "", std::nullopt, false}};
  EXPECT_EQ(picker_.rows(), view);
  EXPECT_EQ(take(), (std::vector<std::string>{
                        "out [RadialPicker] picked: HS Option (quick_setting)", "candidates 24",
                        "workspacePickerInit " + json::array({radial_picker_payload("File selection as\u2026", view, std::nullopt)}).dump()}));
  picker_.commit('b');
  EXPECT_FALSE(picker_.is_open());
  EXPECT_FALSE(picker_.hotswap_view());
  EXPECT_EQ(take(), (std::vector<std::string>{"out [RadialPicker] picked: adn (hotswap)", "invoker end",
                                              "workspacePickerClear []", "hide", "file h2 the"}));
}

TEST_F(RadialPickerTest, TheHotswapOptionsWithoutSelection) {
  open_default();
  candidates_.reset();  // nothing selected: a note, the list stays
  picker_.commit('0');
  threads_.wait_idle();
  EXPECT_FALSE(picker_.hotswap_view());
  auto calls = take();
  EXPECT_EQ(calls.back(), "notes o");

  candidates_ = std::vector<RadialPickerHsOption>{{"h1", "teh", "1 option"}};
  picker_.commit('0');
  threads_.wait_idle();
  take();
  picker_.commit('A');  // the selection is gone meanwhile
  EXPECT_FALSE(picker_.is_open());
  EXPECT_EQ(take(), (std::vector<std::string>{"out [RadialPicker] picked: teh (hotswap)",
                                              "warn hs option: picker commit with no selection",
                                              "workspacePickerClear []", "hide"}));
}

TEST_F(RadialPickerTest, OtherRowsCloseAndRunOnTheirOwnThread) {
  struct Case {
    char tag;
    std::string run;
  } cases[] = {{'a', "run app_profile ap1 w1"}, {'C', "run chain c1"}, {'9', "run quick_setting qs:new_hotswap"}};
  for (const auto& c : cases) {
    open_default();
    picker_.commit(c.tag);
    EXPECT_FALSE(picker_.is_open());
    auto calls = take();
    ASSERT_EQ(calls.size(), 5u) << c.tag;
    EXPECT_EQ(std::vector<std::string>(calls.begin() + 1, calls.end()),
              (std::vector<std::string>{"invoker end", "workspacePickerClear []", "hide", c.run}));
  }
}

TEST_F(RadialPickerTest, UnknownTagsAndOtherCharactersChangeNothing) {
  open_default();
  const auto before = picker_.rows();
  for (char c : {'Z', 'I', '-', ' ', '3'}) picker_.commit(c);
  EXPECT_TRUE(picker_.is_open());
  EXPECT_EQ(picker_.rows(), before);
  EXPECT_TRUE(take().empty());
}

TEST_F(RadialPickerTest, NothingToPickAndAWindowThatFails) {
  picker_.open();  // the settings cannot be read: no rows
  items_ = {item("chain", "c1", "Morning")};
  ready_ = [] { return core::Status(core::err("no page")); };
  const uint64_t before = picker_.generation();
  picker_.open();
  EXPECT_FALSE(picker_.is_open());
  EXPECT_EQ(picker_.generation(), before + 2);
  EXPECT_TRUE(picker_.rows().empty());
  EXPECT_EQ(latch_clears_.load(), 1);
  EXPECT_EQ(take(), (std::vector<std::string>{"out [RadialPicker] no options to pick",
                                              "out [RadialPicker] failed to create modal: no page",
                                              "workspacePickerClear []", "hide"}));
}

TEST_F(RadialPickerTest, TheKeyMapWhileOpen) {
  using platform::macos::Key;
  EXPECT_FALSE(radial_picker_key_map(picker_, {Key::KeyA}));
  open_default();
  EXPECT_TRUE(radial_picker_key_map(picker_, {Key::F5}));  // swallowed, nothing posted
  EXPECT_TRUE(radial_picker_key_map(picker_, {Key::Space}));
  EXPECT_TRUE(take().empty());
}

}  // namespace
}  // namespace quillon::radial_picker
