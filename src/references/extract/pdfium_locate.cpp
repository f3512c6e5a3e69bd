#include "references/extract/pdfium_locate.h"

#include <unistd.h>

#include <atomic>
#include <mutex>

#include "app/logger.h"
#include "core/env.h"
#include "references/extract/debug_form.h"

namespace quillon::references {

namespace fs = std::filesystem;

namespace {

constexpr const char* kTarget = "references/extract";
constexpr const char* kLibraryFile = "pdfium.dll";
// The development tree's folder of binaries that ship with the program.
constexpr const char* kDevBinariesDir = "third_party/pdfium";

// Absent: not bound. An empty path: the system library. Otherwise the file.
struct Probe {
  std::atomic<bool> done{false};
  std::mutex mu;
  std::optional<fs::path> location;
  std::optional<PdfiumSearchPlaces> test_places;
};

Probe& probe() {
  static auto* p = new Probe;
  return *p;
}

void log_info(const std::string& message) { app::session_log_line(app::LogLevel::Info, kTarget, message); }

void set_location(std::optional<fs::path> location) {
  std::lock_guard lock(probe().mu);
  probe().location = std::move(location);
}

std::optional<fs::path> location() {
  std::lock_guard lock(probe().mu);
  return probe().location;
}

std::optional<std::string> path_text(const std::optional<fs::path>& p) {
  if (!p) return std::nullopt;
  return p->string();
}

}  // namespace

PdfiumSearchPlaces pdfium_search_places() {
  {
    std::lock_guard lock(probe().mu);
    if (probe().test_places) return *probe().test_places;
  }
  PdfiumSearchPlaces places;
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (!ec && !exe.empty()) places.executable = exe;
  fs::path cwd = fs::current_path(ec);
  if (!ec && !cwd.empty()) places.working_dir = cwd;
  return places;
}

std::vector<fs::path> pdfium_candidates(const PdfiumSearchPlaces& places) {
  std::vector<fs::path> out;
  std::optional<fs::path> exe_dir;
  if (places.executable && places.executable->has_parent_path()) exe_dir = places.executable->parent_path();
  if (exe_dir) {
    out.push_back(*exe_dir / kLibraryFile);
    out.push_back(*exe_dir / "bin" / kLibraryFile);
  }
  if (places.working_dir) {
    out.push_back(*places.working_dir / kDevBinariesDir / kLibraryFile);
    out.push_back(*places.working_dir / "binaries" / kLibraryFile);
  }
  if (exe_dir) out.push_back(*exe_dir / kPdfiumSystemLibrary);
  return out;
}

void pdfium_locate_library() {
  if (probe().done.exchange(true)) return;
  PdfiumSearchPlaces places = pdfium_search_places();
  std::vector<fs::path> candidates = pdfium_candidates(places);
  log_info("pdfium probe: cwd=" + debug_form(path_text(places.working_dir)) +
           " exe=" + debug_form(path_text(places.executable)));
  std::vector<bool> exists;
  for (const auto& c : candidates) {
    exists.push_back(core::env().exists(c));
    log_info("pdfium probe: " + c.string() + " (exists=" + (exists.back() ? "true" : "false") + ")");
  }
  for (size_t i = 0; i < candidates.size(); ++i) {
    if (!exists[i]) continue;
    auto bound = pdfium_bind_file(candidates[i]);
    if (bound) {
      log_info("pdfium bound from " + candidates[i].string());
      set_location(candidates[i]);
      return;
    }
    log_info("pdfium at " + candidates[i].string() + " failed to bind: " + bound.error());
  }
  if (pdfium_bind_system()) {
    log_info("pdfium loaded from system library path");
    set_location(fs::path());
    return;
  }
  log_info("pdfium.dll not found at any candidate path nor in the system library path; "
           "text extraction falls back to poppler");
  set_location(std::nullopt);
}

bool pdfium_available() {
  pdfium_locate_library();
  return location().has_value();
}

core::Result<std::shared_ptr<Pdfium>> pdfium_bindings() {
  pdfium_locate_library();
  auto where = location();
  if (!where) return core::err("pdfium.dll not available");
  core::Result<std::shared_ptr<Pdfium>> bound =
      where->empty() ? pdfium_bind_system() : pdfium_bind_file(*where);
  if (!bound) return core::err((where->empty() ? "pdfium system bind: " : "pdfium bind: ") + bound.error());
  (*bound)->initialise();
  return bound;
}

core::Result<std::string> references_reprobe_pdfium() {
  probe().done.store(false);
  pdfium_locate_library();
  auto where = location();
  if (!where)
    return core::err("pdfium.dll still not found at any candidate path \u2014 check the dev console for the probe log");
  if (where->empty()) return std::string("pdfium loaded from system library path");
  return "pdfium found at " + where->string();
}

void pdfium_set_search_places_for_testing(std::optional<PdfiumSearchPlaces> places) {
  std::lock_guard lock(probe().mu);
  probe().test_places = std::move(places);
}

void pdfium_reset_for_testing() {
  set_location(std::nullopt);
  probe().done.store(false);
}

}  // namespace quillon::references
