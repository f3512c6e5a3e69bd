// Rescan of a stored paper, the cooldown's selection and file, and the two
// re-enrichment runs with their events, against the Crossref stand-in.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include <fmt/format.h>

#include "crossref_fixture.h"
#include "references/ingest/rescan.h"
#include "support/console_capture.h"

namespace quillon::references::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;
using quillon::testing::CrossrefRecord;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr int64_t kHour = 3'600'000;
constexpr int64_t kDay = 24 * kHour;

const CrossrefRecord kSparse{.doi = "10.1234/jot.2019.0042",
                             .title = "Sparse attention in protein language models",
                             .authors = {{"Ada", "Lovelace"}},
                             .journal = "Journal of Testing",
                             .year = 2019,
                             .volume = "12",
                             .subjects = {"Biochemistry"}};

class ReenrichTest : public CrossrefTest {
 public:
  void SetUp() override {
    CrossrefTest::SetUp();
    with_pdfium();
  }
  // A stored paper whose file is a PDF written by the test.
  Paper stored(const std::string& id, const TestPdf& content) {
    Paper p = paper(id, "Stored title");
    p.filePath = pdf(id + ".pdf", content).string();
    return p;
  }
  Paper with_status(const std::string& id, CrossrefStatus status, int64_t added = kStartMs) {
    Paper p = paper(id, "A paper titled " + id, added);
    p.crossrefStatus = status;
    return p;
  }
  std::vector<std::string> ids(const std::vector<Paper>& papers) {
    std::vector<std::string> out;
    for (const auto& p : papers) out.push_back(p.id);
    return out;
  }
  // Waits (in real time) for the end of a run started by a command.
  json wait_for_run_end() {
    for (int i = 0; i < 1000 && events("references-reenrich-done").empty(); ++i) std::this_thread::sleep_for(10ms);
    auto done = events("references-reenrich-done");
    return done.empty() ? json() : done.back();
  }
};

TEST_F(ReenrichTest, RescanRereadsThePdfAndKeepsWhatAFailedLookupCannotTell) {
  TestPdf slides = sample_paper(1);
  slides.info["Producer"] = "Keynote";
  TestPdf no_doi = sample_paper(1);
  no_doi.pages[0].lines.erase(no_doi.pages[0].lines.begin() + 4);  // the DOI line
  no_doi.info.erase("Title");
  crossref_.add_work(kSparse);

  struct Case {
    const char* name;
    TestPdf content;
    std::string stored_title;
    std::vector<quillon::testing::CrossrefStandIn::Answer> script;
    std::string title;
    std::optional<std::string> journal, doi;
    size_t authors;
    CrossrefStatus status;
    PaperKind kind;
  } cases[] = {
      {"found", sample_paper(1), "My own title", {}, "Sparse attention in protein language models",
       "Journal of Testing", "10.1234/jot.2019.0042", 1, CrossrefStatus::Done, PaperKind::Paper},
      {"503", sample_paper(1), std::string(64, 'a') + ".pdf", {{503, ""}, {503, ""}, {503, ""}},
       "Sparse attention in protein language models", "Old journal", "10.1234/jot.2019.0042", 2,
       CrossrefStatus::Failed, PaperKind::Paper},
      {"slides", slides, "", {}, "Sparse attention in protein language models", std::nullopt, "10.1234/jot.2019.0042", 0,
       CrossrefStatus::NotAttempted, PaperKind::Slides},
      {"no doi, no hit", no_doi, "no doi, no hit.pdf", {}, "Sparse attention in protein language models",
       std::nullopt, std::nullopt, 0, CrossrefStatus::NotFound, PaperKind::Paper},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    Paper p = stored(c.name, c.content);
    p.title = c.stored_title;
    p.authors = {{"Old", "One", std::nullopt}, {"Old", "Two", std::nullopt}};
    p.journal = "Old journal";
    p.doi = "10.9/typed-by-hand";
    p.tags = {"mine"};
    p.references = {{"10.9/cited", std::nullopt}};
    p.kind = PaperKind::Thesis;
    seed(p);
    crossref_.script(c.script);
    auto a = call("references_rescan", {{"id", c.name}});
    ASSERT_TRUE(a.ok) << a.json;
    json got = a.value();
    EXPECT_EQ(got["title"], c.title);
    EXPECT_EQ(got.value("journal", json()), c.journal ? json(*c.journal) : json());
    EXPECT_EQ(got.value("doi", json()), c.doi ? json(*c.doi) : json());
    EXPECT_EQ(got["authors"].size(), c.authors);
    EXPECT_EQ(got["crossrefStatus"], enum_text(c.status));
    EXPECT_EQ(got["kind"], enum_text(c.kind));
    EXPECT_EQ(got["references"], json::parse(R"([{"doi":"10.9/cited"}])"));
    EXPECT_THAT(got["tags"], Contains("mine"));
    EXPECT_EQ(got["abstract"].get<std::string>().substr(0, 20), "We study sparse atte");
  }
  auto lines = log_lines("references/ingest");
  EXPECT_THAT(lines, Contains("rescan: detected slide deck via producer/creator; skipping CrossRef (id=slides)"));
  EXPECT_THAT(lines, Contains("CrossRef rescan failed for 10.1234/jot.2019.0042: CrossRef returned 503"));
}

