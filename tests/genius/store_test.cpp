// The genius store's file, its repairs and its editing operations: create
// and update rules, folders, moves and order, bulk changes, deletions and
// their tombstones.
#include <algorithm>

#include "fixture.h"
#include "core/strict_json.h"
#include "genius/genius_edit.h"

namespace quillon::genius {
namespace {

using nlohmann::json;
using testing::GeniusTest;

using Store = GeniusTest;

GeniusSnippet stored(const std::string& id) {
  auto r = genius_snippet_get(id);
  return r && *r ? **r : GeniusSnippet{};
}

TEST_F(Store, LoadsWithRepairsAndWritesBackItsForm) {
  // g1 in a missing folder; f2's parent is missing (both links are kept);
  // f3 <-> f4 form a cycle.
  write_store(json::array({genius("g1", "a", {{"folderId", "gone"}, {"title", nullptr}}), genius("g2", "b")}),
              json::array({folder("f2", "gone"), folder("f3", "f4"), folder("f4", "f3")}));
  auto all = *genius_snippets_snapshot();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].folderId, "gone");
  EXPECT_FALSE(all[0].title);
  EXPECT_EQ(all[1].sortOrder, 0);
  EXPECT_FALSE(all[1].disabled);
  auto folders = *genius_folders_snapshot();
  EXPECT_EQ(folders[0].parentId, "gone");
  // The cycle stays, and every walk over it ends.
  snippets::SnippetFolderCreate under;
  under.name = "n";
  under.parentId = "f4";
  auto made = genius_folder_create(under);
  ASSERT_TRUE(made);
  EXPECT_TRUE(genius_folder_delete("f3"));
  EXPECT_EQ(tombstones_, (std::vector<std::string>{"f3", "f4", made->id}));
  EXPECT_FALSE(read_json().contains("ownerId"));

  // A store without folders is written without the key.
  EXPECT_TRUE(genius_folder_delete("f2"));
  auto text = read();
  EXPECT_FALSE(json::parse(text).contains("folders")) << text;
  EXPECT_NE(text.find("\n  \"snippets\": [\n    {\n      \"id\": \"g1\","), std::string::npos) << text;
  EXPECT_NE(text.back(), '\n');
}

TEST_F(Store, AnUnreadableFileIsSetAsideAndNeverReplacedByAnEmptyStore) {
  // useCount is required: the whole file is unreadable.
  json bad = json::array({genius("g1", "a")});
  bad[0].erase("useCount");
  write(json{{"snippets", bad}}.dump());
  std::string original = read();
  EXPECT_TRUE(genius_snippets_snapshot()->empty());
  auto aside = files_starting("genius_snippets.json.invalid-");
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_EQ(quillon::testing::read_file(dir() / aside[0]), original);
  EXPECT_FALSE(std::filesystem::exists(file()));  // nothing written until a change
  GeniusSnippetCreate c;
  c.abbreviation = "new";
  ASSERT_TRUE(genius_create(c));
  EXPECT_EQ(read_json()["snippets"].size(), 1u);
  EXPECT_EQ(quillon::testing::read_file(dir() / aside[0]), original);
}

