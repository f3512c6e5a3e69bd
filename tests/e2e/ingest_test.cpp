// Ingest in the running program against the local backend and the Crossref
// stand-in (named by crossref.json): a signed-in user hands over a folder
// with a paper that carries a DOI and one known only by its title; both go
// through every stage, are found by an author Crossref named, and a rescan
// while Crossref fails keeps what was stored.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include <nlohmann/json.hpp>

#include "local_backend/local_backend.h"
#include "support/crossref/crossref_stand_in.h"
#include "support/page_client.h"
#include "support/pdfium/test_pdf.h"
#include "support/program.h"
#include "support/temp_dir.h"

using namespace quillon::testing;
using nlohmann::json;
namespace refs = quillon::references;

namespace {

// The stages of each file's "references-ingest-progress" events, by file name.
std::map<std::string, std::vector<std::string>> stages_by_file(Program& p) {
  std::map<std::string, std::vector<std::string>> out;
  for (const auto& ev : p.control_get("/events"))
    if (ev["name"] == "references-ingest-progress")
      out[ev["payload"]["fileName"]].push_back(ev["payload"]["stage"]);
  return out;
}

std::vector<std::string> titles_of(const json& hits) {
  std::vector<std::string> out;
  for (const auto& h : hits) out.push_back(h["paper"]["title"]);
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace

TEST(IngestEndToEnd, AFolderOfPapersIsIngestedCompletedAndKeptThroughAFailedRescan) {
  TempDir root, backend_dir, inbox;
  auto backend = quillon::local_backend::LocalBackend::start({backend_dir.path(), 0, std::nullopt});
  ASSERT_TRUE(backend.ok()) << backend.error();
  ASSERT_TRUE((*backend)->store().add_user("dana@example.com", "pw-dana").ok());
  CrossrefStandIn crossref;
  crossref.add_work({.doi = "10.1234/jot.2019.0042",
                     .title = "Sparse attention in protein language models",
                     .authors = {{"Marie", "Curie"}, {"Ada", "Lovelace"}},
                     .journal = "Journal of Testing",
                     .year = 2019});
  crossref.add_search("Graph methods for protein chemistry",
                      {crossref_message({.doi = "10.5555/graph",
                                         .title = "Graph methods for protein chemistry",
                                         .authors = {{"Marie", "Curie"}, {"Grace", "Hopper"}},
                                         .journal = "Chemical Graphs",
                                         .year = 2021})});

  std::filesystem::path data = root.path() / "quillex";
  std::filesystem::create_directories(data);
  write_file(data / "backend.json", json{{"url", (*backend)->url()}, {"anonKey", "anon-e2e"}}.dump());
  write_file(data / "crossref.json", json{{"baseUrl", crossref.base_url()}, {"contact", "e2e@example.org"}}.dump());
  refs::testing::write_test_pdf(inbox.path() / "with-doi.pdf", refs::testing::sample_paper(1));
  refs::testing::TestPdf titled;
  titled.pages.push_back({.lines = {"Graph methods for protein chemistry", "J. Smith1, A. Jones2, B. Lee3",
                                    "Abstract", "We compare graph methods on protein families."}});
  std::filesystem::create_directories(inbox.path() / "sub");
  refs::testing::write_test_pdf(inbox.path() / "sub" / "title-only.pdf", titled);

  Program p(root.path());
  ASSERT_TRUE(p.wait_ready()) << p.stderr_text();
  Endpoint e = endpoint_of(p.main_window_url());
  ASSERT_EQ(json::parse(call(e, "auth_login", R"({"email":"dana@example.com","password":"pw-dana"})").body)["success"],
            true);

  auto queued = call(e, "references_ingest", json{{"paths", {inbox.path().string()}}}.dump());
  ASSERT_EQ(queued.status, 200) << queued.body;
  EXPECT_EQ(queued.body, "2");
  auto finished = [&] {
    auto s = stages_by_file(p);
    return s["with-doi.pdf"].size() >= 5 && s["title-only.pdf"].size() >= 5;
  };
  for (int i = 0; i < 300 && !finished(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const std::vector<std::string> all_stages{"hashing", "copying", "extracting", "crossref", "done"};
  auto stages = stages_by_file(p);
  EXPECT_EQ(stages["with-doi.pdf"], all_stages);
  EXPECT_EQ(stages["title-only.pdf"], all_stages);

  auto found = json::parse(call(e, "references_search", R"({"query":"Curie","fullText":false})").body);
  EXPECT_EQ(titles_of(found), (std::vector<std::string>{"Graph methods for protein chemistry",
                                                        "Sparse attention in protein language models"}));
  std::string doi_paper;
  for (const auto& h : found)
    if (h["paper"]["doi"] == "10.1234/jot.2019.0042") doi_paper = h["paper"]["id"];
  ASSERT_FALSE(doi_paper.empty());
  for (const auto& r : crossref.requests()) EXPECT_EQ(r.user_agent, "Quillon/0.7.6 (References; mailto:dana@example.com)");

  // Crossref fails three times: the rescan keeps the stored metadata.
  crossref.script({{503, ""}, {503, ""}, {503, ""}});
  auto rescanned = call(e, "references_rescan", json{{"id", doi_paper}}.dump());
  ASSERT_EQ(rescanned.status, 200) << rescanned.body;
  json paper = json::parse(rescanned.body);
  EXPECT_EQ(paper["crossrefStatus"], "failed");
  EXPECT_EQ(paper["journal"], "Journal of Testing");
  EXPECT_EQ(paper["year"], 2019);
  ASSERT_EQ(paper["authors"].size(), 2u);
  EXPECT_EQ(paper["authors"][0]["family"], "Curie");

  EXPECT_EQ(p.control_status("/exit", {{"code", 0}}), 200);
  EXPECT_EQ(p.wait_exit(), 0);
}
