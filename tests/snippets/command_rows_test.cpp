// The snippet rows of the command table, called through the dispatcher: the
// gate, the argument records' texts and the replies.
#include "commands/dispatch_helper.h"
#include "commands/dispatcher.h"
#include "fixture.h"

namespace quillon::snippets {
namespace {

using quillon::testing::dispatch;
using nlohmann::json;

class CommandRows : public testing::SnippetTest {
 protected:
  const commands::CommandTable& table() { return commands::command_table(); }
};

TEST_F(CommandRows, ArgumentsAreReadBeforeTheGate) {
  EXPECT_EQ(dispatch(table(), "get_all_snippets", "{}").error(), "Not authenticated");
  EXPECT_EQ(dispatch(table(), "stash_snippet", R"({"content": "x"})").error(), "Not authenticated");
  EXPECT_EQ(dispatch(table(), "create_snippet", R"({"snippet": {"name": "n", "abbreviation": "a", "content": "c"}})").error(),
            "invalid args `snippet` for command `create_snippet`: missing field `tags`");
  EXPECT_EQ(dispatch(table(), "snippets_reorder", R"({"items": [{"kind": "note", "id": "x"}]})").error(),
            "invalid args `items` for command `snippets_reorder`: unknown variant `note`, expected `snippet` or `folder`");
  EXPECT_EQ(dispatch(table(), "update_snippet", R"({"id": "a", "snippet": {"disabled": "yes"}})").error(),
            "invalid args `snippet` for command `update_snippet`: invalid type: string \"yes\", expected a boolean");
  EXPECT_FALSE(exists("snippets.json"));
}

TEST_F(CommandRows, RecordArraysMustGiveEveryField) {
  sign_in();
  struct Case {
    const char* command;
    const char* body;
    const char* error;
  };
  const Case cases[] = {
      {"create_snippet_folder", R"({"folder": ["n"]})",
       "invalid args `folder` for command `create_snippet_folder`: invalid length 1, expected struct "
       "SnippetFolderCreate with 3 elements"},
      {"create_snippet", R"({"snippet": ["n", "a"]})",
       "invalid args `snippet` for command `create_snippet`: invalid length 2, expected struct SnippetCreate with 8 "
       "elements"},
      {"create_snippet", R"({"snippet": ["n", "a", [], null, "c", []]})",
       "invalid args `snippet` for command `create_snippet`: invalid length 6, expected struct SnippetCreate with 8 "
       "elements"},
      {"update_snippet_folder", R"({"id": "f", "folder": []})",
       "invalid args `folder` for command `update_snippet_folder`: invalid length 0, expected struct "
       "SnippetFolderUpdate with 4 elements"},
      {"snippets_reorder", R"({"items": [["folder"]]})",
       "invalid args `items` for command `snippets_reorder`: invalid length 1, expected struct ReorderItem with 2 "
       "elements"},
  };
  for (const auto& c : cases) EXPECT_EQ(dispatch(table(), c.command, c.body).error(), c.error) << c.body;
  EXPECT_TRUE(dispatch(table(), "get_snippet_folders", "{}").value().empty());
  EXPECT_TRUE(dispatch(table(), "get_all_snippets", "{}").value().empty());

  auto full = dispatch(table(), "create_snippet_folder", R"({"folder": ["n", null, "#fff"]})");
  ASSERT_TRUE(full.ok) << full.json;
  EXPECT_EQ(full.value()["name"], "n");
  EXPECT_EQ(full.value()["color"], "#fff");
  EXPECT_FALSE(full.value().contains("parentId"));
}

TEST_F(CommandRows, SignedInRoundTrip) {
  sign_in();
  auto made = dispatch(table(), "create_snippet", R"({"snippet": {"name": "n", "abbreviation": "sig", "title": "T", "content": "c", "tags": []}})");
  ASSERT_TRUE(made.ok) << made.json;
  std::string id = made.value()["id"];
  EXPECT_EQ(made.value()["sortOrder"], 0);
  EXPECT_FALSE(made.value().contains("aliases"));

  // The popup's disable keeps the title.
  auto upd = dispatch(table(), "update_snippet", json{{"id", id}, {"snippet", {{"disabled", true}}}}.dump());
  ASSERT_TRUE(upd.ok) << upd.json;
  EXPECT_EQ(upd.value()["title"], "T");
  EXPECT_EQ(upd.value()["disabled"], true);
  EXPECT_EQ(dispatch(table(), "update_snippet", R"({"id": "zz", "snippet": {}})").error(), "Snippet not found: zz");

  EXPECT_EQ(dispatch(table(), "get_snippet", json{{"id", id}}.dump()).value()["abbreviation"], "sig");
  EXPECT_EQ(dispatch(table(), "get_snippet", R"({"id": "none"})").json, "null");
  EXPECT_EQ(dispatch(table(), "get_all_snippets", "{}").value().size(), 1u);

  auto folder = dispatch(table(), "create_snippet_folder", R"({"folder": {"name": "F", "color": null}})");
  ASSERT_TRUE(folder.ok) << folder.json;
  EXPECT_FALSE(folder.value().contains("color"));
  std::string fid = folder.value()["id"];
  EXPECT_TRUE(dispatch(table(), "move_snippets_to_folder", json{{"ids", {id}}, {"folderId", fid}}.dump()).ok);
  EXPECT_EQ(dispatch(table(), "bulk_toggle_disabled_snippets", json{{"ids", {id}}}.dump()).json, "1");
  EXPECT_EQ(dispatch(table(), "update_snippet_folder", R"({"id": "__system_stashed__", "folder": {}})").error(),
            "Cannot modify the Stashed system folder");
  EXPECT_TRUE(dispatch(table(), "delete_snippet_folder", json{{"id", fid}}.dump()).ok);
  EXPECT_EQ(tombstones_.size(), 1u);
  EXPECT_TRUE(dispatch(table(), "delete_snippet", json{{"id", id}}.dump()).ok);
  EXPECT_EQ(dispatch(table(), "get_storage_directory", "{}").value(), dir().string());
  EXPECT_EQ(read_json("snippets.json")["ownerId"], "user-7");
}

TEST_F(CommandRows, ListRepliesAreTheTextOfTheRecordsValues) {
  sign_in();
  const std::string odd = "quote \" backslash \\ slash / tab \t line \n cr \r \b \f \x01 \x1f del \x7f";
  write_store(
      json::array({snippet("a", "x"),
                   snippet("b", "ü→日本🎉", {{"name", ""}, {"title", ""}, {"aliases", {"é", ""}}, {"content", odd},
                                            {"tags", {"", "t\u00e9"}}, {"folderId", "f1"}, {"useCount", 4294967295u},
                                            {"sortOrder", -3}, {"disabled", true}, {"isRichText", true}}),
                   snippet("c", "", {{"title", "T \"q\""}, {"content", ""}})}),
      json::array({folder("f1"), folder("f2", "f1")}));
  // One folder with every optional member and text that needs escapes.
  auto made = dispatch(table(), "create_snippet_folder", json{{"folder", {{"name", odd}, {"color", "#fff"}}}}.dump());
  ASSERT_TRUE(made.ok) << made.json;

  nlohmann::ordered_json snippets = nlohmann::ordered_json::array(), folders = nlohmann::ordered_json::array();
  const auto stored = snippets_snapshot();
  const auto stored_folders = snippet_folders_snapshot();
  for (const auto& s : *stored) snippets.push_back(snippet_to_value(s));
  for (const auto& f : *stored_folders) folders.push_back(snippet_folder_to_value(f));
  ASSERT_EQ(snippets.size(), 3u);
  ASSERT_EQ(folders.size(), 3u);
  EXPECT_EQ(dispatch(table(), "get_all_snippets", "{}").json, snippets.dump());
  EXPECT_EQ(dispatch(table(), "get_snippet_folders", "{}").json, folders.dump());
  // An empty store answers an empty list.
  write_store(json::array());
  ASSERT_TRUE(snippets_reload());
  EXPECT_EQ(dispatch(table(), "get_all_snippets", "{}").json, "[]");
}

}  // namespace
}  // namespace quillon::snippets