TEST_F(Store, CreateAndUpdateKeepATriggerOrATitle) {
  write_store(json::array({genius("g1", "a", {{"folderId", "f"}, {"title", "T"}})}), json::array({folder("f")}));
  GeniusSnippetCreate blank;
  blank.abbreviation = "  ";
  blank.title = " ";
  EXPECT_EQ(genius_create(blank).error(), kNeedsTrigger);
  blank.title = "Only a title";
  auto made = genius_create(blank);
  ASSERT_TRUE(made);
  EXPECT_EQ(made->abbreviation, "  ");  // stored as given
  EXPECT_EQ(made->sortOrder, 0);        // the first at the top level
  GeniusSnippetCreate in_folder;
  in_folder.abbreviation = "b";
  in_folder.folderId = "f";
  EXPECT_EQ(genius_create(in_folder)->sortOrder, 1);

  clock_->advance(std::chrono::seconds(1));
  GeniusSnippetUpdate disable;
  disable.disabled = true;
  auto s = genius_update("g1", disable);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->title, "T");  // an absent title keeps the stored one
  EXPECT_EQ(s->folderId, "f");
  EXPECT_EQ(s->updatedAt, "2025-12-06T05:46:41+00:00");
  EXPECT_EQ(s->createdAt, kOld);

  auto clear = genius_update_from_json(*core::parse_json(R"({"title": null, "folderId": null})", core::JsonForm::Value));
  ASSERT_TRUE(clear);
  s = genius_update("g1", *clear);
  EXPECT_FALSE(s->title);
  EXPECT_FALSE(s->folderId);
  GeniusSnippetUpdate strip;
  strip.abbreviation = " ";
  EXPECT_EQ(genius_update("g1", strip).error(), kNeedsTrigger);
  EXPECT_EQ(stored("g1").abbreviation, "a");  // unchanged
  EXPECT_EQ(genius_update("nope", {}).error(), "Genius snippet not found: nope");
}

TEST_F(Store, FolderDepthMovesAndOrder) {
  write_store(json::array({genius("g1", "a"), genius("g2", "b", {{"folderId", "d1"}, {"sortOrder", 4}}), genius("g3", "c")}),
              json::array({folder("d1"), folder("d2", "d1"), folder("d3", "d2")}));
  snippets::SnippetFolderCreate under;
  under.name = "n";
  under.parentId = "d2";
  EXPECT_TRUE(genius_folder_create(under));
  under.parentId = "d3";
  EXPECT_EQ(genius_folder_create(under).error(), "Maximum folder nesting depth (3 levels) exceeded");
  snippets::SnippetFolderUpdate up;
  up.parentId = std::optional<std::string>("d3");
  EXPECT_EQ(genius_folder_update("d1", up).error(), "Maximum folder nesting depth (3 levels) exceeded");
  up.parentId = std::optional<std::string>("d2");
  EXPECT_EQ(genius_folder_update("d1", up).error(), "Cannot create circular folder reference");

  ASSERT_TRUE(genius_move_to_folder({"g3", "g1", "missing"}, std::string("d1")));
  auto all = *genius_snippets_snapshot();
  EXPECT_EQ(all[2].sortOrder, 5);  // after g2's 4
  EXPECT_EQ(all[0].sortOrder, 6);

  using RI = snippets::ReorderItem;
  EXPECT_EQ(genius_reorder(std::string("d1"), {{RI::Kind::Snippet, "g2"}, {RI::Kind::Snippet, "zz"}}).error(),
            "Genius snippet not found: zz");
  EXPECT_EQ(genius_reorder(std::string("d1"), {{RI::Kind::Folder, "d1"}}).error(), "Folder d1 is not in target container");
  EXPECT_EQ(stored("g2").sortOrder, 4);  // nothing changed
  ASSERT_TRUE(genius_reorder(std::string("d1"), {{RI::Kind::Folder, "d2"}, {RI::Kind::Snippet, "g1"}}));
  EXPECT_EQ(stored("g1").sortOrder, 1);

  // Deleting a folder keeps its genius snippets, at the top level.
  ASSERT_TRUE(genius_folder_delete("d1"));
  auto all_now = *genius_snippets_snapshot();
  for (const auto& s : all_now) EXPECT_FALSE(s.folderId) << s.id;
  EXPECT_EQ(tombstones_.size(), 4u);
}

