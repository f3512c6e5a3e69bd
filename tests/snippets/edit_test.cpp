// The editing operations: updates, folders with their depth and cycle rules,
// moves, reordering, bulk changes, and the tombstones of deletions.
#include <functional>
#include <set>

#include "fixture.h"
#include "snippets/snippet_edit.h"

namespace quillon::snippets {
namespace {

using nlohmann::json;
using testing::SnippetTest;

using Update = SnippetTest;

TEST_F(Update, TitleAndFolderAreThreeState) {
  write_store(json::array({snippet("a", "x", {{"title", "T"}, {"folderId", "f"}, {"aliases", {"y"}}})}),
              json::array({folder("f")}));
  clock_->advance(std::chrono::seconds(1));
  SnippetUpdate only_disabled;
  only_disabled.disabled = true;
  auto s = snippet_update("a", only_disabled);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->title, "T");  // an absent title keeps the stored one
  EXPECT_EQ(s->folderId, "f");
  EXPECT_TRUE(s->disabled);
  EXPECT_EQ(s->updatedAt, "2025-12-06T05:46:41+00:00");
  EXPECT_EQ(s->createdAt, "2024-01-01T00:00:00+00:00");

  auto clear = snippet_update_from_json(*core::parse_json(R"({"title": null, "folderId": null})", core::JsonForm::Value));
  ASSERT_TRUE(clear);
  s = snippet_update("a", *clear);
  EXPECT_FALSE(s->title);
  EXPECT_FALSE(s->folderId);
  EXPECT_EQ(s->aliases, std::vector<std::string>{"y"});

