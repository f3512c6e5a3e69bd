// Citations: a table of papers in the four styles, the style names, and the
// two commands.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fixture.h"
#include "references/citation/citation.h"

namespace quillon::references::testing {
namespace {

using nlohmann::json;
using ::testing::HasSubstr;

Paper journal_article() {
  Paper p = LibraryTest::paper("article", "Deep learning for cells...");
  p.authors = {{"John Ronald", "Smith", "0000-0002"}};
  p.journal = "Nature";
  p.year = 2019;
  p.volume = "12";
  p.issue = "3";
  p.pages = "45-67";
  p.doi = "10.1000/xyz";
  return p;
}

Paper anonymous_book() {
  Paper p = LibraryTest::paper("book", "{Braces} and 2019.");
  p.issue = "4";
  p.kind = PaperKind::Book;
  return p;
}

Paper seven_authors() {
  Paper p = LibraryTest::paper("seven", "123 456");
  p.authors = {{"ann b", "", std::nullopt}, {"", "Roe", std::nullopt}, {"  ", "Poe", std::nullopt},
               {"C", "D3", std::nullopt},   {"E", "F", std::nullopt},  {"G", "H", std::nullopt},
               {"I", "J", std::nullopt}};
  p.journal = "";
  p.year = 0;
  return p;
}

Paper accented() {
  Paper p = LibraryTest::paper("accented", "Über alles");
  p.authors = {{"Émile ørjan", "Zola", std::nullopt}};
  p.year = 1900;
  p.doi = "10.1/é";
  return p;
}

Paper many_authors(int n) {
  Paper p = LibraryTest::paper("many", "Consortium");
  for (int i = 1; i <= n; ++i) p.authors.push_back({"alpha beta", "N" + std::to_string(i), std::nullopt});
  return p;
}

TEST(Citation, FormatsEachPaperInEachStyle) {
  struct Case {
    Paper paper;
    CitationStyle style;
    std::string text;
  } cases[] = {
      {journal_article(), CitationStyle::Apa,
       "Smith, J. R. (2019). Deep learning for cells. *Nature*, *12*(3), 45-67. https://doi.org/10.1000/xyz."},
      {journal_article(), CitationStyle::Vancouver,
       "Smith JR. Deep learning for cells. Nature. 2019;12(3):45-67. doi:10.1000/xyz"},
      {journal_article(), CitationStyle::Ama,
       "Smith JR. Deep learning for cells. *Nature*. 2019;12(3):45-67. doi:10.1000/xyz"},
      {journal_article(), CitationStyle::Bibtex,
       "@article{Smith2019Deep,\n  title   = {Deep learning for cells...},\n  author  = {Smith, John Ronald},\n"
       "  journal = {Nature},\n  year    = {2019},\n  volume  = {12},\n  number  = {3},\n  pages   = {45-67},\n"
       "  doi     = {10.1000/xyz},\n}"},
      {anonymous_book(), CitationStyle::Apa, "Anonymous. {Braces} and 2019."},
      {anonymous_book(), CitationStyle::Vancouver, "Anonymous. {Braces} and 2019. . ;(4)."},
      {anonymous_book(), CitationStyle::Ama, "Anonymous. {Braces} and 2019. . ;(4)."},
      {anonymous_book(), CitationStyle::Bibtex, "@article{anonndBraces,\n  title   = {Braces and 2019.},\n  number  = {4},\n}"},
      {seven_authors(), CitationStyle::Apa, "ann b, Roe, Poe, D3, C., F, E., H, G., & J, I. (0). 123 456. **."},
      {seven_authors(), CitationStyle::Vancouver, "ann b, Roe, Poe, D3 C, F E, H G, et al. 123 456. . 0;."},
      {seven_authors(), CitationStyle::Ama, "ann b, Roe, Poe, D3 C, F E, H G, et al. 123 456. **. 0;."},
      {seven_authors(), CitationStyle::Bibtex,
       "@article{annb0paper,\n  title   = {123 456},\n"
       "  author  = {ann b and Roe and Poe,    and D3, C and F, E and H, G and J, I},\n  journal = {},\n"
       "  year    = {0},\n}"},
      {accented(), CitationStyle::Apa, "Zola, É. ø. (1900). Über alles. https://doi.org/10.1/é."},
      {accented(), CitationStyle::Vancouver, "Zola Éø. Über alles. . 1900;. doi:10.1/é"},
      {accented(), CitationStyle::Bibtex,
       "@article{Zola1900ber,\n  title   = {Über alles},\n  author  = {Zola, Émile ørjan},\n  year    = {1900},\n"
       "  doi     = {10.1/é},\n}"},
  };
  for (const auto& c : cases) EXPECT_EQ(citation_format(c.paper, c.style), c.text) << c.paper.id;

  std::string twenty = citation_format(many_authors(20), CitationStyle::Apa);
  EXPECT_THAT(twenty, HasSubstr("N18, a. b., N19, a. b., & N20, a. b. Consortium."));
  std::string twenty_one = citation_format(many_authors(21), CitationStyle::Apa);
  EXPECT_THAT(twenty_one, HasSubstr("N18, a. b., N19, a. b., \u2026 N21, a. b. Consortium."));
  EXPECT_THAT(twenty_one, ::testing::Not(HasSubstr("N20")));
  EXPECT_EQ(citation_format(many_authors(6), CitationStyle::Vancouver),
            "N1 ab, N2 ab, N3 ab, N4 ab, N5 ab, N6 ab. Consortium. . ;.");
}

TEST(Citation, StyleNamesAreMatchedAfterAsciiLowerCasing) {
  struct Case {
    const char* name;
    std::optional<CitationStyle> style;
  } cases[] = {{"APA", CitationStyle::Apa},       {"Apa", CitationStyle::Apa},     {"vancouver", CitationStyle::Vancouver},
               {"AMA", CitationStyle::Ama},       {"BibTeX", CitationStyle::Bibtex}, {" apa", std::nullopt},
               {"harvard", std::nullopt},         {"", std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(citation_style_parse(c.name), c.style) << c.name;
}

using CitationCommands = LibraryTest;

TEST_F(CitationCommands, CiteOneOrManyPapersByStyle) {
  seed(journal_article());
  seed(anonymous_book());
  EXPECT_EQ(call("references_citation", json{{"id", "book"}, {"style", "Vancouver"}}).value(),
            "Anonymous. {Braces} and 2019. . ;(4).");
  EXPECT_EQ(call("references_citation", json{{"id", "ghost"}, {"style", "harvard"}}).error(), "Paper not found: ghost");
  EXPECT_EQ(call("references_citation", json{{"id", "book"}, {"style", "harvard"}}).error(),
            "Unknown citation style: harvard");

  auto batch = call("references_citations_batch", json{{"ids", {"article", "ghost", "book"}}, {"style", "ama"}});
  ASSERT_TRUE(batch.ok) << batch.json;
  EXPECT_EQ(batch.value(), json({citation_format(journal_article(), CitationStyle::Ama), "",
                                 citation_format(anonymous_book(), CitationStyle::Ama)}));
  EXPECT_EQ(call("references_citations_batch", json{{"ids", json::array()}, {"style", "bibtex"}}).json, "[]");
  EXPECT_EQ(call("references_citations_batch", json{{"ids", {"ghost"}}, {"style", "MLA "}}).error(),
            "Unknown citation style: MLA ");
}

}  // namespace
}  // namespace quillon::references::testing
