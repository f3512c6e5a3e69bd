// The snippet and template stores as the expansion check's sources: the
// items follow the stores through changes and keep aliases, rich text, the
// disabled flag and a template's clipboard contents.
#include "../snippets/fixture.h"
#include "expansion/snippet_source.h"
#include "expansion/template_source.h"
#include "templates/template_store.h"
#include "snippets/snippet_edit.h"

namespace quillon::expansion {
namespace {

class SnippetSource : public snippets::testing::SnippetTest {
 protected:
  std::vector<SnippetItem> items() {
    auto list = snippet_source_items();
    EXPECT_TRUE(list.ok());
    return **list;
  }
};

TEST_F(SnippetSource, ItemsFollowTheStoreThroughChanges) {
  write_store({snippet("a", "addr", {{"aliases", {"adr"}}, {"isRichText", true}, {"content", "<b>1 Main St</b>"}}),
               snippet("b", "sig", {{"disabled", true}})});
  sign_in();

  auto first = items();
  ASSERT_EQ(first.size(), 2u);
  EXPECT_EQ(first[0].id, "a");
  EXPECT_EQ(first[0].abbreviation, "addr");
  EXPECT_EQ(first[0].aliases, std::vector<std::string>{"adr"});
  EXPECT_TRUE(first[0].isRichText);
  EXPECT_EQ(first[0].content, "<b>1 Main St</b>");
  EXPECT_TRUE(first[1].disabled);

  // An unchanged store answers the same list; a change is seen at once.
  EXPECT_EQ(snippet_source_items()->get(), snippet_source_items()->get());
  snippets::SnippetUpdate u;
  u.abbreviation = "home";
  ASSERT_TRUE(snippets::snippet_update("a", u).ok());
  ASSERT_TRUE(snippets::snippet_delete("b").ok());
  auto after = items();
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(after[0].abbreviation, "home");
}

// Enabled templates only, with their clipboard contents (as the pipeline
// takes them, no JSON between) and preview; every change is seen at once.
TEST_F(SnippetSource, TemplatesFollowTheirStore) {
  using nlohmann::json;
  auto record = [](const std::string& id, json extra) {
    json t{{"id", id}, {"name", "n"}, {"abbreviation", "a-" + id}, {"tags", json::array()},
           {"createdAt", "2024-01-01T00:00:00+00:00"}, {"updatedAt", "2024-01-01T00:00:00+00:00"}};
    t.update(extra);
    return t;
  };
  templates::templates_store_reset();
  quillon::testing::write_file(
      dir() / "templates.json",
      json{{"templates",
            {record("a", {{"clipboardData", {{"plainText", "Dear team"}, {"html", "<p>Dear team</p>"}}}}),
             record("b", {{"clipboardData", {{"html", "<b>x</b>"}}}, {"disabled", true}})}}}
          .dump());
  auto list = template_source_items();
  ASSERT_TRUE(list.ok()) << list.error();
  ASSERT_EQ((*list)->size(), 1u);
  const auto& t = (**list)[0];
  EXPECT_EQ(t.id, "a");
  EXPECT_EQ(t.abbreviation, "a-a");
  EXPECT_EQ(t.preview, "Dear team");
  EXPECT_EQ(t.clipboard_data.h, "<p>Dear team</p>");

  EXPECT_EQ(template_source_items()->get(), list->get());
  templates::TemplateUpdate enable;
  enable.disabled = false;
  ASSERT_TRUE(templates::template_update("b", enable).ok());
  EXPECT_EQ((*template_source_items())->size(), 2u);
  ASSERT_TRUE(templates::template_delete("a").ok());
  ASSERT_EQ((*template_source_items())->size(), 1u);
  EXPECT_EQ((**template_source_items())[0].id, "b");
  templates::templates_store_reset();
}

}  // namespace
}  // namespace quillon::expansion
