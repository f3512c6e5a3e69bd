#include "media_storage/migrate.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/clock.h"
#include "core/env.h"
#include "core/thread.h"
#include "media_storage/media_folders.h"
#include "notes/images.h"
#include "references/ingest/file_digest.h"
#include "references/ingest/stored_copy.h"
#include "references/storage/paper_columns.h"
#include "references/storage/papers.h"
#include "references/storage/storage_dir.h"
#include "settings/store/settings_store.h"
#include "shell/ipc_events.h"

namespace quillon::media_storage {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

namespace {

// How long the account's end waits for a stopped run before it looks again.
constexpr std::chrono::seconds kMigrationStopWaitStep{1};

std::atomic<bool> g_running{false};
// The account's end asks the run to stop; it waits on g_ended for it.
std::atomic<bool> g_stop{false};
std::mutex g_ended_mu;
std::condition_variable g_ended;

// Clears the running flag when the worker (or a failed start) is done.
struct RunningFlag {
  bool armed = true;
  ~RunningFlag() {
    if (!armed) return;
    {
      std::lock_guard g(g_ended_mu);
      g_running = false;
    }
    g_ended.notify_all();
  }
};

// Members in the order the pages read them.
void emit(const json& payload) { shell::emit_ordered(kMigrateProgressEvent, payload); }

struct Counters {
  uint64_t current = 0;
  uint64_t total = 0;
  uint64_t moved_pdf = 0;
  uint64_t moved_notes = 0;
  uint64_t skipped = 0;
  std::vector<std::string> errors;
};

std::optional<std::string> digest_of(const fs::path& p) {
  auto d = references::sha256_file_hex(p);
  if (!d) return std::nullopt;
  return *d;
}

// The numbered names tried beside a taken one before the file is reported.
constexpr int kMaxNumberedNames = 10000;

// `dest`, or the first "<stem>-<n><ext>" beside it that is free or already
// holds these bytes; none past kMaxNumberedNames.
std::optional<fs::path> destination_for(const fs::path& dest, const std::string& digest) {
  auto& env = core::env();
  const std::string stem = dest.stem().string();
  const std::string ext = dest.extension().string();
  fs::path candidate = dest;
  for (int n = 2; env.exists(candidate) && digest_of(candidate) != digest; ++n) {
    if (n > kMaxNumberedNames) return std::nullopt;
    candidate = dest.parent_path() / (stem + "-" + std::to_string(n) + ext);
  }
  return candidate;
}

class Migration {
 public:
  explicit Migration(const MigrationPlan& plan) : plan_(plan) {}

  void run() {
    auto papers = references::papers_list_all();
    if (!papers) {
      emit({{"stage", "error"}, {"message", "List papers: " + papers.error()}});
      return;
    }
    const std::vector<std::string> images = image_files();
    c_.total = papers->size() + images.size();
    emit({{"stage", "start"},
          {"current", 0},
          {"total", c_.total},
          {"pdfTotal", papers->size()},
          {"notesTotal", images.size()}});
    // A run its account's end stopped goes no further and changes no
    // setting: what it copied stays in the target, every original where it was
    // or (moved) with its row pointing at the copy.
    for (const auto& p : *papers) {
      if (g_stop) return;
      move_paper(p);
    }
    for (const auto& name : images) {
      if (g_stop) return;
      move_image(name);
    }
    if (g_stop) return;
    point_settings_at_target();
    emit({{"stage", "done"},
          {"current", c_.total},
          {"total", c_.total},
          {"movedPdf", c_.moved_pdf},
          {"movedNotes", c_.moved_notes},
          {"skipped", c_.skipped},
          {"errors", c_.errors},
          {"targetRoot", plan_.target_root.string()}});
  }

 private:
  // The regular files directly in the source image folder, by name; an
  // unreadable folder has none.
  std::vector<std::string> image_files() const {
    std::vector<std::string> out;
    auto entries = core::env().list_dir(plan_.source_notes_images);
    if (!entries) return out;
    for (const auto& e : *entries) {
      if (e.is_dir) continue;
      auto info = core::env().stat(plan_.source_notes_images / e.name);
      if (info && info->is_regular) out.push_back(e.name);
    }
    std::sort(out.begin(), out.end());
    return out;
  }

  void file_error(const std::string& file_name, const std::string& message) {
    c_.errors.push_back(file_name + ": " + message);
    emit({{"stage", "file_error"},
          {"category", "pdf"},
          {"current", c_.current},
          {"total", c_.total},
          {"fileName", file_name},
          {"message", message}});
  }

  // Points the paper at `dest`; with deleteOriginals the source goes after.
  void repoint(const references::Paper& p, const std::string& file_name, const fs::path& source, const fs::path& dest) {
    if (auto st = references::paper_file_path_update(p.id, dest.string()); !st) {
      c_.errors.push_back(file_name + ": db update " + st.error());
      return;
    }
    if (plan_.delete_originals && !media_same_path(source, dest) && core::env().exists(source))
      (void)core::env().remove_file(source);
    ++c_.moved_pdf;
  }