TEST_F(ReenrichTest, RescanErrors) {
  Paper no_file = paper("no-file", "No file");
  Paper gone = paper("gone", "Gone");
  gone.filePath = (places_.path() / "gone.pdf").string();
  Paper broken = paper("broken", "Broken");
  broken.filePath = (places_.path() / "broken.pdf").string();
  place_bytes("not a pdf", *broken.filePath);
  for (const auto& p : {no_file, gone, broken}) seed(p);
  struct Case {
    std::string id, error;
  } cases[] = {
      {"ghost", "Paper not found: ghost"},
      {"no-file", "Paper has no PDF file to rescan"},
      {"gone", "PDF file missing: " + *gone.filePath},
  };
  for (const auto& c : cases) EXPECT_EQ(call("references_rescan", {{"id", c.id}}).error(), c.error);
  auto failed = call("references_rescan", {{"id", "broken"}});
  EXPECT_FALSE(failed.ok);
  EXPECT_THAT(failed.error(), ::testing::StartsWith("poppler"));
  EXPECT_EQ(column("SELECT title FROM papers WHERE id = 'broken'"), std::vector<std::string>{"Broken"});
  EXPECT_THAT(targets(), IsEmpty());
}

TEST_F(ReenrichTest, CooldownSelection) {
  std::vector<Paper> all;
  struct Case {
    const char* id;
    CrossrefStatus status;
    std::optional<int64_t> tried_ago;
    bool slides;
    bool chosen;
  } cases[] = {
      {"not-found-29d", CrossrefStatus::NotFound, 29 * kDay, false, false},
      {"not-found-30d", CrossrefStatus::NotFound, 30 * kDay, false, true},
      {"failed-25h", CrossrefStatus::Failed, 25 * kHour, false, true},
      {"failed-23h", CrossrefStatus::Failed, 23 * kHour, false, false},
      {"pending-24h", CrossrefStatus::Pending, 24 * kHour, false, true},
      {"pending-never", CrossrefStatus::Pending, std::nullopt, false, true},
      {"done", CrossrefStatus::Done, std::nullopt, false, false},
      {"not-attempted", CrossrefStatus::NotAttempted, std::nullopt, false, false},
      {"slides", CrossrefStatus::Failed, std::nullopt, true, false},
  };
  for (const auto& c : cases) {
    Paper p = with_status(c.id, c.status);
    if (c.slides) p.kind = PaperKind::Slides;
    if (c.tried_ago) {
      ASSERT_TRUE(crossref_cooldown_record_attempt(c.id, kStartMs - *c.tried_ago).ok());
    }
    all.push_back(p);
  }
  ASSERT_TRUE(crossref_cooldown_record_attempt("deleted-paper", kStartMs).ok());
  // Oldest attempt first, never tried first of all.
  EXPECT_THAT(ids(crossref_cooldown_select(all, kStartMs)),
              ElementsAre("pending-never", "not-found-30d", "failed-25h", "pending-24h"));
  std::string file = quillon::testing::read_file(crossref_cooldown_path());
  EXPECT_EQ(file.find("deleted-paper"), std::string::npos);
  EXPECT_EQ(file.find(' '), std::string::npos);
  EXPECT_EQ(json::parse(file)["failed-23h"], kStartMs - 23 * kHour);

  // The next launch reads the file; a repeated key keeps its later value.
  quillon::testing::write_file(crossref_cooldown_path(), R"({"a":1,"a":2,"b":-3})");
  crossref_cooldown_reset();
  EXPECT_EQ(crossref_cooldown_last_attempt("a"), 2);
  EXPECT_EQ(crossref_cooldown_last_attempt("b"), -3);
  EXPECT_FALSE(crossref_cooldown_last_attempt("c"));

  // A user switch takes the previous account's attempts away.
  ASSERT_TRUE(crossref_cooldown_wipe().ok());
  EXPECT_FALSE(fs::exists(crossref_cooldown_path()));
  EXPECT_FALSE(crossref_cooldown_last_attempt("a"));
}

