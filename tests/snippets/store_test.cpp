// Loading, saving, the bad-file rule, use counting and creation.
#include <functional>
#include <thread>

#include "app/deferred_save.h"
#include "app/json_file_store.h"
#include "fixture.h"
#include "snippets/snippet_commands.h"
#include "snippets/snippet_edit.h"
#include "snippets/snippet_stash.h"

namespace quillon::snippets {
namespace {

using nlohmann::json;
using testing::SnippetTest;

using StoreLoad = SnippetTest;

// A link to a folder that is gone stays as stored, in memory and through a
// save: a device that dropped it without a new updatedAt would hold another
// copy of the same version than the devices that did not.
TEST_F(StoreLoad, DanglingFolderLinksAreKeptThroughLoadAndSave) {
  write_store(json::array({snippet("a", "x", {{"folderId", "gone"}}), snippet("b", "y", {{"folderId", "f1"}})}),
              json::array({folder("f1"), folder("f2", "gone")}));
  std::string before = read("snippets.json");
  auto list = *snippets_snapshot();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].folderId, "gone");
  EXPECT_EQ(list[1].folderId, "f1");
  auto folders = *snippet_folders_snapshot();
  EXPECT_EQ(folders[1].parentId, "gone");
  EXPECT_EQ(read("snippets.json"), before);  // loading never writes

  ASSERT_TRUE(snippet_use_count_increment("b"));
  ASSERT_TRUE(snippet_counts_flush());
  auto file = read_json("snippets.json");
  EXPECT_EQ(file["snippets"][0]["folderId"], "gone");
  EXPECT_EQ(file["snippets"][0]["updatedAt"], "2024-01-01T00:00:00+00:00");
  EXPECT_EQ(file["snippets"][1]["useCount"], 1);
  EXPECT_EQ(file["folders"][1]["parentId"], "gone");
}

TEST_F(StoreLoad, WritesTheFileFormatExactly) {
  write_store(json::array({snippet("a", "x")}));
  ASSERT_TRUE(snippet_use_count_increment("a"));
  ASSERT_TRUE(snippet_counts_flush());
  std::string text = read("snippets.json");
  std::string expected_start = R"({
  "snippets": [
    {
      "id": "a",
      "name": "n-a",
      "abbreviation": "x",
      "content": "c-a",
      "tags": [],
      "createdAt": "2024-01-01T00:00:00+00:00",
      "updatedAt": "2024-01-01T00:00:00+00:00",
      "useCount": 1,
      "disabled": false,
      "isRichText": false,
      "sortOrder": 0
    }
  ],
  "settings": {)";
  EXPECT_EQ(text.substr(0, expected_start.size()), expected_start);
  EXPECT_EQ(text.back(), '}');
  EXPECT_EQ(read_json("snippets.json").contains("folders"), false);
  EXPECT_EQ(read_json("snippets.json").contains("ownerId"), false);
}

TEST_F(StoreLoad, PositionalRecordsAndNullOptionalsRead) {
  write("snippets.json", R"({"snippets": [["a", "n", "x", [], null, "c", ["t"], null, "t1", "t2", 3]],
                            "settings": {}, "folders": [], "ownerId": null})");
  auto list = *snippets_snapshot();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].useCount, 3u);
  EXPECT_FALSE(list[0].title);
  EXPECT_EQ(list[0].tags, std::vector<std::string>{"t"});
}

TEST_F(StoreLoad, AnUnreadableFileIsSetAsideAndNeverOverwritten) {
  const std::vector<std::string> bad = {
      R"({"snippets": [{"id": "a", "name": "n", "abbreviation": "x", "content": "c", "createdAt": "t", "updatedAt": "t", "useCount": 0}], "settings": {}})",
      R"({"snippets": [{"id": "a", "name": "n", "abbreviation": "x", "content": "c", "tags": [], "createdAt": "t", "updatedAt": "t", "useCount": -1}], "settings": {}})",
      R"({"snippets": [], "settings": {}, "snippets": []})",
      R"({"snippets": []})",
      "{not json",
  };
  for (const auto& text : bad) {
    SCOPED_TRACE(text);
    std::filesystem::remove_all(dir());
    std::filesystem::create_directories(dir());
    snippets_store_reset();
    write("snippets.json", text);
    EXPECT_TRUE(snippets_snapshot()->empty());
    EXPECT_FALSE(exists("snippets.json"));
    auto aside = files_starting("snippets.json.invalid-");
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(quillon::testing::read_file(aside[0]), text);

    SnippetCreate req;
    req.name = "new";
    req.abbreviation = "nw";
    req.content = "c";
    ASSERT_TRUE(snippet_create(req));
    EXPECT_EQ(read_json("snippets.json")["snippets"].size(), 1u);
    EXPECT_EQ(quillon::testing::read_file(aside[0]), text);
  }
}

