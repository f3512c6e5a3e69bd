// Note images: the save of a pasted 10 MB image (Base64 decoded, sniffed,
// sealed under the notes key, written atomically, the notes file saved) and
// one upload pass of the image sync worker over 200 sealed images against
// the local backend (each image read, uploaded, recorded in the sidecar).
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "app/current_user.h"
#include "app/data_folder.h"
#include "auth/auth_session.h"
#include "core/posix_env.h"
#include "crypto/aead.h"
#include "crypto/base64.h"
#include "local_backend/local_backend.h"
#include "net/backend_config.h"
#include "notes/image_commands.h"
#include "notes/image_sidecar.h"
#include "notes/image_sync.h"
#include "notes/images.h"
#include "notes/notes_store.h"
#include "zcrypt/key_slot.h"

namespace {

namespace fs = std::filesystem;
using namespace quillon;

constexpr size_t kImageBytes = 10'000'000;
constexpr int kUploadImages = 200;
constexpr size_t kUploadImageBytes = 200'000;

// A data root with "bench-user" signed in (session "tok1" at a local
// backend), the notes key held and one note.
struct Images {
  fs::path root;
  std::unique_ptr<local_backend::LocalBackend> backend;
  Images() {
    root = fs::temp_directory_path() / ("quillon-bench-images-" + std::to_string(::getpid()));
    fs::create_directories(root / "backend");
    core::set_env(std::make_shared<core::PosixEnv>(core::DataRoot{root, root}));
    app::set_current_user_provider([] { return std::optional<std::string>("bench-user"); });
    fs::create_directories(app::app_data_dir());
    auto key = crypto::random_key_32();
    zcrypt::zcrypt_key_install("nk:bench", key);
    auto b = local_backend::LocalBackend::start({root / "backend", 0, "anon"});
    if (!b) std::abort();
    backend = std::move(b).value();
    auto cfg = nlohmann::json({{"url", backend->url()}, {"anonKey", "anon"}}).dump();
    if (!core::env().write_file_atomic(app::app_data_dir() / "backend.json", cfg)) std::abort();
    net::backend_config_reset_for_testing();
    const int64_t far = std::chrono::duration_cast<std::chrono::seconds>(
                            std::chrono::system_clock::now().time_since_epoch() + std::chrono::hours(24 * 365))
                            .count();
    if (!backend->store().put_sessions({{"tok1", "bench-user", far}})) std::abort();
    auth::auth_session_set({"bench-user", "b@example.com", "tok1", "fp", "2099-01-01T00:00:00+00:00"});
    notes::notes_store_reset();
    auto w = notes::notes_store_lock();
    notes::Note n;
    n.id = "00000000-0000-4000-8000-000000000001";
    n.title = "Images";
    n.createdAt = n.updatedAt = "2026-12-16T10:00:00+00:00";
    w->notes.push_back(n);
    if (!notes::notes_save(std::move(w))) std::abort();
  }
  ~Images() {
    auth::auth_session_clear();
    backend.reset();
    zcrypt::zcrypt_key_clear();
    notes::notes_store_reset();
    notes::notes_images_sidecar_reset();
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

std::string png_like(size_t n) {
  std::string bytes = std::string("\x89PNG\r\n\x1a\n", 8);
  auto noise = crypto::random_bytes(n - bytes.size());
  bytes.append(noise.begin(), noise.end());
  return bytes;
}

void BM_SaveTenMegabyteImage(benchmark::State& state) {
  Images s;
  const std::string b64 = crypto::base64_encode(crypto::as_bytes(png_like(kImageBytes)));
  for (auto _ : state) {
    auto saved = notes::notes_img_save("00000000-0000-4000-8000-000000000001", b64);
    if (!saved) std::abort();
  }
}
BENCHMARK(BM_SaveTenMegabyteImage)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_UploadPassOf200Images(benchmark::State& state) {
  Images s;
  {
    auto w = notes::notes_store_lock();
    const std::string bytes = png_like(kUploadImageBytes);
    for (int i = 0; i < kUploadImages; ++i) {
      char id[37];
      std::snprintf(id, sizeof id, "%08x-d9cb-469f-a165-70867728950e", i);
      const auto sealed = notes::zimg_seal(crypto::as_bytes(bytes));
      if (!sealed || !notes::notes_images_atomic_write(notes::notes_image_paths(id).first, *sealed)) std::abort();
      w->notes[0].images.push_back({id, std::string(id) + ".zimg", "2026-12-16T10:00:00+00:00"});
    }
    if (!notes::notes_save(std::move(w))) std::abort();
  }
  notes::ImageSyncWorker worker(notes::notes_images_sidecar(), notes::signed_in_storage_client);
  for (auto _ : state) {
    state.PauseTiming();
    // Every image counts as not uploaded yet.
    (void)core::env().remove_file(app::app_data_dir() / std::string(notes::kImageSidecarFile));
    notes::notes_images_sidecar_reset();
    state.ResumeTiming();
    auto c = worker.run_pass("bench");
    if (c.uploaded != kUploadImages) std::abort();
  }
}
BENCHMARK(BM_UploadPassOf200Images)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
