// The start-up backfills: three one-time passes over references.db, each run
// until it has stored its flag in the settings.
//
//   kind    re-derives the kind of every paper from its title, abstract and
//           body; a paper the classifier calls an ordinary paper keeps the
//           kind it has (so a kind chosen by hand is never lowered), and so
//           does a slide deck (known from its PDF, which this pass never reads)
//   wipe    empties every stored body text and rebuilds the full-text index
//   slides  marks as slides the papers whose PDF's document information
//           names a presentation program (read through PDFium)
//
// Each pass commits its own flag (`referencesKindBackfillDone`,
// `referencesBodyWipeDone`, `referencesSlidesBackfillDone`) once it has run;
// a pass that failed, or whose flag could not be stored, runs again at the
// next start. The failure of one pass never stops the next. Reports go to
// the session log ("references/backfill", "references/wipe",
// "references/backfill_slides") and, for failures, to standard error;
// nothing reaches the pages.
//
// The passes take the database lock per statement group, never across the
// classification or a PDF read. Runs on the start-up thread that start-up
// starts for it.
#pragma once

#include <optional>

namespace quillon::references {

struct BackfillsWanted {
  bool kind = false;
  bool wipe = false;
  bool slides = false;
  bool operator==(const BackfillsWanted&) const = default;
};

// The passes to run now: none when the settings cannot be read, the library
// is switched off (`referencesEnabled`) or every flag is set.
std::optional<BackfillsWanted> references_backfills_wanted();

// Runs the wanted passes in the order kind, wipe, slides.
void references_backfills(BackfillsWanted wanted);

}  // namespace quillon::references