TEST_F(StoreLoad, AMinimalFileLoadsWithDefaults) {
  write("snippets.json", R"({"snippets": [], "settings": {}})");
  EXPECT_TRUE(snippets_snapshot()->empty());
  EXPECT_TRUE(snippet_folders_snapshot()->empty());
  EXPECT_TRUE(files_starting("snippets.json.invalid-").empty());
}

TEST_F(StoreLoad, ReloadKeepsTheValueOnABadFileAndTakesAGoodOne) {
  write_store(json::array({snippet("a", "x")}));
  ASSERT_EQ(snippets_snapshot()->size(), 1u);
  write("snippets.json", "[");
  auto r = snippets_reload();
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().starts_with("Failed to reload data: EOF while parsing a list"));
  EXPECT_EQ(snippets_snapshot()->size(), 1u);
  write_store(json::array({snippet("a", "x"), snippet("b", "y")}));
  ASSERT_TRUE(snippets_reload());
  EXPECT_EQ(snippets_shared()->size(), 2u);
  EXPECT_EQ(snippet_by_id("b")->value().abbreviation, "y");
}

TEST_F(StoreLoad, UseCountOfAnUnknownIdWritesNothing) {
  ASSERT_TRUE(snippet_use_count_increment("nope"));
  EXPECT_FALSE(exists("snippets.json"));
}

using UseCounts = SnippetTest;

TEST_F(UseCounts, AreCountedInMemoryAndWrittenTogetherOneSecondAfterTheFirst) {
  using namespace std::chrono_literals;
  write_store(json::array({snippet("a", "x"), snippet("b", "y")}));
  ASSERT_EQ(snippets_snapshot()->size(), 2u);
  const std::string before = read("snippets.json");
  for (const char* id : {"a", "b", "a", "a"}) ASSERT_TRUE(snippet_use_count_increment(id));
  // In the store at once; nothing written, not even the sync change record.
  EXPECT_EQ(snippet_by_id("a")->value().useCount, 3u);
  EXPECT_EQ(read("snippets.json"), before);
  EXPECT_FALSE(exists("sync_state.json"));
  ASSERT_TRUE(clock_->await_waiters(1));
  clock_->advance(999ms);
  EXPECT_EQ(read("snippets.json"), before);
  clock_->advance(1ms);
  app::deferred_save_threads().wait_idle();
  auto file = read_json("snippets.json");
  EXPECT_EQ(file["snippets"][0]["useCount"], 3);
  EXPECT_EQ(file["snippets"][1]["useCount"], 1);
  EXPECT_EQ(file["snippets"][0]["updatedAt"], "2024-01-01T00:00:00+00:00");
  EXPECT_TRUE(exists("sync_state.json"));
  // Nothing waits any more: a later second writes nothing.
  const std::string after = read("snippets.json");
  clock_->advance(5s);
  app::deferred_save_threads().wait_idle();
  EXPECT_EQ(read("snippets.json"), after);
}

