// Ingest of PDF files with an event recorder (the page channel's log): the
// folder walk, the pipeline's stages with the Crossref stand-in, duplicates,
// each error code, slide decks, scanned PDFs, the stored copy, and faults.
#include <sys/stat.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <thread>

#include <fmt/format.h>

#include "crossref_fixture.h"
#include "clipboard/base64.h"
#include "references/ingest/collect_files.h"
#include "references/ingest/dropped_files.h"
#include "references/ingest/file_digest.h"
#include "references/ingest/ingest.h"
#include "references/storage/storage_dir.h"
#include "references/thumbnail/thumbnail_queue.h"
#include "support/forwarding_env.h"

namespace quillon::references::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;
using quillon::testing::CrossrefRecord;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::StartsWith;

using Ms = std::vector<std::chrono::milliseconds>;

// A one-page paper without DOI whose title the text gives, too short a text
// to do without text recognition.
TestPdf titled_paper(const std::string& title) {
  TestPdf pdf;
  TestPage page;
  page.lines = {title, "J. Smith1, A. Jones2, B. Lee3", "Abstract", "We compare graph methods on protein families."};
  pdf.pages.push_back(page);
  return pdf;
}

// An environment that fails or throws when one chosen file is opened for reading.
class OpenFaultEnv final : public quillon::testing::ForwardingEnv {
 public:
  fs::path refused, throwing;
  core::Result<std::unique_ptr<core::ReadableFile>> open_readable(const core::Path& p) override {
    if (p == refused) return core::err("Permission denied");
    if (p == throwing) throw std::runtime_error("reader exploded");
    return ForwardingEnv::open_readable(p);
  }
};

class IngestTest : public CrossrefTest {
 public:
  void SetUp() override {
    CrossrefTest::SetUp();
    with_pdfium();
  }
  fs::path storage() const { return data_dir() / "papers"; }
  // Stage events of one file name, as "stage" or "stage:errorCode".
  std::vector<std::string> stages_of(const std::string& file_name) const {
    std::vector<std::string> out;
    for (const auto& e : events("references-ingest-progress"))
      if (e["fileName"] == file_name)
        out.push_back(e["stage"].get<std::string>() + (e.contains("errorCode") ? ":" + e["errorCode"].get<std::string>() : ""));
    return out;
  }
  json last_event_of(const std::string& file_name) const {
    json last;
    for (const auto& e : events("references-ingest-progress"))
      if (e["fileName"] == file_name) last = e;
    return last;
  }
};