TEST_F(ReenrichTest, ReenrichAllTakesTwentyFiveOnceAndFailuresGoToStandardError) {
  quillon::testing::ConsoleCapture console;
  for (int i = 0; i < 40; ++i) {
    Paper p = with_status(fmt::format("p{:02}", i), CrossrefStatus::Failed, kStartMs - i);
    p.title = fmt::format("p{:02}.pdf", i);  // no DOI and no searchable title
    p.filePath = (places_.path() / p.title).string();
    seed(p);
  }
  Paper healable = with_status("healable", CrossrefStatus::NotFound, kStartMs + 1);
  healable.doi = " " + kSparse.doi + " ";
  seed(healable);
  crossref_.add_work(kSparse);
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(crossref_cooldown_record_attempt(fmt::format("p{:02}", i), kStartMs - 2 * kDay).ok());

  EXPECT_EQ(call("references_reenrich_all", json::object()).json, "25");
  json done = wait_for_run_end();
  EXPECT_EQ(done, json({{"attempted", 25}, {"healed", 1}}));
  EXPECT_EQ(events("references-reenriched"), std::vector<json>{"healable"});
  EXPECT_EQ(call("references_reenrich_all", json::object()).json, "0");
  EXPECT_EQ(events("references-reenrich-done").size(), 1u);

  auto errors = console.err_lines();
  EXPECT_EQ(errors.size(), 24u);
  EXPECT_THAT(errors, Contains("[References] reenrich p33 failed: No DOI and title not searchable; needs full rescan"));
  // Never-tried papers went first, newest first: the ten tried two days ago
  // and the oldest six were left for later.
  EXPECT_THAT(errors, ::testing::Not(Contains(::testing::HasSubstr("reenrich p09 "))));
  EXPECT_THAT(errors, ::testing::Not(Contains(::testing::HasSubstr("reenrich p34 "))));
  EXPECT_EQ(targets(), std::vector<std::string>{"/works/10.1234%2Fjot.2019.0042"});  // trimmed
  auto healed = papers_get_by_id("healable");
  ASSERT_TRUE(healed.ok() && healed->has_value());
  EXPECT_EQ((*healed)->crossrefStatus, CrossrefStatus::Done);
  EXPECT_EQ((*healed)->journal, "Journal of Testing");
  // Every attempt of the run carries the run's start.
  auto file = json::parse(quillon::testing::read_file(crossref_cooldown_path()));
  EXPECT_EQ(file.size(), 35u);
  EXPECT_EQ(file["healable"], kStartMs);
  EXPECT_EQ(file["p33"], kStartMs);
}

TEST_F(ReenrichTest, NothingDueStartsNoRunAndForceAllRescansWhatIsNotDone) {
  quillon::testing::ConsoleCapture console;
  EXPECT_EQ(call("references_reenrich_all", json::object()).json, "0");
  EXPECT_EQ(call("references_reenrich_force_all", json::object()).json, "0");
  EXPECT_THAT(events("references-reenrich-done"), IsEmpty());

  crossref_.add_work(kSparse);
  Paper rescannable = stored("rescannable", sample_paper(1));
  rescannable.crossrefStatus = CrossrefStatus::NotFound;
  ASSERT_TRUE(crossref_cooldown_record_attempt("rescannable", kStartMs - kHour).ok());  // no cooldown here
  Paper lost = with_status("lost", CrossrefStatus::Failed);
  lost.filePath = (places_.path() / "lost.pdf").string();
  Paper done = stored("done", sample_paper(1));
  done.crossrefStatus = CrossrefStatus::Done;
  Paper no_file = with_status("no-file", CrossrefStatus::Failed);
  Paper slides = stored("slides", sample_paper(1));
  slides.kind = PaperKind::Slides;
  for (const auto& p : {rescannable, lost, done, no_file, slides}) seed(p);

  EXPECT_EQ(call("references_reenrich_force_all", json::object()).json, "2");
  EXPECT_EQ(wait_for_run_end(), json({{"attempted", 2}, {"healed", 1}}));
  EXPECT_EQ(events("references-reenriched"), std::vector<json>{"rescannable"});
  EXPECT_THAT(console.err_lines(), ElementsAre("[References] reenrich lost failed: PDF file missing: " + *lost.filePath));
  EXPECT_EQ(column("SELECT crossref_status FROM papers WHERE id = 'rescannable'"), std::vector<std::string>{"done"});
}

// A run belongs to the account that started it: when the account ends the
// run stops before its next paper, the end waits for it, and the next
// account may start a pass of its own.
TEST_F(ReenrichTest, ARunEndsWithItsAccountAndTheNextAccountGetsItsOwnPass) {
  auto clock = std::make_shared<core::ManualClock>(core::WallTime{} + std::chrono::milliseconds(kStartMs));
  core::set_clock(clock);
  quillon::testing::ConsoleCapture console;
  for (int i = 0; i < 3; ++i) {
    Paper p = with_status(fmt::format("p{:02}", i), CrossrefStatus::Failed, kStartMs - i);
    p.title = fmt::format("p{:02}.pdf", i);  // no DOI and no searchable title: no lookup
    seed(p);
  }
  EXPECT_EQ(call("references_reenrich_all", json::object()).json, "3");
  // The run pauses after its first paper.
  for (int i = 0; i < 1000 && clock->waiters() == 0; ++i) std::this_thread::sleep_for(1ms);
  ASSERT_EQ(clock->waiters(), 1);

  account::context_stop();
  EXPECT_EQ(clock->waiters(), 0) << "the run ended before the account's end went on";
  clock->advance(std::chrono::seconds(10));
  EXPECT_EQ(json::parse(quillon::testing::read_file(crossref_cooldown_path())).size(), 1u);
  EXPECT_THAT(events("references-reenrich-done"), IsEmpty());

  account::context_destroy();
  // The other two are still due: the next account's pass takes them.
  EXPECT_EQ(call("references_reenrich_all", json::object()).json, "2");
  account::context_stop();
}

}  // namespace
}  // namespace quillon::references::testing
