// The snippet store as the expansion check's lookup: the items follow the
// store through changes, keep aliases, rich text and the disabled flag.
#include "fixture.h"
#include "expansion/expansion_sources.h"
#include "snippets/snippet_edit.h"
#include "expansion/snippet_source.h"

namespace quillon::snippets {
namespace {

class SnippetSource : public testing::SnippetTest {
 protected:
  void TearDown() override {
    keyboard::expansion_sources_reset();
    SnippetTest::TearDown();
  }
  std::vector<keyboard::SnippetItem> items() {
    auto src = keyboard::expansion_sources().snippets;
    EXPECT_TRUE(src);
    auto list = src();
    EXPECT_TRUE(list.ok());
    return **list;
  }
};

TEST_F(SnippetSource, ItemsFollowTheStoreThroughChanges) {
  write_store({snippet("a", "addr", {{"aliases", {"adr"}}, {"isRichText", true}, {"content", "<b>1 Main St</b>"}}),
               snippet("b", "sig", {{"disabled", true}})});
  sign_in();
  snippet_source_install();

  auto first = items();
  ASSERT_EQ(first.size(), 2u);
  EXPECT_EQ(first[0].id, "a");
  EXPECT_EQ(first[0].abbreviation, "addr");
  EXPECT_EQ(first[0].aliases, std::vector<std::string>{"adr"});
  EXPECT_TRUE(first[0].is_rich_text);
  EXPECT_EQ(first[0].content, "<b>1 Main St</b>");
  EXPECT_TRUE(first[1].disabled);

  // An unchanged store answers the same list; a change is seen at once.
  EXPECT_EQ(keyboard::expansion_sources().snippets()->get(), keyboard::expansion_sources().snippets()->get());
  SnippetUpdate u;
  u.abbreviation = "home";
  ASSERT_TRUE(snippet_update("a", u).ok());
  ASSERT_TRUE(snippet_delete("b").ok());
  auto after = items();
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(after[0].abbreviation, "home");
}

}  // namespace
}  // namespace quillon::snippets