TEST_F(UseCounts, ReachTheFileWhenSyncHoldsTheStoreOrAtTheFlushAndNeverAfterTheReset) {
  sign_in("user-7");
  write_store(json::array({snippet("a", "x")}));
  ASSERT_EQ(snippets_snapshot()->size(), 1u);

  ASSERT_TRUE(snippet_use_count_increment("a"));
  {
    // Sync looks at the file under the hold: it sees the count.
    auto held = app::json_store_hold("snippets.json");
    ASSERT_TRUE(held);
    EXPECT_EQ(read_json("snippets.json")["snippets"][0]["useCount"], 1);
  }
  ASSERT_TRUE(snippet_use_count_increment("a"));
  ASSERT_TRUE(snippet_counts_flush());  // the account's end, the exit
  auto file = read_json("snippets.json");
  EXPECT_EQ(file["snippets"][0]["useCount"], 2);
  EXPECT_EQ(file["ownerId"], "user-7");
  // A count the account's end forgot (the next account's files are in place)
  // is never written.
  ASSERT_TRUE(snippet_use_count_increment("a"));
  snippets_store_reset();
  clock_->advance(std::chrono::seconds(2));
  app::deferred_save_threads().wait_idle();
  EXPECT_EQ(read_json("snippets.json")["snippets"][0]["useCount"], 2);
}

using Create = SnippetTest;

TEST_F(Create, NormalisesAliasesAndNumbersWithinTheFolder) {
  write_store(json::array({snippet("a", "x", {{"folderId", "f"}, {"sortOrder", 4}}), snippet("b", "y", {{"sortOrder", 9}})}),
              json::array({folder("f")}));
  SnippetCreate req;
  req.name = "n";
  req.abbreviation = " abc ";
  req.aliases = {"x", " x ", "", "abc"};
  req.content = "c";
  req.folderId = "f";
  auto s = snippet_create(req);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->abbreviation, " abc ");
  EXPECT_EQ(s->aliases, std::vector<std::string>{"x"});
  EXPECT_EQ(s->sortOrder, 5);
  EXPECT_EQ(s->createdAt, kStartText);
  EXPECT_EQ(s->updatedAt, kStartText);
  EXPECT_EQ(s->id.size(), 36u);
  EXPECT_EQ(s->id[14], '4');
  req.folderId = "empty";
  EXPECT_EQ(snippet_create(req)->sortOrder, 0);
  EXPECT_EQ(snippet_triggers(*s), (std::vector<std::string>{"abc", "x"}));
}

TEST_F(Create, AppliesTheStashRule) {
  SnippetCreate req;
  req.name = "n";
  req.abbreviation = "  ";
  req.title = "   ";
  req.content = "c";
  auto s = snippet_create(req);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->folderId, "__system_stashed__");
  auto folders = *snippet_folders_snapshot();
  ASSERT_EQ(folders.size(), 1u);
  EXPECT_EQ(folders[0].name, "Stashed");
  EXPECT_EQ(folders[0].color, "#f59e0b");
  EXPECT_EQ(folders[0].sortOrder, -1);

  req.title = "Title";
  req.folderId = "__system_stashed__";
  EXPECT_FALSE(snippet_create(req)->folderId);
}

using Stash = SnippetTest;

TEST_F(Stash, RequiresSignInAndFilesTheTextInTheSystemFolder) {
  // The radial menu's stash calls the store directly: it is gated too.
  EXPECT_EQ(cmd_stash_snippet("text", std::nullopt, std::nullopt).error(), "Not authenticated");
  EXPECT_EQ(snippet_stash("text", std::nullopt, false).error(), "Not authenticated");
  EXPECT_FALSE(exists("snippets.json"));
  sign_in();
  auto s = snippet_stash("text", std::nullopt, false);
  ASSERT_TRUE(s);
  auto file = read_json("snippets.json");
  auto rec = file["snippets"][0];
  EXPECT_EQ(rec["name"], "");
  EXPECT_EQ(rec["abbreviation"], "");
  EXPECT_FALSE(rec.contains("aliases"));
  EXPECT_FALSE(rec.contains("title"));
  EXPECT_EQ(rec["folderId"], "__system_stashed__");
  EXPECT_EQ(file["folders"].size(), 1u);
  ASSERT_TRUE(snippet_stash("text", "named", true));
  EXPECT_EQ(snippet_folders_snapshot()->size(), 1u);
  EXPECT_EQ(snippets_snapshot()->size(), 2u);
}

