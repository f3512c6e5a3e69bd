// Reading Crossref's answers: the keys the library reads, how lenient it is
// with the rest, and the conversion of a work into a CrossrefWork.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "references/crossref/crossref_message.h"
#include "support/crossref/crossref_stand_in.h"

namespace quillon::references::testing {
namespace {

using nlohmann::json;
using ::testing::HasSubstr;

std::string work_answer(const std::string& message) {
  return R"({"status":"ok","message-type":"work","message-version":"1.0.0","message":)" + message + "}";
}

TEST(CrossrefMessage, AnswersReadOrFailAsAWhole) {
  struct Case {
    std::string body;
    std::string error;  // empty: reads
  } cases[] = {
      {work_answer("{}"), ""},
      {R"({"status":"ok"})", "missing field `message`"},
      {work_answer(R"({"author":null})"), "invalid type: null"},
      {work_answer(R"({"author":[{"name":"CERN Collaboration","sequence":"first"}]})"), ""},
      {work_answer(R"({"issued":{"date-parts":[[null]]}})"), "invalid type: null"},
      {work_answer(R"({"issued":{"date-parts":[[2021.5]]}})"), "invalid type: floating point"},
      {work_answer(R"({"issued":{"date-parts":[[]]}})"), ""},
      {work_answer(R"({"issued":null,"volume":null})"), ""},
      {work_answer(R"({"title":["a"],"title":["b"]})"), "duplicate field `title`"},
      {work_answer(R"({"Title":7,"x":{"y":[[{"z":null}]],"w":[1.5,"q",null]},"link":[{"URL":"u"}]})"), ""},
      {work_answer(R"({"volume":12})"), "invalid type: integer `12`"},
      {work_answer("{}") + " trailing text", "trailing characters"},
      {work_answer("{}") + " \n\t", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    auto m = crossref_read_work_answer(c.body);
    if (c.error.empty()) {
      EXPECT_TRUE(m.ok()) << m.error();
    } else {
      ASSERT_FALSE(m.ok());
      EXPECT_THAT(m.error(), HasSubstr(c.error));
    }
  }
}

TEST(CrossrefMessage, AWorkBecomesACrossrefWork) {
  auto read = [](const std::string& message) {
    auto m = crossref_read_work_answer(work_answer(message));
    EXPECT_TRUE(m.ok()) << m.error();
    return crossref_work_from_message(m.ok() ? std::move(*m) : CrMessage{});
  };

  CrossrefWork empty = read("{}");
  EXPECT_TRUE(empty.authors.empty() && empty.references.empty() && empty.subjects.empty());
  EXPECT_FALSE(empty.title || empty.journal || empty.volume || empty.issue || empty.pages || empty.abstract ||
               empty.type || empty.year);

  CrossrefWork w = read(R"({
    "title": ["Deep learning", "Second title"], "container-title": [""],
    "author": [{"given":"Ada","family":"Lovelace","ORCID":"https://orcid.org/0000-0001","sequence":"first"},
               {"family":"Turing"}, {"name":"CERN Collaboration"}],
    "issued": {"date-parts": [[2021, 5, 3]]}, "volume": "12", "issue": "3", "page": "1-10",
    "abstract": "<jats:title>Abstract</jats:title><jats:p>Deep  learning &amp; more.</jats:p>\n",
    "reference": [{"DOI":"10.1/a","key":"r1"}, {"unstructured":"Smith 2019"}, {"key":"r3"}],
    "subject": ["Computer Science"], "type": "journal-article", "DOI": "10.1000/xyz"})");
  EXPECT_EQ(w.title, "Deep learning");
  EXPECT_EQ(w.journal, "");
  EXPECT_EQ(w.year, 2021);
  EXPECT_EQ(w.authors, (std::vector<Author>{{"Ada", "Lovelace", "https://orcid.org/0000-0001"},
                                            {"", "Turing", std::nullopt},
                                            {"", "", std::nullopt}}));
  EXPECT_EQ(w.references, (std::vector<CitationRef>{{"10.1/a", std::nullopt},
                                                    {std::nullopt, "Smith 2019"},
                                                    {std::nullopt, std::nullopt}}));
  EXPECT_EQ(w.abstract, "AbstractDeep  learning &amp; more.");
  EXPECT_EQ(w.subjects, std::vector<std::string>{"Computer Science"});
  EXPECT_EQ(w.volume, "12");
  EXPECT_EQ(w.issue, "3");
  EXPECT_EQ(w.pages, "1-10");
  EXPECT_EQ(w.type, "journal-article");

  EXPECT_FALSE(read(R"({"issued":{"date-parts":[[]]}})").year);
  EXPECT_FALSE(read(R"({"issued":{}})").year);
  EXPECT_EQ(read(R"({"issued":{"date-parts":[[4294969296]]}})").year, 2000);  // the low 32 bits
}

TEST(CrossrefMessage, AbstractsLoseTheirMarkupOnly) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"<jats:p>Deep  learning.</jats:p>", "Deep  learning."},
      {"a < b and c > d", "a  d"},
      {"x <> y", "x <> y"},
      {"<jats:p></jats:p>", ""},
      {"  \u00a0<p>caf\u00e9</p>\n", "caf\u00e9"},
      {"open < only", "open < only"},
  };
  for (const auto& c : cases) EXPECT_EQ(crossref_clean_abstract(c.in), c.out) << c.in;
}

TEST(CrossrefMessage, SearchAnswersListTheirItemsInOrder) {
  auto items = crossref_read_search_answer(R"({"status":"ok","message":{"total-results":0}})");
  ASSERT_TRUE(items.ok()) << items.error();
  EXPECT_TRUE(items->empty());

  json answer = {{"message",
                  {{"total-results", 2},
                   {"items",
                    {quillon::testing::crossref_message({.doi = "10.1/one", .title = "One"}),
                     quillon::testing::crossref_message({.doi = "10.1/two", .title = "Two"})}}}}};
  items = crossref_read_search_answer(answer.dump());
  ASSERT_TRUE(items.ok()) << items.error();
  ASSERT_EQ(items->size(), 2u);
  EXPECT_EQ((*items)[0].doi, "10.1/one");
  EXPECT_EQ((*items)[1].title, std::vector<std::string>{"Two"});

  EXPECT_FALSE(crossref_read_search_answer(R"({"message":{"items":null}})").ok());
}

}  // namespace
}  // namespace quillon::references::testing