TEST_F(Store, BulkChangesCountAndLeaveUnchangedRecordsAlone) {
  write_store(json::array({genius("g1", "a", {{"tags", {"x"}}}), genius("g2", "b", {{"tags", {"X", "y"}}, {"disabled", true}}),
                           genius("g3", "c", {{"tags", {"x"}}})}));
  clock_->advance(std::chrono::seconds(5));
  struct Case {
    const char* name;
    std::function<core::Result<uint32_t>()> run;
    uint32_t count;
    std::vector<bool> disabled;
  };
  const Case cases[] = {
      {"disable by tag (exact case)", [] { return bulk_set_genius_disabled_by_tag("x", true); }, 2, {true, true, true}},
      {"again: nothing to change", [] { return bulk_set_genius_disabled_by_tag("x", true); }, 0, {true, true, true}},
      {"enable only y", [] { return bulk_enable_only_genius_with_tag("y"); }, 1, {true, false, true}},
      {"enable all", [] { return bulk_enable_all_genius(); }, 2, {false, false, false}},
      {"toggle two, one unknown", [] { return bulk_toggle_disabled_genius({"g1", "g3", "nope"}); }, 2, {true, false, true}},
  };
  for (const auto& c : cases) {
    auto r = c.run();
    ASSERT_TRUE(r) << c.name;
    EXPECT_EQ(*r, c.count) << c.name;
    auto all = *genius_snippets_snapshot();
    for (size_t i = 0; i < all.size(); ++i) EXPECT_EQ(all[i].disabled, c.disabled[i]) << c.name << " " << all[i].id;
  }

  write_store(json::array({genius("g1", "a", {{"tags", {"x"}}}), genius("g2", "b")}));
  genius_store_reset();
  EXPECT_EQ(*bulk_add_tags_genius({"g1"}, {"x"}), 0u);
  EXPECT_EQ(stored("g1").updatedAt, kOld);  // nothing changed, nothing stamped
  EXPECT_EQ(*bulk_add_tags_genius({"g1", "g2"}, {"z", "x", "z"}), 2u);
  EXPECT_EQ(stored("g1").tags, (std::vector<std::string>{"x", "z"}));
  EXPECT_EQ(stored("g2").tags, (std::vector<std::string>{"z", "x"}));
  EXPECT_EQ(*bulk_remove_tags_genius({"g2"}, {"x", "q"}), 1u);
  EXPECT_EQ(stored("g2").tags, (std::vector<std::string>{"z"}));
  EXPECT_NE(stored("g2").updatedAt, kOld);
}

TEST_F(Store, DeleteThenRestoreLeavesNoTombstone) {
  write_store(json::array({genius("g1", "a"), genius("g2", "b"), genius("g3", "c")}));
  auto kept = *genius_snippets_snapshot();
  EXPECT_EQ(genius_delete("zz").error(), "Genius snippet not found: zz");
  ASSERT_TRUE(genius_delete("g1"));
  EXPECT_EQ(*bulk_delete_genius({"g2", "g2", "nope"}), 1u);
  EXPECT_EQ(tombstones_, (std::vector<std::string>{"g1", "g2"}));
  EXPECT_EQ(*bulk_restore_genius({kept[1], kept[0]}), 2u);
  EXPECT_TRUE(tombstones_.empty());
  auto all = *genius_snippets_snapshot();
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[1], kept[1]);  // back unchanged, at the end in the given order
  EXPECT_EQ(all[2], kept[0]);
  EXPECT_EQ(*bulk_restore_genius({}), 0u);
}

TEST_F(Store, SaveStampsTheOwnerAndCountsUseWithoutTouchingUpdatedAt) {
  write_store(json::array({genius("g1", "a")}));
  auth::auth_session_set({"user-9", "u@example.com", "token", "fp", "2025-12-06T05:00:00+00:00"});
  app::set_current_user_provider(auth::current_user_id);
  ASSERT_TRUE(genius_use_count_increment("g1"));
  ASSERT_TRUE(genius_use_count_increment("unknown"));
  auto j = read_json();
  EXPECT_EQ(j["ownerId"], "user-9");
  EXPECT_EQ(j["snippets"][0]["useCount"], 1);
  EXPECT_EQ(j["snippets"][0]["updatedAt"], kOld);
}

}  // namespace
}  // namespace quillon::genius
