// The mouse menu: its configuration commands (timestamps, tombstones, the
// reorder that drops unlisted entries), the menu's size and sectors, the
// entries' names and previews, and showing the menu with the entries handed
// to the page as JSON.
#include <chrono>
#include <atomic>
#include <cstdlib>
#include <optional>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/current_user.h"
#include "app/logger.h"
#include "auth/auth_session.h"
#include "commands/dispatch_helper.h"
#include "commands/dispatcher.h"
#include "core/clock.h"
#include "core/input_text.h"
#include "mouse_menu/menu_store.h"
#include "mouse_menu/menu_view.h"
#include "platform/macos/main_thread.h"
#include "shell/ipc_events.h"
#include "shell/windows.h"
#include "snippets/snippet_store.h"
#include "support/data_root.h"
#include "support/temp_dir.h"
#include "sync/tombstones.h"

namespace quillon::mouse_menu {
namespace {

using nlohmann::json;
using ::testing::HasSubstr;
using quillon::testing::dispatch;

// Runs `f` on a thread, moving the manual clock on whenever it sleeps.
template <class F>
void run_on_clock(core::ManualClock& clock, F f) {
  std::atomic<bool> done{false};
  std::thread t([&] {
    f();
    done = true;
  });
  while (!done.load()) {
    if (clock.await_waiters(1, std::chrono::milliseconds(20))) clock.advance(std::chrono::milliseconds(50));
  }
  t.join();
}

class MenuStore : public ::testing::Test {
 protected:
  void SetUp() override {
    data_root_.emplace(root_.path());
    std::filesystem::create_directories(dir());
    clock_ = std::make_shared<core::ManualClock>(core::WallTime{} + std::chrono::seconds(1'765'000'000));
    core::set_clock(clock_);
    app::session_log_init();
    mouse_menu_store_reset();
    snippets::snippets_store_reset();
  }
  void TearDown() override {
    mouse_menu_store_reset();
    snippets::snippets_store_reset();
    auth::auth_session_clear();
    app::session_log_reset_for_testing();
    core::set_clock(nullptr);
    data_root_.reset();
  }
  // A snippets.json holding snippets with these ids.
  void write_snippets(const std::vector<std::string>& ids) const {
    json list = json::array();
    for (const auto& id : ids)
      list.push_back({{"id", id}, {"name", "n"}, {"abbreviation", ""}, {"content", "c"}, {"tags", json::array()},
                      {"createdAt", "t"}, {"updatedAt", "t"}, {"useCount", 0}});
    write(dir() / "snippets.json", json{{"snippets", list}, {"settings", json::object()}}.dump());
    snippets::snippets_store_reset();
  }
  void sign_in() {
    auth::auth_session_set({"user-7", "u@example.com", "token", "fp", "2025-12-06T05:00:00+00:00"});
    app::set_current_user_provider(auth::current_user_id);
  }
  std::filesystem::path dir() const { return root_.path() / "quillex"; }
  std::filesystem::path file() const { return dir() / kMenuFile; }
  std::string read() const { return quillon::testing::read_file(file()); }
  void write(const std::filesystem::path& p, const std::string& text) const { quillon::testing::write_file(p, text); }
  bool tombstoned(const std::string& id) const {
    for (const auto& t : sync::load_tombstones())
      if (t.id == id && t.fileType == "MouseMenu") return true;
    return false;
  }

  quillon::testing::TempDir root_;

  std::optional<quillon::testing::TestDataRoot> data_root_;
  std::shared_ptr<core::ManualClock> clock_;
};

TEST_F(MenuStore, CommandsKeepTimestampsAndTombstones) {
  const auto& table = commands::command_table();
  EXPECT_EQ(dispatch(table, "mouse_menu_get_config", "{}").error(), "Not authenticated");
  sign_in();
  EXPECT_EQ(dispatch(table, "mouse_menu_get_config", "{}").json, R"({"items":[]})");  // no owner yet: left out
  write_snippets({"s1", "s2", "s3"});
  EXPECT_EQ(dispatch(table, "mouse_menu_add_item", R"({"snippetId": "ghost"})").error(), "Snippet not found: ghost");
  EXPECT_FALSE(std::filesystem::exists(file())) << "an unknown snippet adds nothing";
  auto a = dispatch(table, "mouse_menu_add_item", R"({"snippetId": "s1"})");
  ASSERT_TRUE(a.ok) << a.json;
  EXPECT_EQ(a.value()["label"], nullptr);
  EXPECT_EQ(a.value()["createdAt"], "2025-12-06T05:46:40+00:00");
  clock_->advance(std::chrono::seconds(1));
  auto b = dispatch(table, "mouse_menu_add_item", R"({"snippetId": "s2", "label": "Two"})");
  auto c = dispatch(table, "mouse_menu_add_item", R"({"snippetId": "s3"})");
  // The label is written even when absent; the owner is the signed-in user.
  auto saved = json::parse(read());
  EXPECT_EQ(saved["ownerId"], "user-7");
  EXPECT_TRUE(saved["items"][0].contains("label"));
  EXPECT_EQ(saved["items"][0]["label"], nullptr);

  // save_config: an unchanged entry keeps its updatedAt, a relabelled one
  // gets now, an omitted one a tombstone after the save.
  clock_->advance(std::chrono::seconds(10));
  json items = json::array({a.value(), b.value()});
  items[1]["label"] = "Second";
  ASSERT_TRUE(dispatch(table, "mouse_menu_save_config", json{{"items", items}}.dump()).ok);
  // Read back from the file, the owner comes after the items.
  mouse_menu_store_reset();
  const auto reply = dispatch(table, "mouse_menu_get_config", "{}").json;
  EXPECT_EQ(reply.substr(reply.size() - 21), R"(],"ownerId":"user-7"})");
  auto cfg = dispatch(table, "mouse_menu_get_config", "{}").value();
  ASSERT_EQ(cfg["items"].size(), 2u);
  EXPECT_EQ(cfg["items"][0]["updatedAt"], "2025-12-06T05:46:40+00:00");
  EXPECT_EQ(cfg["items"][1]["updatedAt"], "2025-12-06T05:46:51+00:00");
  EXPECT_TRUE(tombstoned(c.value()["id"]));
  EXPECT_FALSE(tombstoned(a.value()["id"]));
  EXPECT_THAT(dispatch(table, "mouse_menu_save_config", R"({"items": [{"id": "x"}]})").error(),
              HasSubstr("missing field `snippetId`"));

  // reorder: listed ids in the new order, unknown ids skipped, the rest dropped.
  const std::string ida = a.value()["id"], idb = b.value()["id"];
  ASSERT_TRUE(dispatch(table, "mouse_menu_reorder", json{{"itemIds", {idb, "ghost"}}}.dump()).ok);
  cfg = dispatch(table, "mouse_menu_get_config", "{}").value();
  ASSERT_EQ(cfg["items"].size(), 1u);
  EXPECT_EQ(cfg["items"][0]["id"], idb);
  EXPECT_FALSE(tombstoned(ida));

  EXPECT_EQ(dispatch(table, "mouse_menu_remove_item", R"({"id": "nope"})").error(), "Mouse menu item not found: nope");
  ASSERT_TRUE(dispatch(table, "mouse_menu_remove_item", json{{"id", idb}}.dump()).ok);
  EXPECT_TRUE(tombstoned(idb));
  EXPECT_TRUE(json::parse(read())["items"].empty());
}

TEST_F(MenuStore, IdsAndLabelsPastTheCapAreRefusedBeforeTheMenuChanges) {
  const auto& table = commands::command_table();
  sign_in();
  const std::string full(core::kMaxNameChars, 'x'), over = full + "x";
  write_snippets({full, "s"});
  auto kept = dispatch(table, "mouse_menu_add_item", json{{"snippetId", full}, {"label", full}}.dump());
  ASSERT_TRUE(kept.ok) << kept.json;
  const std::string before = read();
  EXPECT_EQ(dispatch(table, "mouse_menu_add_item", json{{"snippetId", "s"}, {"label", over}}.dump()).error(),
            "label is too long: 4097 characters, at most 4096");
  EXPECT_EQ(dispatch(table, "mouse_menu_add_item", json{{"snippetId", over}}.dump()).error(),
            "snippetId is too long: 4097 characters, at most 4096");
  json items = json::array({kept.value()});
  items[0]["label"] = over;
  EXPECT_EQ(dispatch(table, "mouse_menu_save_config", json{{"items", items}}.dump()).error(),
            "label is too long: 4097 characters, at most 4096");
  EXPECT_EQ(mouse_menu_items().size(), 1u);
  EXPECT_EQ(read(), before);
}

TEST_F(MenuStore, AnUnreadableFileIsSetAsideNotEmptiedByTheNextSave) {
  write(file(), R"({"items": [{"id": "a"}]})");
  EXPECT_TRUE(mouse_menu_items().empty());
  EXPECT_FALSE(std::filesystem::exists(file()));
  int aside = 0;
  for (auto& e : std::filesystem::directory_iterator(dir()))
    aside += e.path().filename().string().starts_with(std::string(kMenuFile) + ".invalid-");
  EXPECT_EQ(aside, 1);
}

TEST(MouseMenuGeometry, SizesAndSectors) {
  struct Size {
    size_t n;
    double scale;
    int32_t want;
  } sizes[] = {{1, 1, 400}, {3, 1, 400}, {4, 1, 480}, {6, 1, 480}, {7, 1, 560}, {9, 1, 560},
               {3, 2, 800}, {5, 2, 960}, {9, 2, 1120}};
  for (auto s : sizes) EXPECT_EQ(mouse_menu_size(s.n, s.scale), s.want) << s.n << " at " << s.scale;

  struct Sector {
    double dx, dy;
    size_t n;
    int32_t want;
  } sectors[] = {
      {0, -100, 4, 0}, {100, 0, 4, 1}, {0, 100, 4, 2}, {-100, 0, 4, 3},  // four entries, clockwise from up
      {19, 0, 4, -1}, {21, 0, 4, 1},                                     // a tenth of the 200 px radius
      {10, -100, 3, 0}, {100, 100, 3, 1}, {-100, 30, 3, 2},               // three: 120° each
  };
  for (auto s : sectors) EXPECT_EQ(mouse_menu_sector(s.dx, s.dy, s.n, 400), s.want) << s.dx << "," << s.dy;
}

TEST(MouseMenuEntries, NamesPreviewsAndLeftOutSnippets) {
  snippets::Snippet plain;
  plain.id = "p";
  plain.name = "plain-name";
  plain.abbreviation = ";p";
  plain.content = std::string(130, 'x') + "   tail";
  snippets::Snippet rich;
  rich.id = "r";
  rich.name = "rich";
  rich.isRichText = true;
  rich.content = "<p>Fish&nbsp;&amp;\n\n <b>chips</b></p>";
  snippets::Snippet titled = plain;
  titled.id = "t";
  titled.title = "The title";
  snippets::Snippet off = plain;
  off.id = "off";
  off.disabled = true;
  snippets::Snippet empty = plain;
  empty.id = "e";
  empty.content = "  \n ";

  EXPECT_EQ(mouse_menu_preview(plain), std::string(120, 'x') + "…");
  EXPECT_EQ(mouse_menu_preview(rich), "Fish & chips");

  const std::string tricky = R"(say "hi" \ back\slash)";
  std::vector<MouseMenuItem> items = {
      {"1", "p", std::nullopt, "", ""}, {"2", "r", tricky, "", ""}, {"3", "t", std::string("  "), "", ""},
      {"4", "off", std::nullopt, "", ""}, {"5", "gone", std::nullopt, "", ""}, {"6", "e", std::nullopt, "", ""},
  };
  auto entries = mouse_menu_entries(items, {plain, rich, titled, off, empty});
  ASSERT_EQ(entries.shown.size(), 4u);
  EXPECT_EQ(entries.items[1]["name"], tricky);
  EXPECT_EQ(entries.items[2]["name"], "The title");
  EXPECT_EQ(entries.items[3]["name"], "plain-name");
  EXPECT_EQ(entries.items[0]["abbreviation"], ";p");
  EXPECT_TRUE(entries.shown[1].rich_text);
  // The page receives the label unchanged, as JSON.
  EXPECT_EQ(json::parse(entries.items.dump())[1]["name"], tricky);
}

TEST_F(MenuStore, ShowHandsTheEntriesToThePageAndHighlights) {
  platform::macos::main_thread_set_poster([](std::function<void()> fn) {
    fn();
    return true;
  });
  write(dir() / "snippets.json",
        R"({"snippets": [{"id": "s1", "name": "one", "abbreviation": ";a", "content": "first", "tags": [],
                          "createdAt": "t", "updatedAt": "t", "useCount": 0},
                         {"id": "s2", "name": "two", "abbreviation": ";b", "content": "second", "tags": [],
                          "createdAt": "t", "updatedAt": "t", "useCount": 0}], "settings": {}})");
  ASSERT_TRUE(cmd_mouse_menu_add_item("s1", std::string(R"(a "quoted" \ label)")).ok());
  ASSERT_TRUE(cmd_mouse_menu_add_item("s2", std::nullopt).ok());
  shell::WindowBuildSpec spec;
  spec.label = kMenuWindow;
  spec.page = "mouse-menu.html";
  ASSERT_TRUE(shell::window_build(spec).ok());
  auto log = shell::event_log_after(0);
  const uint64_t seq = log.empty() ? 0 : log.back().seq;