TEST_F(Stash, ReconcileRefilesMisplacedSnippetsAndForgetsTheFolderTombstone) {
  write_store(json::array({snippet("a", "abc", {{"folderId", "__system_stashed__"}}), snippet("b", " "),
                           snippet("c", "ok")}),
              json::array({folder("__system_stashed__")}));
  clock_->advance(std::chrono::seconds(5));
  stash_reconcile();
  auto list = *snippets_snapshot();
  EXPECT_FALSE(list[0].folderId);
  EXPECT_EQ(list[0].updatedAt, "2025-12-06T05:46:45+00:00");
  EXPECT_EQ(list[1].folderId, "__system_stashed__");
  EXPECT_EQ(list[2].updatedAt, "2024-01-01T00:00:00+00:00");
  EXPECT_TRUE(forgotten_.empty());  // the folder was there already
  EXPECT_TRUE(read("snippets.json").find("05:46:45") != std::string::npos);
}

TEST_F(Stash, ReconcileCreatesAMissingFolderAndForgetsItsTombstone) {
  write_store(json::array({snippet("b", " ")}));
  stash_reconcile();
  EXPECT_EQ(snippets_snapshot()->at(0).folderId, "__system_stashed__");
  EXPECT_EQ(forgotten_, std::vector<std::string>{"__system_stashed__"});
  EXPECT_EQ(read_json("snippets.json")["folders"][0]["id"], "__system_stashed__");
}

TEST_F(Stash, ReconcileWithNothingToDoWritesNothing) {
  write_store(json::array({snippet("c", "ok")}));
  std::string before = read("snippets.json");
  stash_reconcile();
  EXPECT_EQ(read("snippets.json"), before);
  EXPECT_TRUE(forgotten_.empty());
}

TEST_F(Stash, TheBackgroundLoadRefilesBeforeAnyoneElseSeesTheStore) {
  write_store(json::array({snippet("a", "abc", {{"folderId", "__system_stashed__"}}), snippet("b", " ")}),
              json::array({folder("__system_stashed__")}));
  clock_->advance(std::chrono::seconds(5));
  std::thread loader;
  // The thread starts late: the call must not come back before it holds the
  // store, or the reads below would load the file unprepared themselves.
  auto st = snippets_store_init_in_background([&](std::function<void()> body) -> core::Status {
    loader = std::thread([this, body = std::move(body)] {
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      sign_in();  // the session restored meanwhile: the steps still see the account as at the call
      body();
    });
    return {};
  });
  ASSERT_TRUE(st.ok());
  std::vector<Snippet> seen;
  std::thread reader([&] { seen = *snippets_snapshot(); });
  auto list = *snippets_snapshot();
  reader.join();
  loader.join();
  for (const auto* l : {&list, &seen}) {
    ASSERT_EQ(l->size(), 2u);
    EXPECT_FALSE((*l)[0].folderId);
    EXPECT_EQ((*l)[1].folderId, "__system_stashed__");
  }
  EXPECT_EQ(seen[0].updatedAt, "2025-12-06T05:46:45+00:00");
  // Saved as the start-up re-filing is.
  auto file = read_json("snippets.json");
  EXPECT_EQ(file["snippets"][1]["folderId"], "__system_stashed__");
  EXPECT_EQ(file["snippets"][0]["updatedAt"], "2025-12-06T05:46:45+00:00");
  EXPECT_FALSE(file.contains("ownerId"));  // nobody was signed in at the call

  // Nothing to re-file: nothing written.
  snippets_store_reset();
  const std::string before = read("snippets.json");
  ASSERT_TRUE(snippets_store_init_in_background([&](std::function<void()> body) -> core::Status {
                loader = std::thread(std::move(body));
                return {};
              }).ok());
  EXPECT_EQ(snippets_snapshot()->size(), 2u);
  loader.join();
  EXPECT_EQ(read("snippets.json"), before);
}

TEST_F(Stash, ABackgroundLoadThatCannotStartLeavesTheStoreToLoadOnFirstUse) {
  write_store(json::array({snippet("b", " ")}));
  auto st = snippets_store_init_in_background(
      [](std::function<void()>) -> core::Status { return core::err("no thread"); });
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error(), "no thread");
  auto list = snippets_snapshot();  // does not wait for a load that never runs
  ASSERT_TRUE(list.ok());
  EXPECT_FALSE(list->at(0).folderId);
  stash_reconcile();
  EXPECT_EQ(snippets_snapshot()->at(0).folderId, "__system_stashed__");
}

