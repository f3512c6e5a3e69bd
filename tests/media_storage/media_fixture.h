// A library in a fresh data folder (references/fixture.h) with helpers for
// media storage: papers whose stored PDF is a small file, note images, the
// "media-migrate-progress" events sent since the test began, and an
// environment that refuses writes inside one folder (the tests run as any
// user, so a read-only folder is made by the environment, not by chmod).
#pragma once

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "core/env.h"
#include "media_storage/migrate.h"
#include "references/fixture.h"
#include "references/ingest/file_digest.h"
#include "references/storage/storage_dir.h"
#include "shell/ipc_events.h"
#include "support/forwarding_env.h"

namespace quillon::media_storage::testing {

namespace fs = std::filesystem;

class ReadOnlyFolderEnv final : public quillon::testing::ForwardingEnv {
 public:
  explicit ReadOnlyFolderEnv(fs::path folder) : folder_(std::move(folder)) {}
  core::Result<std::unique_ptr<core::WritableFile>> open_writable(const core::Path& p, core::OpenMode how,
                                                                  uint32_t mode) override {
    if (inside(p)) return core::err("Permission denied");
    return ForwardingEnv::open_writable(p, how, mode);
  }
  core::Result<bool> create_dir(const core::Path& d, uint32_t mode) override {
    if (inside(d)) return core::err("Permission denied");
    return ForwardingEnv::create_dir(d, mode);
  }
  core::Status create_dirs(const core::Path& d, uint32_t mode) override {
    if (inside(d) && !is_dir(d)) return core::err("Permission denied");
    return ForwardingEnv::create_dirs(d, mode);
  }

 private:
  bool inside(const core::Path& p) const {
    auto rel = p.lexically_normal().lexically_relative(folder_);
    return !rel.empty() && *rel.begin() != "..";
  }
  fs::path folder_;
};

// Writes a file, creating its folder first.
inline void put(const fs::path& file, const std::string& content) {
  fs::create_directories(file.parent_path());
  quillon::testing::write_file(file, content);
}

class MediaTest : public references::testing::LibraryTest {
 public:
  void SetUp() override {
    LibraryTest::SetUp();
    auto log = shell::event_log_after(0);
    first_seq_ = log.empty() ? 0 : log.back().seq;
  }

  // A paper whose PDF (the bytes "pdf of <id>") is stored in the storage
  // folder of the moment under its digest.
  references::Paper stored_paper(const std::string& id, int64_t added = references::testing::kStartMs) {
    const fs::path tmp = root_.path() / (id + ".in");
    quillon::testing::write_file(tmp, "pdf of " + id);
    auto digest = references::sha256_file_hex(tmp);
    EXPECT_TRUE(digest.ok());
    const fs::path file = *references::references_pdf_path(*digest);
    fs::rename(tmp, file);
    references::Paper p = paper(id, "Paper " + id, added);
    p.sha256 = *digest;
    p.filePath = file.string();
    seed(p);
    return p;
  }
  void set_media_paths(std::optional<std::string> media, std::optional<std::string> legacy) {
    auto s = settings::settings_current();
    ASSERT_TRUE(s.ok());
    s->mediaStoragePath = std::move(media);
    s->referencesStoragePath = std::move(legacy);
    ASSERT_TRUE(settings::settings_commit(*s).ok());
  }
  settings::Settings current_settings() {
    auto s = settings::settings_current();
    EXPECT_TRUE(s.ok());
    return s.ok() ? *s : settings::Settings{};
  }
  std::string file_path_of(const std::string& id) {
    auto v = column("SELECT file_path FROM papers WHERE id = '" + id + "'");
    return v.empty() ? "" : v[0];
  }

  // The payloads of "media-migrate-progress" so far.
  std::vector<nlohmann::json> progress() const {
    std::vector<nlohmann::json> out;
    for (const auto& r : shell::event_log_after(first_seq_))
      if (r.name == "media-migrate-progress") out.push_back(r.payload);
    return out;
  }
  std::vector<std::string> stages() const {
    std::vector<std::string> out;
    for (const auto& e : progress()) out.push_back(e["stage"]);
    return out;
  }
  // Waits (in real time, at most 10 s) for the worker to end; answers its
  // "done" or "error" payload.
  nlohmann::json wait_for_end() const {
    for (int i = 0; i < 1000 && media_migration_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    for (const auto& e : progress())
      if (e["stage"] == "done" || e["stage"] == "error") return e;
    return nullptr;
  }

  uint64_t first_seq_ = 0;
};

}  // namespace quillon::media_storage::testing
