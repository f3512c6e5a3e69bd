// The lookup by DOI against the Crossref stand-in (retries and their waits,
// the request's target and identity), the merge of a work into a paper, and
// references_refresh_crossref.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "crossref_fixture.h"
#include "references/crossref/crossref_http.h"
#include "references/crossref/crossref_lookup.h"
#include "references/crossref/crossref_merge.h"

namespace quillon::references::testing {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using quillon::testing::CrossrefRecord;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

using Ms = std::vector<std::chrono::milliseconds>;

const CrossrefRecord kRecord{.doi = "10.1000/abc",
                             .title = "Sparse attention in protein language models",
                             .authors = {{"Ada", "Lovelace"}, {"Alan", "Turing"}},
                             .journal = "Journal of Testing",
                             .year = 2019,
                             .volume = "12",
                             .subjects = {"Computer Science"},
                             .cited_dois = {"10.1/a", "10.1/b"}};

using LookupTest = CrossrefTest;

TEST_F(LookupTest, AnswersAndRetriesFollowTheStatus) {
  crossref_.add_work(kRecord);
  const std::string ok = json{{"message", quillon::testing::crossref_message(kRecord)}}.dump();
  struct Case {
    const char* name;
    std::vector<quillon::testing::CrossrefStandIn::Answer> script;
    std::string doi;
    size_t requests;
    Ms waits;
    std::string error;  // the start of the last attempt's error; empty: found or no record
    bool found;
  } cases[] = {
      {"found", {}, "10.1000/abc", 1, {}, "", true},
      {"no record", {}, "10.1000/unknown", 1, {}, "", false},
      {"503 three times", {{503, ""}, {503, ""}, {503, ""}}, "10.1000/abc", 3, {500ms, 1000ms}, "CrossRef returned 503", false},
      {"500 then 200", {{500, ""}, {200, ok}}, "10.1000/abc", 2, {500ms}, "", true},
      {"429 then trailing text then found", {{429, ""}, {200, ok + " and more"}}, "10.1000/abc", 3, {500ms, 1000ms}, "", true},
      {"bad bodies", {{200, "<html>"}, {200, "{}"}, {200, R"({"message":{"author":null}})"}}, "10.1000/abc", 3,
       {500ms, 1000ms}, "Parse CrossRef JSON: invalid type: null", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    crossref_.clear_requests();
    instant_->clear_sleeps();
    crossref_.script(c.script);
    auto r = crossref_refresh_by_doi(c.doi);
    EXPECT_EQ(crossref_.requests().size(), c.requests);
    EXPECT_EQ(instant_->sleeps(), c.waits);
    if (!c.error.empty()) {
      ASSERT_FALSE(r.ok());
      EXPECT_THAT(r.error(), ::testing::StartsWith(c.error));
      continue;
    }
    ASSERT_TRUE(r.ok()) << r.error();
    ASSERT_EQ(r->has_value(), c.found);
    if (c.found) {
      EXPECT_EQ((*r)->title, kRecord.title);
    }
  }
  auto lines = log_lines("references/crossref");
  EXPECT_THAT(lines, ::testing::Contains("404 (no record for DOI 10.1000/unknown)"));
  EXPECT_THAT(lines, ::testing::Contains("retry attempt 2 for DOI 10.1000/abc"));
  EXPECT_THAT(lines, ::testing::Contains("attempt 3 failed for DOI 10.1000/abc: CrossRef returned 503"));
  EXPECT_THAT(lines, ::testing::Contains(
                         "OK DOI=10.1000/abc title=Some(\"Sparse attention in protein language models\") authors=2 "
                         "refs=2 subjects=1"));
}

TEST_F(LookupTest, TheRequestNamesTheDoiAndWhoIsAsking) {
  auth::auth_session_clear();
  (void)crossref_refresh_by_doi("10.1000/abc def");
  auth::auth_session_set({"user-7", "reader@example.com", "token", "fp", "2025-12-06T05:00:00+00:00"});
  (void)crossref_refresh_by_doi("");
  auto requests = crossref_.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].target, "/works/10.1000%2Fabc%20def");
  EXPECT_EQ(requests[0].user_agent, "Quillon/0.7.6 (References; mailto:anon@example.org)");
  EXPECT_EQ(requests[1].target, "/works/");
  EXPECT_EQ(requests[1].user_agent, "Quillon/0.7.6 (References; mailto:reader@example.com)");
}

