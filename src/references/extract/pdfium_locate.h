// Where PDFium is found. The first PDF operation of the process searches a
// fixed list of places once, records where a library bound (a file, or the
// system library through the loader's search) or that none did, and every
// later operation binds anew from that record. The reprobe command clears the
// once-only flag and searches again, so a library installed while the
// program runs becomes usable without a restart.
//
// Candidates, in order (a folder that cannot be determined gives none):
//   <executable's folder>/pdfium.dll
//   <executable's folder>/bin/pdfium.dll
//   <working directory>/third_party/pdfium/pdfium.dll
//   <working directory>/binaries/pdfium.dll
//   <executable's folder>/libpdfium.so
// then the system library "libpdfium.so". Every binding the search makes is
// released at once. The search logs under "references/extract".
//
// Any thread. The record's lock is never held across a PDFium call.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/result.h"
#include "references/extract/pdfium_binding.h"

namespace quillon::references {

struct PdfiumSearchPlaces {
  std::optional<std::filesystem::path> executable;
  std::optional<std::filesystem::path> working_dir;
};

// The running program's executable and working directory.
PdfiumSearchPlaces pdfium_search_places();
std::vector<std::filesystem::path> pdfium_candidates(const PdfiumSearchPlaces& places);

// Runs the search once per process (again after a reprobe cleared the flag).
void pdfium_locate_library();
// True when the search recorded a location.
bool pdfium_available();
// A binding to the recorded library, initialised: "pdfium.dll not available"
// when none is recorded, "pdfium bind: <loader error>" or
// "pdfium system bind: <loader error>" when it no longer binds.
core::Result<std::shared_ptr<Pdfium>> pdfium_bindings();

// The body of references_reprobe_pdfium: searches again and answers
// "pdfium found at <path>", "pdfium loaded from system library path", or the
// not-found error.
core::Result<std::string> references_reprobe_pdfium();

// Tests: search these places instead of the program's own (none: the
// program's again), and forget the search's outcome.
void pdfium_set_search_places_for_testing(std::optional<PdfiumSearchPlaces> places);
void pdfium_reset_for_testing();

}  // namespace quillon::references