  void move_paper(const references::Paper& p) {
    auto& env = core::env();
    ++c_.current;
    if (!p.filePath) {
      ++c_.skipped;
      return;
    }
    const fs::path source(*p.filePath);
    const std::string file_name = source.has_filename() ? source.filename().string() : "?.pdf";
    const fs::path dest = plan_.target_references / file_name;
    emit({{"stage", "copying"},
          {"category", "pdf"},
          {"current", c_.current},
          {"total", c_.total},
          {"fileName", file_name},
          {"paperId", p.id}});

    if (media_same_path(source, dest)) return repoint(p, file_name, source, dest);
    if (!env.exists(source)) {
      // A copy already in the target counts only when it holds the paper's bytes.
      if (p.sha256 && env.exists(dest) && digest_of(dest) == *p.sha256) return repoint(p, file_name, source, dest);
      ++c_.skipped;
      return file_error(file_name, "source missing");
    }
    auto digest = references::sha256_file_hex(source);
    if (!digest) return file_error(file_name, digest.error());
    const auto final_dest = destination_for(dest, *digest);
    if (!final_dest) return file_error(file_name, "no free name in the target");
    if (auto copied = references::store_pdf_copy(source, *digest, *final_dest); !copied)
      return file_error(file_name, copied.error());
    repoint(p, file_name, source, *final_dest);
  }

  void move_image(const std::string& name) {
    auto& env = core::env();
    ++c_.current;
    const std::string file_name = name.empty() ? "?.png" : name;
    const fs::path source = plan_.source_notes_images / name;
    const fs::path dest = plan_.target_notes_images / file_name;
    emit({{"stage", "copying"},
          {"category", "notes-image"},
          {"current", c_.current},
          {"total", c_.total},
          {"fileName", file_name}});

    if (media_same_path(source, dest)) {
      ++c_.moved_notes;
      return;
    }
    if (!env.exists(source)) {
      if (env.exists(dest))
        ++c_.moved_notes;
      else
        ++c_.skipped;
      return;
    }
    auto digest = references::sha256_file_hex(source);
    if (!digest) {
      c_.errors.push_back(file_name + ": " + digest.error());
      return;
    }
    if (env.exists(dest)) {
      // The image's name is its id: a different file under it stays, and so
      // does the source.
      if (digest_of(dest) != *digest) {
        ++c_.skipped;
        c_.errors.push_back(file_name + ": a different file of that name is already in the target");
        return;
      }
    } else if (auto copied = references::store_pdf_copy(source, *digest, dest); !copied) {
      c_.errors.push_back(file_name + ": " + copied.error());
      return;
    }
    if (plan_.delete_originals && env.exists(source)) (void)env.remove_file(source);
    ++c_.moved_notes;
  }

  void point_settings_at_target() {
    auto s = settings::settings_current();
    if (!s) return;
    s->mediaStoragePath = plan_.target_root.string();
    s->referencesStoragePath.reset();
    if (auto committed = settings::settings_commit(std::move(*s)); !committed)
      c_.errors.push_back("save setting: " + committed.error());
  }

  const MigrationPlan& plan_;
  Counters c_;
};

}  // namespace

void media_migrate_storage_worker(const MigrationPlan& plan) { Migration(plan).run(); }

bool media_migration_running() { return g_running; }

void media_migration_stop() {
  std::unique_lock g(g_ended_mu);
  g_stop = true;
  while (!core::clock().wait_for(g, g_ended, kMigrationStopWaitStep, [] { return !g_running.load(); })) {
  }
}

core::Status cmd_media_migrate_storage(const std::string& target_path, bool delete_originals) {
  if (g_running.exchange(true)) return core::err("Media migration already running");
  g_stop = false;
  RunningFlag flag;
  auto& env = core::env();
  const auto trimmed = references::storage_path_setting(target_path);
  if (!trimmed) return core::err("Target path is empty");
  MigrationPlan plan;
  plan.target_root = fs::path(*trimmed);
  plan.target_references = plan.target_root / kReferencesSubdir;
  plan.target_notes_images = plan.target_root / kNotesImagesSubdir;
  plan.delete_originals = delete_originals;
  if (auto st = env.create_dirs(plan.target_root, core::kPrivateDirMode); !st) return core::err("Create target: " + st.error());
  if (auto st = media_write_probe(plan.target_root); !st) return core::err("Target not writable: " + st.error());
  if (auto st = env.create_dirs(plan.target_references, core::kPrivateDirMode); !st)
    return core::err("Create references subdir: " + st.error());
  if (auto st = env.create_dirs(plan.target_notes_images, core::kPrivateDirMode); !st)
    return core::err("Create notes-images subdir: " + st.error());
  plan.source_notes_images = notes::notes_images_dir();
  if (auto st = core::spawn_detached("media-migrate",
                                     [plan] {
                                       RunningFlag done;
                                       media_migrate_storage_worker(plan);
                                     });
      !st)
    return core::err("Could not start the media migration: " + st.error());
  flag.armed = false;  // the worker clears it
  return {};
}

}  // namespace quillon::media_storage