TEST_F(LookupTest, WithoutAnAnswerTheLookupFailsAfterThreeAttempts) {
  quillon::testing::write_file(data_dir() / "crossref.json", R"({"baseUrl":"http://127.0.0.1:1"})");
  crossref_config_reset_for_testing();
  auto r = crossref_refresh_by_doi("10.1/x");
  ASSERT_FALSE(r.ok());
  EXPECT_THAT(r.error(), ::testing::StartsWith("CrossRef request: "));
  EXPECT_EQ(instant_->sleeps(), (Ms{500ms, 1000ms}));
}

TEST(CrossrefMerge, RulesPerField) {
  Paper p;
  p.id = "p1";
  p.title = "Stored title";
  p.authors = {{"Old", "Author", std::nullopt}};
  p.journal = "Old journal";
  p.volume = "9";
  p.year = 1999;
  p.abstract = "Our own abstract.";
  p.doi = "10.9/stored";
  p.tags = {"COMPUTER SCIENCE", "ÉCOLE"};
  p.references = {{"10.9/old", std::nullopt}};
  p.kind = PaperKind::Thesis;

  CrossrefWork w;
  w.subjects = {"Computer Science", "computer science", "École", "Biology", "BIOLOGY"};
  w.abstract = "Crossref's abstract.";
  w.journal = "New journal";
  w.references = {{std::nullopt, "raw"}};
  Paper merged = p;
  crossref_merge_into_paper(merged, w);

  EXPECT_EQ(merged.title, "Stored title");         // the work has none
  EXPECT_THAT(merged.authors, IsEmpty());          // emptied
  EXPECT_EQ(merged.journal, "New journal");
  EXPECT_FALSE(merged.volume);                     // cleared
  EXPECT_FALSE(merged.year);
  EXPECT_EQ(merged.abstract, "Our own abstract.");  // kept
  EXPECT_EQ(merged.references, w.references);
  EXPECT_THAT(merged.tags, ElementsAre("COMPUTER SCIENCE", "ÉCOLE", "école", "biology"));
  EXPECT_EQ(merged.doi, p.doi);
  EXPECT_EQ(merged.kind, p.kind);

  Paper bare;
  w.title = "Crossref title";
  crossref_merge_into_paper(bare, w);
  EXPECT_EQ(bare.title, "Crossref title");
  EXPECT_EQ(bare.abstract, "Crossref's abstract.");
}

TEST_F(LookupTest, RefreshStoresTheMergedFieldsAndKeepsTheCitedWorks) {
  Paper p = paper("p1", "Stored title");
  p.doi = kRecord.doi;
  p.volume = "99";
  p.tags = {"mine"};
  p.references = {{"10.9/kept", std::nullopt}};
  p.crossrefStatus = CrossrefStatus::Failed;
  p.kind = PaperKind::Report;
  seed(p);
  crossref_.add_work(kRecord);

  auto a = call("references_refresh_crossref", {{"id", "p1"}});
  ASSERT_TRUE(a.ok) << a.json;
  json got = a.value();
  EXPECT_EQ(got["title"], kRecord.title);
  EXPECT_EQ(got["authors"][1]["family"], "Turing");
  EXPECT_EQ(got["journal"], "Journal of Testing");
  EXPECT_EQ(got["year"], 2019);
  EXPECT_EQ(got["volume"], "12");
  EXPECT_EQ(got["tags"], json({"computer science", "mine"}));
  EXPECT_EQ(got["references"], json::parse(R"([{"doi":"10.9/kept"}])"));
  EXPECT_EQ(got["crossrefStatus"], "done");
  EXPECT_EQ(got["kind"], "report");
  EXPECT_EQ(column("SELECT crossref_status FROM papers WHERE id = 'p1'"), std::vector<std::string>{"done"});
}

TEST_F(LookupTest, RefreshFailuresLeaveThePaperAlone) {
  Paper blank = paper("blank", "No DOI");
  blank.doi = "  ";
  Paper unknown = paper("unknown", "Unknown DOI");
  unknown.doi = "10.1000/unknown";
  unknown.crossrefStatus = CrossrefStatus::Failed;
  unknown.volume = "3";
  seed(blank);
  seed(unknown);
  struct Case {
    std::string id, error;
  } cases[] = {
      {"ghost", "Paper not found: ghost"},
      {"blank", "No DOI on this paper"},
      {"unknown", "CrossRef returned no record for this DOI"},
  };
  for (const auto& c : cases) {
    auto a = call("references_refresh_crossref", {{"id", c.id}});
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.json, json(c.error).dump());
  }
  EXPECT_EQ(targets(), std::vector<std::string>{"/works/10.1000%2Funknown"});  // none for the blank DOI
  EXPECT_EQ(column("SELECT crossref_status || ' ' || volume FROM papers WHERE id = 'unknown'"),
            std::vector<std::string>{"failed 3"});
}

}  // namespace
}  // namespace quillon::references::testing

