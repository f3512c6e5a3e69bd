// The start-up backfills against a real settings store and references.db:
// which passes are due, the kind pass, the body wipe with its index rebuild,
// the slides pass's counters, and a flag that cannot be stored.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>

#include "pdf_fixture.h"
#include "references/upkeep/backfills.h"
#include "support/console_capture.h"
#include "support/forwarding_env.h"

namespace quillon::references::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

class BackfillsTest : public PdfTest {
 public:
  // Commits the four switches the passes read.
  void set_flags(bool enabled, bool kind_done, bool wipe_done, bool slides_done) {
    auto s = settings::settings_current();
    ASSERT_TRUE(s.ok());
    s->referencesEnabled = enabled;
    s->referencesKindBackfillDone = kind_done;
    s->referencesBodyWipeDone = wipe_done;
    s->referencesSlidesBackfillDone = slides_done;
    ASSERT_TRUE(settings::settings_commit(*s).ok());
  }
  // The flags as the next start reads them from settings.json.
  settings::Settings stored_settings() {
    settings::settings_store_reset_for_testing();
    auto s = settings::settings_current();
    EXPECT_TRUE(s.ok());
    return s.ok() ? *s : settings::Settings{};
  }
  Paper with_body(const std::string& id, const std::string& body) {
    Paper p = paper(id, "Paper " + id);
    p.bodyMarkdown = body;
    return p;
  }
  std::vector<std::string> search_ids(const std::string& query) {
    auto a = call("references_search", {{"query", query}, {"fullText", true}});
    EXPECT_TRUE(a.ok) << a.json;
    std::vector<std::string> out;
    if (a.ok)
      for (const auto& h : a.value()) out.push_back(h["paper"]["id"]);
    return out;
  }
};

TEST_F(BackfillsTest, OnlyThePassesStillDueRunAndNoneWhileTheLibraryIsOff) {
  struct Case {
    bool enabled, kind_done, wipe_done, slides_done;
    std::optional<BackfillsWanted> wanted;
  } cases[] = {
      {false, false, false, false, std::nullopt},
      {true, true, true, true, std::nullopt},
      {true, false, false, false, BackfillsWanted{true, true, true}},
      {true, true, false, true, BackfillsWanted{false, true, false}},
  };
  for (const auto& c : cases) {
    set_flags(c.enabled, c.kind_done, c.wipe_done, c.slides_done);
    EXPECT_EQ(references_backfills_wanted(), c.wanted) << c.enabled << c.kind_done << c.wipe_done << c.slides_done;
  }
}

TEST_F(BackfillsTest, TheWipeEmptiesEveryBodyRebuildsTheIndexAndStoresItsFlag) {
  seed(with_body("a", "Droplet sequencing of marmoset cortex"));
  seed(with_body("b", "Another droplet protocol"));
  seed(paper("c", "No body here"));
  ASSERT_THAT(search_ids("droplet"), ::testing::UnorderedElementsAre("a", "b"));
  set_flags(true, true, false, true);
  auto wanted = references_backfills_wanted();
  ASSERT_TRUE(wanted);
  clock_->advance(std::chrono::seconds(5));

  references_backfills(*wanted);

  EXPECT_THAT(column("SELECT body_markdown FROM papers ORDER BY id"), ElementsAre("NULL", "NULL", "NULL"));
  EXPECT_THAT(column("SELECT id FROM papers WHERE updated_at = " + std::to_string(kStartMs + 5000) + " ORDER BY id"),
              ElementsAre("a", "b"));
  EXPECT_THAT(search_ids("droplet"), IsEmpty());
  EXPECT_THAT(search_ids("body"), ElementsAre("c"));  // the titles are still indexed
  EXPECT_THAT(pending_kinds(), ElementsAre("Papers"));
  EXPECT_THAT(log_lines("references/wipe"), ElementsAre("body wipe complete: cleared body_markdown on 2 paper(s)"));
  EXPECT_THAT(log_lines("references/backfill"), IsEmpty());  // the other passes did not run
  settings::Settings s = stored_settings();
  EXPECT_TRUE(s.referencesBodyWipeDone);
  EXPECT_EQ(references_backfills_wanted(), std::nullopt);
}

TEST_F(BackfillsTest, AWipeOfALibraryWithoutBodiesChangesNothingButStillStoresItsFlag) {
  seed(paper("a", "Title only"));
  sql("DELETE FROM papers_fts");  // a damaged index the rebuild repairs
  set_flags(true, true, false, true);

  references_backfills({false, true, false});

  EXPECT_THAT(column("SELECT updated_at FROM papers"), ElementsAre(std::to_string(kStartMs)));
  EXPECT_THAT(pending_kinds(), IsEmpty());
  EXPECT_THAT(log_lines("references/wipe"), ElementsAre("body wipe complete: cleared body_markdown on 0 paper(s)"));
  EXPECT_THAT(search_ids("title"), ElementsAre("a"));
  EXPECT_TRUE(stored_settings().referencesBodyWipeDone);
}