  MouseMenu menu;
  run_on_clock(*clock_, [&] { menu.show(1000, 500); });
  EXPECT_TRUE(menu.visible());
  EXPECT_EQ(menu.size(), 400);
  auto win = shell::window_find(kMenuWindow);
  EXPECT_TRUE(win->visible());
  EXPECT_EQ(win->frame().x, 800);
  EXPECT_EQ(win->frame().y, 300);
  auto calls = shell::event_log_after(seq);
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.back().name, "hook:mouseMenuInit");
  EXPECT_EQ(calls.back().payload[0][0]["name"], R"(a "quoted" \ label)");
  EXPECT_EQ(calls.back().payload[0][1]["name"], "second");
  EXPECT_EQ(calls.back().payload[1], 400);

  menu.pointer_moved(1000, 400);  // straight up: entry 0
  EXPECT_EQ(menu.highlighted(), 0);
  menu.pointer_moved(1000, 600);  // straight down of two: entry 1
  EXPECT_EQ(menu.highlighted(), 1);
  menu.pointer_moved(1005, 500);  // the centre: nothing
  EXPECT_EQ(menu.highlighted(), -1);
  menu.expand();  // nothing highlighted: only hides
  EXPECT_FALSE(menu.visible());
  EXPECT_EQ(shell::event_log_after(seq).back().name, "hook:mouseMenuClear");
  shell::window_destroy(kMenuWindow);
  platform::macos::main_thread_set_poster(nullptr);
}

}  // namespace
}  // namespace quillon::mouse_menu