TEST_F(IngestTest, TheFolderWalkFindsPdfFilesOnly) {
  fs::path top = places_.path() / "top";
  for (const char* f : {"a.pdf", "B.PDF", "c.txt", "sub/d.pdf", "sub/e.pdfx", "x/1/2/3/4/5/6/deep.pdf",
                        "x/1/2/3/4/5/6/7/too-deep.pdf"})
    place_bytes("%PDF", top / f);
  fs::create_directory_symlink(top, top / "sub" / "loop");
  fs::create_symlink(top / "a.pdf", top / "sub" / "link.pdf");
  auto found = references_ingest_collect({top.string(), (places_.path() / "missing").string()});
  std::vector<std::string> names;
  for (const auto& f : found) names.push_back(fs::path(f).filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_THAT(names, ElementsAre("B.PDF", "a.pdf", "d.pdf", "deep.pdf", "link.pdf"));

  fs::path many = places_.path() / "many";
  for (int i = 0; i < 150; ++i) place_bytes("%PDF", many / fmt::format("p{:03}.pdf", i));
  EXPECT_EQ(references_ingest_collect({many.string()}).size(), 100u);
  EXPECT_EQ(references_ingest_collect({(many / "p001.pdf").string(), (top / "c.txt").string()}),
            std::vector<std::string>{(many / "p001.pdf").string()});
}

TEST_F(IngestTest, TheCommandCountsTheFilesAndTheWorkerReportsEach) {
  fs::path top = places_.path() / "top";
  for (const char* f : {"a.pdf", "B.PDF", "c.txt", "sub/d.pdf"}) place_bytes(std::string("not a pdf: ") + f, top / f);
  auto a = call("references_ingest", {{"paths", {top.string()}}});
  ASSERT_TRUE(a.ok) << a.json;
  EXPECT_EQ(a.json, "3");
  // The worker runs on; each file ends with its extraction error.
  for (int i = 0; i < 1000 && events("references-ingest-progress").size() < 15; ++i) std::this_thread::sleep_for(10ms);
  for (const char* name : {"a.pdf", "B.PDF", "d.pdf"})
    EXPECT_THAT(stages_of(name), ElementsAre("hashing", "copying", "extracting", "error:extract_failed",
                                             "error:ingest_failed"))
        << name;
  EXPECT_THAT(stages_of("c.txt"), IsEmpty());
  EXPECT_EQ(call("references_retry_ingest", {{"sourcePath", (top / "gone.pdf").string()}}).json, "0");

  auth::auth_session_clear();
  EXPECT_EQ(call("references_ingest", {{"paths", {top.string()}}}).json, "\"Not authenticated\"");
}

// Dropped files arrive as bytes in chunks, are kept privately under the
// name they were dropped with, and go through the same ingest.
TEST_F(IngestTest, DroppedFilesArriveInChunksAndAreIngested) {
  fs::path source = places_.path() / "dropped source.pdf";
  write_test_pdf(source, titled_paper("Graph methods for protein families compared"));
  const std::string bytes = quillon::testing::read_file(source);
  auto b64 = [](std::string_view s) { return clipboard::base64_encode(clipboard::Bytes(s.begin(), s.end())); };

  auto begun = call("references_drop_begin", {{"name", "../../Graph paper.PDF"}, {"size", bytes.size()}});
  ASSERT_TRUE(begun.ok) << begun.json;
  const std::string token = begun.value();
  const size_t half = bytes.size() / 2;
  struct Refusal {
    const char* what;
    json args;
    std::string error;
  } refusals[] = {
      {"a token that names no upload", {{"token", "../references.db"}, {"offset", 0}, {"dataB64", ""}}, "Unknown upload"},
      {"an unknown token of the right shape",
       {{"token", "00000000-0000-4000-8000-000000000000." + std::to_string(bytes.size())}, {"offset", 0}, {"dataB64", ""}},
       "Unknown upload"},
      {"a chunk that skips bytes", {{"token", token}, {"offset", 5}, {"dataB64", b64("x")}},
       "The chunk does not follow the bytes received (0)"},
      {"a chunk past the declared size", {{"token", token}, {"offset", 0}, {"dataB64", b64(bytes + "x")}},
       "The chunk goes past the file's size"},
      {"not Base64", {{"token", token}, {"offset", 0}, {"dataB64", "***"}}, "The chunk is not Base64"},
  };
  for (const auto& r : refusals) EXPECT_EQ(call("references_drop_chunk", r.args).error(), r.error) << r.what;
  auto first = call("references_drop_chunk", {{"token", token}, {"offset", 0}, {"dataB64", b64(bytes.substr(0, half))}});
  EXPECT_EQ(first.json, std::to_string(half));
  EXPECT_EQ(call("references_drop_ingest", {{"tokens", {token}}}).error(), "Graph paper.PDF did not arrive whole");
  EXPECT_EQ(call("references_drop_chunk", {{"token", token}, {"offset", half}, {"dataB64", b64(bytes.substr(half))}}).json,
            std::to_string(bytes.size()));

  const fs::path kept = references_drops_dir() / token / "Graph paper.PDF";
  EXPECT_EQ(quillon::testing::read_file(kept), bytes);
  EXPECT_EQ(fs::status(kept).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(fs::status(references_drops_dir()).permissions() & fs::perms::all, fs::perms::owner_all);

  EXPECT_EQ(call("references_drop_ingest", {{"tokens", {token}}}).json, "1");
  auto stage = [&] {
    json last = last_event_of("Graph paper.PDF");
    return last.is_object() ? last.value("stage", "") : "";
  };
  for (int i = 0; i < 1000 && stage() != "done"; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(last_event_of("Graph paper.PDF")["stage"], "done");
  auto papers = call("references_list", json::object()).value();
  ASSERT_EQ(papers.size(), 1u);
  EXPECT_EQ(papers[0]["title"], "Graph methods for protein families compared");

  EXPECT_EQ(call("references_drop_begin", {{"name", "huge.pdf"}, {"size", kDropFileLimit + 1}}).error(),
            "huge.pdf is larger than 256 MB and was not added");
}

// The account's end stops an ingest before its next file: nothing of one
// account's ingest goes into the next account's library.
TEST_F(IngestTest, AnIngestEndsWithItsAccountBeforeItsNextFile) {
  const std::vector<fs::path> files = {pdf("first.pdf", titled_paper("The first of three papers on graphs")),
                                       pdf("second.pdf", titled_paper("The second of three papers on graphs")),
                                       pdf("third.pdf", titled_paper("The third of three papers on graphs"))};
  auto clock = std::make_shared<core::ManualClock>(core::WallTime{} + std::chrono::milliseconds(kStartMs));
  core::set_clock(clock);
  json paths = json::array();
  for (const auto& f : files) paths.push_back(f.string());
  EXPECT_EQ(call("references_ingest", {{"paths", paths}}).json, "3");
  // The worker pauses after its first file.
  for (int i = 0; i < 2000 && clock->waiters() == 0; ++i) std::this_thread::sleep_for(1ms);
  ASSERT_EQ(clock->waiters(), 1);

  account::context_stop();
  EXPECT_EQ(clock->waiters(), 0) << "the worker ended before the account's end went on";
  EXPECT_THAT(stages_of("first.pdf"), Contains("done"));
  EXPECT_THAT(stages_of("second.pdf"), IsEmpty());
  EXPECT_THAT(stages_of("third.pdf"), IsEmpty());
  EXPECT_THAT(log_lines("references/ingest"), Contains("ingest stopped: the account ended, 2 file(s) not ingested"));
  account::context_destroy();
  core::set_clock(instant_);
}

TEST(DroppedFileNames, KeepTheLastComponentAndAPdfEnding) {
  struct Case {
    const char* given;
    const char* kept;
  } cases[] = {{"paper.pdf", "paper.pdf"},       {"C:\\Users\\a\\Paper.PDF", "Paper.PDF"},
               {"../../etc/passwd", "passwd.pdf"}, {"", "dropped.pdf"},
               {"..", "dropped.pdf"},              {"tab\there.pdf", "tab_here.pdf"}};
  for (const auto& c : cases) EXPECT_EQ(drop_file_name(c.given), c.kept) << c.given;
  EXPECT_EQ(drop_file_name(std::string(300, 'a') + ".pdf").size(), 200u);
}

TEST_F(IngestTest, APaperWithADoiIsCompletedFromCrossrefAndStoredOnce) {
  crossref_.add_work({.doi = "10.1234/jot.2019.0042",
                      .title = "Sparse attention in protein language models",
                      .authors = {{"Ada", "Lovelace"}, {"Alan", "Turing"}},
                      .journal = "Journal of Testing",
                      .year = 2019,
                      .volume = "12",
                      .page = "1-10",
                      .subjects = {"Biochemistry"},
                      .cited_dois = {"10.1/a"}});
  fs::path source = pdf("paper.pdf", sample_paper(1));
  references_ingest_worker({source.string()});

  EXPECT_THAT(stages(), ElementsAre("hashing", "copying", "extracting", "crossref", "done"));
  auto all = events("references-ingest-progress");
  const json done = all.back();
  EXPECT_EQ(all[3]["message"], "10.1234/jot.2019.0042");
  EXPECT_EQ(all[3]["paperId"], done["paperId"]);
  EXPECT_EQ(done["message"], "Sparse attention in protein language models");
  for (const auto& e : all) {
    EXPECT_EQ(e["fileId"], all[0]["fileId"]);
    EXPECT_EQ(e["fileName"], "paper.pdf");
    EXPECT_FALSE(e.contains("sourcePath") || e.contains("errorCode")) << e;
  }

  auto paper = papers_get_by_id(done["paperId"].get<std::string>());
  ASSERT_TRUE(paper.ok() && paper->has_value());
  const Paper& p = **paper;
  auto digest = sha256_file_hex(source);
  ASSERT_TRUE(digest.ok());
  EXPECT_EQ(p.sha256, *digest);
  EXPECT_EQ(p.filePath, (storage() / (*digest + ".pdf")).string());
  EXPECT_EQ(quillon::testing::read_file(*p.filePath), quillon::testing::read_file(source));
  struct stat st {};
  ASSERT_EQ(::stat(p.filePath->c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(p.authors.size(), 2u);
  EXPECT_EQ(p.journal, "Journal of Testing");
  EXPECT_EQ(p.year, 2019);
  EXPECT_EQ(p.doi, "10.1234/jot.2019.0042");
  EXPECT_EQ(p.tags, std::vector<std::string>{"biochemistry"});
  EXPECT_EQ(p.references.size(), 1u);
  EXPECT_EQ(p.crossrefStatus, CrossrefStatus::Done);
  EXPECT_EQ(p.ocrStatus, OcrStatus::NotNeeded);
  EXPECT_EQ(p.kind, PaperKind::Paper);
  EXPECT_EQ(p.addedAt, kStartMs);
  // The thumbnail follows the ingest on its queue.
  references_thumbnail_queue_wait_idle();
  EXPECT_TRUE(fs::exists(storage() / "thumbnails" / (*digest + ".jpg")));
  EXPECT_THAT(pending_kinds(), Contains("Papers"));
  EXPECT_EQ(instant_->waits_of_this_thread(), Ms{200ms});
  EXPECT_THAT(log_lines("references/ingest"),
              Contains(StartsWith("ingested file='paper.pdf' paper_id=" + p.id +
                                  " title='Sparse attention in protein language models' authors=2 "
                                  "doi=Some(\"10.1234/jot.2019.0042\") crossref=done kind=paper")));

  // The same bytes under another name: recognised, nothing created.
  fs::path again = places_.path() / "copy of paper.pdf";
  fs::copy_file(source, again);
  crossref_.clear_requests();
  references_ingest_worker({again.string()});
  EXPECT_THAT(stages_of("copy of paper.pdf"), ElementsAre("hashing", "duplicate"));
  json dup = last_event_of("copy of paper.pdf");
  EXPECT_EQ(dup["message"], "Already in library: Sparse attention in protein language models");
  EXPECT_EQ(dup["paperId"], p.id);
  EXPECT_THAT(crossref_.requests(), IsEmpty());
  EXPECT_EQ(column("SELECT count(*) FROM papers"), std::vector<std::string>{"1"});
}

TEST_F(IngestTest, CrossrefOutcomesAndPaperKinds) {
  crossref_.add_search("Graph methods for protein chemistry",
                       {quillon::testing::crossref_message({.doi = "10.5555/graph",
                                                            .title = "Graph Methods for Protein Chemistry",
                                                            .authors = {{"Grace", "Hopper"}},
                                                            .type = "book"})});
  TestPdf slides = titled_paper("Quarterly results of the lab");
  slides.info = {{"Producer", "Microsoft PowerPoint"}};
  TestPdf scanned;
  TestPage image;
  image.image_only = true;
  scanned.pages.push_back(image);
  TestPdf unknown_doi = titled_paper("A paper Crossref has never heard of");
  unknown_doi.pages[0].lines.push_back("doi: 10.1000/unknown");
  struct Case {
    const char* file;
    TestPdf content;
    std::vector<std::string> stages;
    CrossrefStatus status;
    PaperKind kind;
    OcrStatus ocr;
    std::optional<std::string> doi;
    std::vector<quillon::testing::CrossrefStandIn::Answer> script;
  } cases[] = {
      {"graph.pdf", titled_paper("Graph methods for protein chemistry"),
       {"hashing", "copying", "extracting", "crossref", "done"}, CrossrefStatus::Done, PaperKind::Book,
       OcrStatus::Pending, "10.5555/graph", {}},
      {"no-hit.pdf", titled_paper("Graph methods for protein chemistry revisited"),
       {"hashing", "copying", "extracting", "crossref", "done"}, CrossrefStatus::NotFound, PaperKind::Paper,
       OcrStatus::Pending, std::nullopt, {}},
      {"unreachable.pdf", titled_paper("A title nobody can look up"),
       {"hashing", "copying", "extracting", "crossref", "done"}, CrossrefStatus::Failed, PaperKind::Paper,
       OcrStatus::Pending, std::nullopt, {{503, ""}}},
      {"unknown-doi.pdf", unknown_doi, {"hashing", "copying", "extracting", "crossref", "done"},
       CrossrefStatus::NotFound, PaperKind::Paper, OcrStatus::Pending, "10.1000/unknown", {}},
      {"slides.pdf", slides, {"hashing", "copying", "extracting", "done"}, CrossrefStatus::NotAttempted,
       PaperKind::Slides, OcrStatus::Pending, std::nullopt, {}},
      {"scan.pdf", scanned, {"hashing", "copying", "extracting", "done"}, CrossrefStatus::NotAttempted,
       PaperKind::Paper, OcrStatus::Pending, std::nullopt, {}},
      {"long.pdf", sample_paper(2), {"hashing", "copying", "extracting", "crossref", "done"},
       CrossrefStatus::NotFound, PaperKind::Paper, OcrStatus::NotNeeded, "10.1234/jot.2019.0042", {}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.file);
    crossref_.script(c.script);
    references_ingest_worker({pdf(c.file, c.content).string()});
    EXPECT_EQ(stages_of(c.file), c.stages);
    json done = last_event_of(c.file);
    ASSERT_EQ(done["stage"], "done");
    auto paper = papers_get_by_id(done["paperId"].get<std::string>());
    ASSERT_TRUE(paper.ok() && paper->has_value());
    EXPECT_EQ((*paper)->crossrefStatus, c.status);
    EXPECT_EQ((*paper)->kind, c.kind);
    EXPECT_EQ((*paper)->ocrStatus, c.ocr);
    EXPECT_EQ((*paper)->doi, c.doi);
  }
  auto graph = papers_list_all();
  ASSERT_TRUE(graph.ok());
  auto it = std::find_if(graph->begin(), graph->end(), [](const Paper& p) { return p.doi == "10.5555/graph"; });
  ASSERT_NE(it, graph->end());
  EXPECT_EQ(it->title, "Graph Methods for Protein Chemistry");
  EXPECT_EQ(it->authors.at(0).family, "Hopper");
  auto lines = log_lines("references/ingest");
  EXPECT_THAT(lines, Contains(StartsWith("detected slide deck via PDF producer/creator (producer=Some(\"Microsoft "
                                         "PowerPoint\") creator=None); skipping CrossRef")));
  EXPECT_THAT(lines, Contains("CrossRef has no record for DOI 10.1000/unknown"));
  EXPECT_THAT(lines, Contains("CrossRef title search failed: CrossRef returned 503"));
}

TEST_F(IngestTest, ErrorsCarryTheirCodesAndTheNextFileStillIngests) {
  auto env = std::make_shared<OpenFaultEnv>();
  core::ScopedEnv scoped(env);
  env->refused = pdf("locked.pdf", titled_paper("A paper behind a locked door"));
  env->throwing = pdf("faulty.pdf", titled_paper("A paper whose reader fails"));
  fs::path good = pdf("good.pdf", titled_paper("A paper that ingests fine"));
  fs::path empty = places_.path() / "empty.pdf";
  place_bytes("", empty);
  const std::string gone = (places_.path() / "gone.pdf").string();

  references_ingest_worker({gone, env->refused.string(), env->throwing.string(), empty.string(), good.string()});

  EXPECT_THAT(stages_of("gone.pdf"), ElementsAre("error:missing_source"));
  EXPECT_EQ(last_event_of("gone.pdf")["message"], "Source file not found");
  EXPECT_FALSE(last_event_of("gone.pdf").contains("sourcePath"));

  auto locked = events("references-ingest-progress");
  std::erase_if(locked, [](const json& e) { return e["fileName"] != "locked.pdf"; });
  ASSERT_EQ(locked.size(), 3u);
  EXPECT_EQ(locked[1]["errorCode"], "hash_failed");
  EXPECT_EQ(locked[1]["message"], "Open PDF: Permission denied");
  EXPECT_EQ(locked[1]["sourcePath"], env->refused.string());
  EXPECT_EQ(locked[2]["errorCode"], "ingest_failed");
  EXPECT_EQ(locked[2]["message"], "Open PDF: Permission denied");
  EXPECT_EQ(locked[2]["sourcePath"], env->refused.string());
  EXPECT_NE(locked[2]["fileId"], locked[1]["fileId"]);

  EXPECT_THAT(stages_of("faulty.pdf"), ElementsAre("hashing", "error:panic"));
  EXPECT_EQ(last_event_of("faulty.pdf")["message"], "Ingest panicked: reader exploded");
  EXPECT_EQ(last_event_of("faulty.pdf")["sourcePath"], env->throwing.string());
  EXPECT_THAT(stages_of("empty.pdf"), ElementsAre("hashing", "copying", "extracting", "error:extract_failed",
                                                  "error:ingest_failed"));
  EXPECT_THAT(stages_of("good.pdf"), ElementsAre("hashing", "copying", "extracting", "crossref", "done"));

  EXPECT_EQ(instant_->waits_of_this_thread(), (Ms{200ms, 200ms, 200ms, 200ms}));  // none after the missing file

  // Every event the pages received names its members in the record's order.
  const std::vector<std::string> order = {"fileId", "fileName", "stage", "message", "paperId", "errorCode",
                                          "sourcePath"};
  size_t seen = 0;
  for (const auto& r : shell::event_log_after(0)) {
    if (r.name != "references-ingest-progress") continue;
    ++seen;
    const auto payload = nlohmann::ordered_json::parse(r.payload_text);
    std::vector<std::string> keys;
    for (const auto& [k, v] : payload.items()) keys.push_back(k);
    std::vector<std::string> expected = order;
    std::erase_if(expected, [&](const std::string& k) { return std::find(keys.begin(), keys.end(), k) == keys.end(); });
    EXPECT_EQ(keys, expected) << r.payload_text;
  }
  EXPECT_GT(seen, 0u);
  auto lines = log_lines("references/ingest");
  EXPECT_THAT(lines, Contains("INGEST PANIC on 'faulty.pdf': reader exploded"));
  EXPECT_THAT(lines, Contains("ingest failed file='locked.pdf': Open PDF: Permission denied"));
}

TEST_F(IngestTest, AFailedTransactionLeavesNoRowAndARetryReusesTheCopy) {
  fs::path source = pdf("paper.pdf", titled_paper("A paper stored on the second try"));
  auto digest = sha256_file_hex(source);
  ASSERT_TRUE(digest.ok());
  const fs::path stored = storage() / (*digest + ".pdf");
  // A truncated copy from an earlier crash is not kept.
  place_bytes("%PDF-1.3 trunc", stored);

  ASSERT_TRUE(papers_list_all().ok());  // references.db with its tables
  sql("CREATE TRIGGER refuse BEFORE INSERT ON papers BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END;");
  references_ingest_worker({source.string()});
  EXPECT_EQ(last_event_of("paper.pdf")["errorCode"], "ingest_failed");
  EXPECT_EQ(last_event_of("paper.pdf")["message"], "database or disk is full");
  EXPECT_EQ(column("SELECT count(*) FROM papers"), std::vector<std::string>{"0"});
  EXPECT_EQ(quillon::testing::read_file(stored), quillon::testing::read_file(source));
  struct stat before {};
  ASSERT_EQ(::stat(stored.c_str(), &before), 0);

  sql("DROP TRIGGER refuse;");
  auto a = call("references_retry_ingest", {{"sourcePath", last_event_of("paper.pdf")["sourcePath"]}});
  EXPECT_EQ(a.json, "1");
  for (int i = 0; i < 1000 && last_event_of("paper.pdf")["stage"] != "done"; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(last_event_of("paper.pdf")["stage"], "done");
  struct stat after {};
  ASSERT_EQ(::stat(stored.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);  // the copy of the first run
  EXPECT_EQ(column("SELECT count(*) FROM papers"), std::vector<std::string>{"1"});
  auto leftovers = 0;
  for (const auto& e : fs::directory_iterator(storage()))
    if (e.path().filename().string().find(".tmp-") != std::string::npos) ++leftovers;
  EXPECT_EQ(leftovers, 0);
}

}  // namespace
}  // namespace quillon::references::testing