namespace quillon::references::testing {
namespace {

TEST(CrossrefConfigFile, RefusedFilesLeaveTheBuiltInValues) {
  struct Case {
    std::string text;
    std::string base_url, contact;  // empty: refused
  } cases[] = {
      {R"({"baseUrl":"http://127.0.0.1:8080/","contact":"lab@example.org"})", "http://127.0.0.1:8080",
       "lab@example.org"},
      {R"({"contact":"lab@example.org","extra":1})", kBuiltinCrossrefBaseUrl, "lab@example.org"},
      {R"({"baseUrl":"https://crossref.example"})", "https://crossref.example", kBuiltinCrossrefContact},
      {R"({"baseUrl":"http://crossref.example"})", "", ""},
      {R"({"baseUrl":"https://x.example?q=1"})", "", ""},
      {R"({"contact":"a@b.c\r\nX-Injected: 1"})", "", ""},
      {R"({"contact":""})", "", ""},
      {R"({"baseUrl":7})", "", ""},
      {R"(["https://x.example"])", "", ""},
      {"{", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto parsed = crossref_config_parse(c.text);
    ASSERT_EQ(parsed.ok(), !c.base_url.empty()) << (parsed.ok() ? "" : parsed.error());
    if (!parsed.ok()) continue;
    EXPECT_EQ(parsed->base_url, c.base_url);
    EXPECT_EQ(parsed->contact, c.contact);
  }
}

using CrossrefConfigTest = PdfTest;

TEST_F(CrossrefConfigTest, AnUnreadableFileIsSetAsideAtFirstUse) {
  crossref_config_reset_for_testing();
  EXPECT_EQ(crossref_config().base_url, kBuiltinCrossrefBaseUrl);  // no file
  crossref_config_reset_for_testing();
  quillon::testing::write_file(data_dir() / "crossref.json", R"({"baseUrl":"http://crossref.example"})");
  EXPECT_EQ(crossref_config().base_url, kBuiltinCrossrefBaseUrl);
  EXPECT_EQ(crossref_config().contact, kBuiltinCrossrefContact);
  EXPECT_FALSE(std::filesystem::exists(data_dir() / "crossref.json"));
  bool aside = false;
  for (const auto& e : std::filesystem::directory_iterator(data_dir()))
    aside = aside || e.path().filename().string().starts_with("crossref.json.invalid-");
  EXPECT_TRUE(aside);
  crossref_config_reset_for_testing();
}

}  // namespace
}  // namespace quillon::references::testing
