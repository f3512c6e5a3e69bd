// The title search: normalisation, the similarity and its threshold, which
// candidate wins, and what is sent to the Crossref stand-in.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "crossref_fixture.h"
#include "references/crossref/title_search.h"

namespace quillon::references::testing {
namespace {

using nlohmann::json;
using quillon::testing::crossref_message;
using ::testing::Contains;
using ::testing::IsEmpty;

TEST(TitleNormalize, Table) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"Deep Learning: A Review", "deep learning a review"},
      {"Self-Driving Cars (2nd ed.)", "self driving cars 2nd ed"},
      {"Graph-based (semi-)supervised learning", "graph based semi supervised learning"},
      {"U.S. vs. E.U.", "u s vs e u"},
      {"  \"Quoted\"\u00a0\u2014 title\u2019s_end ", "quoted titles end"},
      {"\u00c9COLE \u00b2 Stra\u00dfe \u0130", "\u00e9cole \u00b2 stra\u00dfe i\u0307"},
      {"?!& -- ./ ()", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(crossref_title_normalize(c.in), c.out) << c.in;
}

TEST(TitleSimilarity, WorkedValues) {
  struct Case {
    std::string a, b;
    double score;
  } cases[] = {
      {"martha", "marhta", 0.961},     {"dwayne", "duane", 0.840}, {"dixon", "dicksonx", 0.813},
      {"", "", 1.0},                   {"", "abc", 0.0},          {"abc", "xyz", 0.0},
      {"\u00e9t\u00e9", "\u00e9t\u00e9", 1.0},
  };
  for (const auto& c : cases) EXPECT_NEAR(jaro_winkler(c.a, c.b), c.score, 0.0005) << c.a << " / " << c.b;
}

using TitleSearchTest = CrossrefTest;

json candidate(const std::string& doi, const std::string& title) {
  return crossref_message({.doi = doi, .title = title, .authors = {{"Grace", "Hopper"}}, .year = 2020});
}

TEST_F(TitleSearchTest, TheBestCandidateIsAcceptedFromTheThresholdOn) {
  // Scores against the normalised query: 0.85 exactly, 0.849.
  crossref_.add_search("Bcdefghijkl", {candidate("10.1/exact", "Zbcdefghijklmnopqrst")});
  crossref_.add_search("Graph Neural Networks", {candidate("10.1/near", "Raph nmuryal netwcrks")});
  crossref_.add_search("Two equal candidates", {json{{"title", json::array()}, {"DOI", "10.1/untitled"}},
                                                candidate("10.1/first", "Two equal candidates"),
                                                candidate("10.1/second", "Two equal candidates"),
                                                json{{"title", {"Two equal candidates"}}}});
  crossref_.add_search("Nothing usable here", {json{{"title", {""}}, {"DOI", "10.1/empty"}},
                                               json{{"title", {"Nothing usable here"}}}});

  auto exact = crossref_title_search("  Bcdefghijkl ", std::nullopt);
  ASSERT_TRUE(exact.ok()) << exact.error();
  ASSERT_TRUE(exact->has_value());
  EXPECT_EQ((*exact)->doi, "10.1/exact");
  EXPECT_EQ((*exact)->work.title, "Zbcdefghijklmnopqrst");
  EXPECT_EQ((*exact)->work.authors.at(0).family, "Hopper");

  auto near = crossref_title_search("Graph Neural Networks", std::nullopt);
  ASSERT_TRUE(near.ok()) << near.error();
  EXPECT_FALSE(near->has_value());

  auto tie = crossref_title_search("Two equal candidates", std::nullopt);
  ASSERT_TRUE(tie.ok() && tie->has_value());
  EXPECT_EQ((*tie)->doi, "10.1/first");

  auto none = crossref_title_search("Nothing usable here", std::nullopt);
  ASSERT_TRUE(none.ok());
  EXPECT_FALSE(none->has_value());

  auto lines = log_lines("references/crossref");
  EXPECT_THAT(lines, Contains("title search accepted doi=10.1/exact score=0.850"));
  EXPECT_THAT(lines, Contains("title search rejected best score 0.849 < threshold 0.850"));
  EXPECT_THAT(lines, Contains("candidate doi=Some(\"10.1/near\") score=0.849 title=\"Raph nmuryal netwcrks\""));
  EXPECT_THAT(lines, Contains("title search returned no usable candidates"));
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.starts_with("candidate "); }),
            4);  // neither an untitled nor a DOI-less item is scored
}

TEST_F(TitleSearchTest, WhatIsSent) {
  crossref_.script({{429, ""}});
  auto limited = crossref_title_search("A title of some length", std::string("  "));
  ASSERT_FALSE(limited.ok());
  EXPECT_EQ(limited.error(), "CrossRef returned 429");
  (void)crossref_title_search("Caf\u00e9 & cr\u00e8me: a study", std::string(" Lovelace "));
  auto short_title = crossref_title_search(" 123456789 ", std::nullopt);
  ASSERT_TRUE(short_title.ok());
  EXPECT_FALSE(short_title->has_value());
  EXPECT_EQ(targets(), (std::vector<std::string>{
                           "/works?rows=5&query.bibliographic=A%20title%20of%20some%20length",
                           "/works?rows=5&query.bibliographic=Caf%C3%A9%20%26%20cr%C3%A8me%3A%20a%20study"
                           "&query.author=Lovelace",
                       }));
  EXPECT_THAT(instant_->sleeps(), IsEmpty());  // never retried
  EXPECT_THAT(log_lines("references/crossref"), Contains("title too short for search: \"123456789\""));

  crossref_.script({{404, "Resource not found."}, {200, "{\"message\":{}} !"}});
  auto missing = crossref_title_search("A title of some length", std::nullopt);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "CrossRef returned 404");
  auto trailing = crossref_title_search("A title of some length", std::nullopt);
  ASSERT_FALSE(trailing.ok());
  EXPECT_THAT(trailing.error(), ::testing::StartsWith("Parse CrossRef JSON: trailing characters"));
}

}  // namespace
}  // namespace quillon::references::testing
