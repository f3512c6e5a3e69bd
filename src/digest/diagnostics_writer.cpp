#include "digest/diagnostics_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <fmt/chrono.h>
#include <fmt/format.h>

#include "app/data_folder.h"
#include "app/logger.h"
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
  std::error_code ec;
  fs::create_directories(file.parent_path(), ec);
  // Each launch starts with an empty file. Files of the data folder are 0600.
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd >= 0) ::close(fd);
  for (;;) {
    clock.sleep_for(kDiagInterval);
    if (stop && stop->load()) return;
    int out = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (out < 0) continue;
    auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(clock.now() - start).count();
    std::string line = diag_sample_line(clock.utc_now(), static_cast<uint64_t>(elapsed));
    ssize_t n = ::write(out, line.data(), line.size());
    (void)n;
    ::close(out);
  }
}

void diagnostics_writer_worker() {
  diagnostics_writer_loop(diagnostics_file_path(), nullptr);
  for (;;) core::clock().sleep_for(std::chrono::hours(24));
}

}  // namespace quillon::digest
