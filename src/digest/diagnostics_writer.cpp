#include "digest/diagnostics_writer.h"

#include <fmt/chrono.h>
#include <fmt/format.h>

#include "app/data_folder.h"
#include "app/logger.h"
#include "core/env.h"
#include "core/stop_signal.h"
#include "digest/session_digest.h"

namespace quillon::digest {

namespace fs = std::filesystem;

std::string diag_sample_line(core::WallTime now, uint64_t elapsed_s) {
  auto ms = std::chrono::time_point_cast<std::chrono::milliseconds>(now);
  auto secs = std::chrono::floor<std::chrono::seconds>(ms);
  return fmt::format(
      "{{\"ts\":\"{:%Y-%m-%dT%H:%M:%S}.{:03}Z\",\"elapsed_s\":{},\"mem_mb\":0.0,\"peak_mb\":0.0,"
      "\"gdi\":0,\"user\":0,\"threads\":0,\"wv_mem_mb\":0.0,\"wv_procs\":0}}\n",
      secs, (ms - secs).count(), elapsed_s);
}

fs::path diagnostics_file_path() {
  if (auto log = app::session_log_path()) return session_diag_path(*log);
  return app::logs_dir() / kDiagFallbackName;
}

void diagnostics_writer_loop(const fs::path& file, const std::atomic<bool>* stop) {
  core::Clock& clock = core::clock();
  core::SteadyTime start = clock.now();
  core::Env& e = core::env();
  (void)e.create_dirs(file.parent_path(), core::kPrivateDirMode);
  // Each launch starts with an empty file. Files of the data folder are 0600.
  if (auto f = e.open_writable(file, core::OpenMode::Truncate, core::kPrivateFileMode); f) (void)(*f)->close();
  for (;;) {
    clock.sleep_for(kDiagInterval);
    if ((stop && stop->load()) || core::stop_requested()) return;
    auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(clock.now() - start).count();
    (void)e.append_to_file(file, diag_sample_line(clock.utc_now(), static_cast<uint64_t>(elapsed)));
  }
}

void diagnostics_writer_worker() {
  diagnostics_writer_loop(diagnostics_file_path(), nullptr);
}

}  // namespace quillon::digest