TEST_F(Stash, CreationFromSelectionEmitsTheTextOrOnlyLogs) {
  std::vector<std::string> emitted;
  auto emit = [&](const std::string& content) -> core::Status {
    emitted.push_back(content);
    return {};
  };
  snippet_creation_from_selection_run([] { return core::Result<SelectedText>(SelectedText{"", "ax"}); }, emit);
  snippet_creation_from_selection_run([] { return core::Result<SelectedText>(core::err("no focus")); }, emit);
  EXPECT_EQ(emitted, std::vector<std::string>{""});
}

// The edits that name the stretch they changed name it truly: every item
// outside it is the one it was, in its place, and two edits in a row make
// one stretch; an edit that names none leaves readers to compare.
TEST_F(StoreLoad, EditsNameTheStretchTheyChanged) {
  write_store(json::array({snippet("a", "xa"), snippet("b", "xb"), snippet("c", "xc"), snippet("b", "xb2"),
                           snippet("d", "xd")}));
  auto same_item = [](const Snippet& x, const Snippet& y) {
    return x.id == y.id && x.abbreviation == y.abbreviation && x.aliases == y.aliases && x.disabled == y.disabled &&
           x.useCount == y.useCount && x.content == y.content;
  };
  // The stretch fits the lists and covers every difference between them.
  auto covers = [&](const std::vector<Snippet>& before, const std::vector<Snippet>& after,
                    const core::ListStretch& st) -> ::testing::AssertionResult {
    if (st.at + st.removed > before.size() || after.size() != before.size() - st.removed + st.added)
      return ::testing::AssertionFailure() << "the stretch does not fit the lists";
    for (size_t i = 0; i < st.at; ++i)
      if (!same_item(before[i], after[i])) return ::testing::AssertionFailure() << "item " << i << " changed";
    for (size_t j = 0; st.at + st.removed + j < before.size(); ++j)
      if (!same_item(before[st.at + st.removed + j], after[st.at + st.added + j]))
        return ::testing::AssertionFailure() << "the item " << j << " after the stretch changed";
    return ::testing::AssertionSuccess();
  };
  struct Step {
    const char* what;
    std::function<void()> edit;
    core::ListStretch expected;
  };
  const Step steps[] = {
      {"update",
       [] {
         SnippetUpdate u;
         u.abbreviation = "xc!";
         ASSERT_TRUE(snippet_update("c", u));
       },
       {2, 1, 1}},
      {"use count", [] { ASSERT_TRUE(snippet_use_count_increment("d")); }, {4, 1, 1}},
      {"create",
       [] {
         SnippetCreate c;
         c.name = "e";
         c.abbreviation = "xe";
         ASSERT_TRUE(snippet_create(c));
       },
       {5, 0, 1}},
      // Both snippets with the id go, and what stood between them stays.
      {"delete", [] { ASSERT_TRUE(snippet_delete("b")); }, {1, 3, 1}},
  };
  for (const Step& step : steps) {
    auto before = snippets_shared();
    step.edit();
    auto after = snippets_shared();
    auto stretch = snippets_stretch_between(before, after);
    ASSERT_TRUE(stretch) << step.what;
    EXPECT_EQ(*stretch, step.expected) << step.what;
    EXPECT_TRUE(covers(*before, *after, *stretch)) << step.what;
  }
  // Two edits in a row, asked for at once.
  auto before = snippets_shared();
  ASSERT_TRUE(snippet_use_count_increment("a"));
  SnippetUpdate disable;
  disable.disabled = true;
  ASSERT_TRUE(snippet_update("d", disable));
  auto after = snippets_shared();
  auto stretch = snippets_stretch_between(before, after);
  ASSERT_TRUE(stretch);
  EXPECT_TRUE(covers(*before, *after, *stretch));
  // An edit that names nothing breaks the chain; so does a reload.
  before = snippets_shared();
  ASSERT_TRUE(bulk_toggle_disabled_snippets({"a"}));
  EXPECT_FALSE(snippets_stretch_between(before, snippets_shared()));
  before = snippets_shared();
  ASSERT_TRUE(snippets_reload());
  EXPECT_FALSE(snippets_stretch_between(before, snippets_shared()));
}

}  // namespace
}  // namespace quillon::snippets