  SnippetUpdate aliases;
  aliases.abbreviation = "y";
  aliases.aliases = std::vector<std::string>{"y", " z "};
  EXPECT_EQ(snippet_update("a", aliases)->aliases, std::vector<std::string>{"z"});
  EXPECT_EQ(snippet_update("zz", {}).error(), "Snippet not found: zz");
}

TEST_F(Update, LosingAllTriggersStashesAndGainingOneUnstashes) {
  write_store(json::array({snippet("a", "x")}));
  SnippetUpdate strip;
  strip.abbreviation = " ";
  auto s = snippet_update("a", strip);
  EXPECT_EQ(s->folderId, "__system_stashed__");
  EXPECT_EQ(snippet_folders_snapshot()->size(), 1u);
  SnippetUpdate back;
  back.abbreviation = "x";
  EXPECT_FALSE(snippet_update("a", back)->folderId);
}

using Folders = SnippetTest;

TEST_F(Folders, DepthAndCycleRules) {
  // d1 <- d2 <- d3; top-level t.
  write_store(json::array(), json::array({folder("d1"), folder("d2", "d1"), folder("d3", "d2"), folder("t")}));
  SnippetFolderCreate under;
  under.name = "n";
  under.parentId = "d2";
  auto made = snippet_folder_create(under);
  ASSERT_TRUE(made);
  EXPECT_EQ(made->sortOrder, 0);
  under.parentId = "d3";
  EXPECT_EQ(snippet_folder_create(under).error(), "Maximum folder nesting depth (3 levels) exceeded");
  under.parentId = "missing";  // a missing parent has depth 1 and is kept as given
  EXPECT_EQ(snippet_folder_create(under)->parentId, "missing");

  struct Case {
    std::string id;
    std::optional<std::string> parent;
    std::string error;
  };
  const Case cases[] = {
      {"d1", "d1", "Cannot set a folder as its own parent"},
      {"d1", "d3", "Maximum folder nesting depth (3 levels) exceeded"},
      {"d1", "d2", "Cannot create circular folder reference"},
      {"__system_stashed__", "t", "Cannot modify the Stashed system folder"},
      {"nope", "t", "Folder not found: nope"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    SnippetFolderUpdate u;
    u.parentId = c.parent;
    EXPECT_EQ(snippet_folder_update(c.id, u).error(), c.error);
  }
  // Moving a folder with two levels below it under a depth-2 folder: only the
  // new parent counts.
  write_store(json::array(), json::array({folder("a"), folder("b", "a"), folder("c", "b"), folder("p"), folder("q", "p")}));
  ASSERT_TRUE(snippets_reload());
  SnippetFolderUpdate move;
  move.parentId = std::optional<std::string>("q");
  EXPECT_EQ(snippet_folder_update("a", move)->parentId, "q");
}

TEST_F(Folders, WalksEndOnACycleInTheFile) {
  write_store(json::array({snippet("s", "x", {{"folderId", "a"}})}),
              json::array({folder("a", "b"), folder("b", "a"), folder("c")}));
  EXPECT_EQ(folder_depth(*snippet_folders_snapshot(), "a"), 2);
  SnippetFolderUpdate u;
  u.parentId = std::optional<std::string>("a");
  ASSERT_TRUE(snippet_folder_update("c", u));  // the walk stops at the loop without reaching c
  ASSERT_TRUE(snippet_folder_delete("a"));
  EXPECT_TRUE(snippet_folders_snapshot()->empty());
  EXPECT_EQ(tombstones_.size(), 3u);
  EXPECT_FALSE(snippets_snapshot()->at(0).folderId);
}

TEST_F(Folders, UpdateKeepsOrClearsColourAndParent) {
  json a = folder("a", "p");
  a["color"] = "#fff";
  write_store(json::array(), json::array({folder("p"), a}));
  auto named = snippet_folder_update_from_json(*core::parse_json(R"({"name": "x"})", core::JsonForm::Value));
  auto f = snippet_folder_update("a", *named);
  EXPECT_EQ(f->name, "x");
  EXPECT_EQ(f->color, "#fff");
  EXPECT_EQ(f->parentId, "p");
  auto cleared = snippet_folder_update_from_json(*core::parse_json(R"({"color": null, "parentId": null})", core::JsonForm::Value));
  f = snippet_folder_update("a", *cleared);
  EXPECT_FALSE(f->color);
  EXPECT_FALSE(f->parentId);
}

TEST_F(Folders, DeletingATreeMovesItsSnippetsUpAndTombstonesEveryFolder) {
  write_store(json::array({snippet("s1", "a", {{"folderId", "top"}}), snippet("s2", "b", {{"folderId", "mid"}}),
                           snippet("s3", "c", {{"folderId", "leaf"}}), snippet("s4", "d", {{"folderId", "other"}})}),
              json::array({folder("top"), folder("mid", "top"), folder("leaf", "mid"), folder("other")}));
  EXPECT_EQ(snippet_folder_delete("__system_stashed__").error(), "Cannot delete the Stashed system folder");
  ASSERT_TRUE(snippet_folder_delete("top"));
  auto list = *snippets_snapshot();
  EXPECT_FALSE(list[0].folderId);
  EXPECT_FALSE(list[1].folderId);
  EXPECT_FALSE(list[2].folderId);
  EXPECT_EQ(list[3].folderId, "other");
  EXPECT_EQ(snippets_snapshot()->size(), 4u);
  using P = std::pair<std::string, std::string>;
  EXPECT_EQ(tombstones_, (std::vector<P>{{"top", "Snippets"}, {"mid", "Snippets"}, {"leaf", "Snippets"}}));
  EXPECT_EQ(read_json("snippets.json")["folders"].size(), 1u);
  tombstones_.clear();
  ASSERT_TRUE(snippet_folder_delete("never-was"));
  EXPECT_EQ(tombstones_, (std::vector<P>{{"never-was", "Snippets"}}));
}

using Order = SnippetTest;

TEST_F(Order, MoveAppendsAfterTheTargetsLastPosition) {
  write_store(json::array({snippet("x", "1"), snippet("y", "2"), snippet("k0", "3", {{"folderId", "f"}}),
                           snippet("k4", "4", {{"folderId", "f"}, {"sortOrder", 4}})}),
              json::array({folder("f")}));
  ASSERT_TRUE(snippets_move_to_folder({"x", "missing", "y"}, "f"));
  auto list = *snippets_snapshot();
  EXPECT_EQ(list[0].sortOrder, 5);
  EXPECT_EQ(list[1].sortOrder, 6);
  EXPECT_EQ(list[1].folderId, "f");
}

TEST_F(Order, ReorderChecksEveryItemFirst) {
  write_store(json::array({snippet("s1", "a", {{"sortOrder", 1}}), snippet("s2", "b", {{"sortOrder", 7}}),
                           snippet("in", "c", {{"folderId", "f"}})}),
              json::array({folder("f")}));
  std::vector<ReorderItem> bad = {{ReorderItem::Kind::Snippet, "s1"}, {ReorderItem::Kind::Snippet, "in"}};
  EXPECT_EQ(snippets_reorder(std::nullopt, bad).error(), "Snippet in is not in target container");
  EXPECT_EQ(snippets_reorder("f", {{ReorderItem::Kind::Folder, "f"}}).error(), "Folder f is not in target container");
  EXPECT_EQ(snippets_reorder("f", {{ReorderItem::Kind::Folder, "g"}}).error(), "Folder not found: g");
  EXPECT_EQ(snippets_snapshot()->at(0).sortOrder, 1);

  clock_->advance(std::chrono::seconds(3));
  std::vector<ReorderItem> good = {{ReorderItem::Kind::Folder, "f"}, {ReorderItem::Kind::Snippet, "s1"},
                                   {ReorderItem::Kind::Snippet, "s2"}};
  ASSERT_TRUE(snippets_reorder(std::nullopt, good));
  auto list = *snippets_snapshot();
  EXPECT_EQ(list[0].sortOrder, 1);
  EXPECT_EQ(list[0].updatedAt, "2024-01-01T00:00:00+00:00");  // already in place
  EXPECT_EQ(list[1].sortOrder, 2);
  EXPECT_EQ(list[1].updatedAt, "2025-12-06T05:46:43+00:00");
  EXPECT_EQ(snippet_folders_snapshot()->at(0).sortOrder, 0);
}

using Bulk = SnippetTest;

TEST_F(Bulk, CountsOnlyWhatChangesAndWritesOnlyThen) {
  write_store(json::array({snippet("a", "1", {{"tags", {"w"}}}), snippet("b", "2", {{"tags", {"w", "x"}}, {"disabled", true}}),
                           snippet("c", "3")}));
  EXPECT_EQ(*bulk_enable_only_snippets_with_tag("w"), 2u);  // b enabled, c disabled
  EXPECT_EQ(*bulk_set_snippets_disabled_by_tag("w", true), 2u);
  EXPECT_EQ(*bulk_enable_all_snippets(), 3u);
  std::string after = read("snippets.json");
  EXPECT_EQ(*bulk_enable_all_snippets(), 0u);
  EXPECT_EQ(read("snippets.json"), after);
  EXPECT_EQ(*bulk_toggle_disabled_snippets({"a", "zz"}), 1u);
  EXPECT_EQ(*bulk_add_tags_snippets({"a", "b"}, {"x", "y", "y"}), 2u);
  EXPECT_EQ(snippet_by_id("a")->value().tags, (std::vector<std::string>{"w", "x", "y"}));
  EXPECT_EQ(snippet_by_id("b")->value().tags, (std::vector<std::string>{"w", "x", "y"}));
  EXPECT_EQ(*bulk_remove_tags_snippets({"b", "c"}, {"w", "y"}), 1u);
  EXPECT_EQ(snippet_by_id("b")->value().tags, (std::vector<std::string>{"x"}));
}

// A clock whose every reading is one millisecond later than the one before,
// so a test sees how often an operation reads it.
class TickingClock final : public core::Clock {
 public:
  explicit TickingClock(core::WallTime start) : next_(start) {}
  core::SteadyTime now() override { return core::SteadyTime{} + (next_ - core::WallTime{}); }
  core::WallTime utc_now() override {
    auto t = next_;
    next_ += std::chrono::milliseconds(1);
    return t;
  }
  void sleep_for(std::chrono::nanoseconds) override {}
  bool wait_until(std::unique_lock<std::mutex>&, std::condition_variable&, core::SteadyTime,
                  const std::function<bool()>& pred) override {
    return pred();
  }

 private:
  core::WallTime next_;
};

TEST_F(Bulk, OneTimestampPerCommandExceptTheToggleWhichReadsTheClockPerSnippet) {
  struct Case {
    const char* what;
    std::function<core::Result<uint32_t>()> run;
    bool one_stamp;
  } cases[] = {
      {"disabled by tag", [] { return bulk_set_snippets_disabled_by_tag("w", true); }, true},
      {"enable only", [] { return bulk_enable_only_snippets_with_tag("none"); }, true},
      {"enable all", [] { return bulk_enable_all_snippets(); }, true},
      {"add tags", [] { return bulk_add_tags_snippets({"a", "b", "c"}, {"new"}); }, true},
      {"remove tags", [] { return bulk_remove_tags_snippets({"a", "b", "c"}, {"w"}); }, true},
      {"toggle", [] { return bulk_toggle_disabled_snippets({"a", "b", "c"}); }, false},
  };
  core::set_clock(std::make_shared<TickingClock>(core::WallTime{} + kStart));
  for (const auto& c : cases) {
    snippets_store_reset();
    write_store(json::array({snippet("a", "1", {{"tags", {"w"}}}), snippet("b", "2", {{"tags", {"w"}}}),
                             snippet("c", "3", {{"tags", {"w"}}})}));
    // Every snippet changes: "enable all" needs them disabled first.
    if (std::string(c.what) == "enable all") {
      ASSERT_EQ(*bulk_set_snippets_disabled_by_tag("w", true), 3u);
    }
    auto n = c.run();
    ASSERT_TRUE(n) << c.what;
    ASSERT_EQ(*n, 3u) << c.what;
    std::set<std::string> stamps;
    const std::vector<Snippet> list = snippets_snapshot().value();
    for (const auto& s : list) stamps.insert(s.updatedAt.str());
    EXPECT_EQ(stamps.size(), c.one_stamp ? 1u : 3u) << c.what;
  }
}

TEST_F(Bulk, DeletionsTombstoneAndRestorationForgets) {
  write_store(json::array({snippet("a", "1"), snippet("b", "2"), snippet("c", "3")}));
  EXPECT_EQ(snippet_delete("zz").error(), "Snippet not found: zz");
  ASSERT_TRUE(snippet_delete("a"));
  EXPECT_EQ(*bulk_delete_snippets({"c", "b", "nope"}), 2u);
  EXPECT_EQ(*bulk_delete_snippets({"nope"}), 0u);
  using P = std::pair<std::string, std::string>;
  EXPECT_EQ(tombstones_, (std::vector<P>{{"a", "Snippets"}, {"b", "Snippets"}, {"c", "Snippets"}}));
  EXPECT_TRUE(read_json("snippets.json")["snippets"].empty());

  auto restored = snippet_list_from_json(*core::parse_json(
      json::array({snippet("b", "2", {{"useCount", 5}}), snippet("b", "again")}).dump(), core::JsonForm::Value));
  ASSERT_TRUE(restored);
  EXPECT_EQ(*bulk_restore_snippets(*restored), 2u);
  auto list = *snippets_snapshot();
  ASSERT_EQ(list.size(), 1u);  // the second record replaced the first
  EXPECT_EQ(list[0].abbreviation, "again");
  EXPECT_EQ(forgotten_, (std::vector<std::string>{"b", "b"}));
}

TEST_F(Bulk, AFailedSaveKeepsTheChangeAndRecordsNoTombstone) {
  write_store(json::array({snippet("a", "1")}));
  ASSERT_EQ(snippets_snapshot()->size(), 1u);
  std::filesystem::remove(file("snippets.json"));
  std::filesystem::create_directory(file("snippets.json"));  // the rename cannot replace a folder
  auto r = snippet_delete("a");
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().starts_with("Save error: ")) << r.error();
  EXPECT_TRUE(snippets_snapshot()->empty());
  EXPECT_TRUE(tombstones_.empty());
}

}  // namespace
}  // namespace quillon::snippets