TEST_F(BackfillsTest, TheKindPassRaisesKindsTheTextShowsAndLowersNone) {
  const std::string thesis_words = "In partial fulfilment of the requirements for the degree of Doctor";
  Paper thesis = paper("thesis", "A study of marmosets");
  thesis.abstract = thesis_words;
  Paper body_thesis = with_body("body-thesis", thesis_words);
  body_thesis.kind = PaperKind::Report;
  Paper book = paper("book", "A short note");  // the classifier calls it a paper
  book.kind = PaperKind::Book;
  Paper slides = with_body("slides", thesis_words);  // slides come from the PDF, which this pass never reads
  slides.kind = PaperKind::Slides;
  Paper plain = paper("plain", "Ordinary paper");
  for (const auto& p : {thesis, body_thesis, book, slides, plain}) seed(p);
  set_flags(true, false, true, true);
  clock_->advance(std::chrono::seconds(5));

  references_backfills({true, false, false});

  EXPECT_THAT(column("SELECT id || ':' || kind FROM papers ORDER BY id"),
              ElementsAre("body-thesis:thesis", "book:book", "plain:paper", "slides:slides", "thesis:thesis"));
  EXPECT_THAT(column("SELECT id FROM papers WHERE updated_at > " + std::to_string(kStartMs) + " ORDER BY id"),
              ElementsAre("body-thesis", "thesis"));
  EXPECT_THAT(pending_kinds(), ElementsAre("Papers"));
  EXPECT_THAT(log_lines("references/backfill"), ElementsAre("kind backfill complete: reclassified 2 of 5 paper(s)"));
  EXPECT_TRUE(stored_settings().referencesKindBackfillDone);
}

TEST_F(BackfillsTest, TheSlidesPassCountsEachOutcomeApartAndAMetadataFailureInNone) {
  with_pdfium();
  TestPdf keynote = sample_paper(1);
  keynote.info["Producer"] = "Keynote 13.1";
  auto stored = [&](const std::string& id, const fs::path& file, PaperKind kind = PaperKind::Paper) {
    Paper p = paper(id, "Paper " + id);
    p.filePath = file.string();
    p.kind = kind;
    seed(p);
  };
  stored("deck", pdf("deck.pdf", keynote));
  stored("article", pdf("article.pdf", sample_paper(1)));
  stored("marked", pdf("marked.pdf", keynote), PaperKind::Slides);
  stored("gone", places_.path() / "gone.pdf");
  seed(paper("no-path", "Never had a file"));
  const fs::path damaged = places_.path() / "damaged.pdf";
  place_bytes("%PDF-1.4\ntruncated", damaged);
  stored("damaged", damaged);
  set_flags(true, true, true, false);

  references_backfills({false, false, true});

  EXPECT_THAT(column("SELECT id FROM papers WHERE kind = 'slides' ORDER BY id"), ElementsAre("deck", "marked"));
  EXPECT_THAT(log_lines("references/backfill_slides"),
              ElementsAre(HasSubstr("metadata read failed for damaged: pdfium load: "),
                          "slides backfill complete: flipped 1 of 6 (already_slides=1, no_file=2, no_match=1)"));
  EXPECT_TRUE(stored_settings().referencesSlidesBackfillDone);
}

// Refuses to rename anything onto settings.json: its atomic writes fail.
class SettingsWritesFail final : public quillon::testing::ForwardingEnv {
 public:
  core::Status rename(const core::Path& from, const core::Path& to) override {
    if (to.filename() == "settings.json") return core::err("Read-only file system");
    return ForwardingEnv::rename(from, to);
  }
};

TEST_F(BackfillsTest, AFlagThatCannotBeStoredLeavesThePassDueAtTheNextStart) {
  seed(with_body("a", "Droplet"));
  set_flags(true, true, false, true);
  quillon::testing::ConsoleCapture console;
  {
    core::ScopedEnv scoped(std::make_shared<SettingsWritesFail>());
    references_backfills({false, true, false});
  }
  EXPECT_THAT(console.err_lines(), ElementsAre(HasSubstr("[Startup] failed to persist references_body_wipe_done: ")));
  EXPECT_THAT(column("SELECT body_markdown FROM papers"), ElementsAre("NULL"));
  EXPECT_FALSE(stored_settings().referencesBodyWipeDone);
  EXPECT_EQ(references_backfills_wanted(), (BackfillsWanted{false, true, false}));

  // The next start runs it again; with no body left it changes nothing and stores the flag.
  references_backfills({false, true, false});
  EXPECT_THAT(log_lines("references/wipe"), ElementsAre("body wipe complete: cleared body_markdown on 1 paper(s)",
                                                        "body wipe complete: cleared body_markdown on 0 paper(s)"));
  EXPECT_TRUE(stored_settings().referencesBodyWipeDone);
}

}  // namespace
}  // namespace quillon::references::testing
