// The notes store with 2,000 notes in 50 folders, sealed at rest under the
// notes key: the listing the notes view loads (notes_get_all, the JSON text
// of every note) and one save (every open note sealed afresh, the file
// written atomically). Targets: under 50 ms and under 150 ms. Notes are of a
// working size: a title, about 2 KB of Markdown, two folded headings.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include <benchmark/benchmark.h>

#include "app/current_user.h"
#include "core/posix_env.h"
#include "crypto/aead.h"
#include "notes/notes_commands.h"
#include "notes/notes_store.h"
#include "zcrypt/key_slot.h"

namespace {

namespace fs = std::filesystem;
using namespace quillon;

constexpr int kNotes = 2000;
constexpr int kFolders = 50;

std::string body(int i) {
  std::string text = "# Note " + std::to_string(i) + "\n\n";
  while (text.size() < 2000) text += "A line of the note's Markdown, with **bold** and a [link](https://x.example).\n";
  return text;
}

struct SealedNotes {
  fs::path root;
  SealedNotes() {
    root = fs::temp_directory_path() / ("quillon-bench-notes-" + std::to_string(::getpid()));
    fs::create_directories(root);
    quillon::core::set_env(std::make_shared<quillon::core::PosixEnv>(quillon::core::DataRoot{root, root}));
    app::set_current_user_provider([] { return std::optional<std::string>("bench-user"); });
    auto key = crypto::random_key_32();
    zcrypt::zcrypt_key_install("nk:bench", key);
    if (!zcrypt::zcrypt_key_present()) std::abort();
    notes::notes_store_reset();
    auto w = notes::notes_store_lock();
    for (int f = 0; f < kFolders; ++f) {
      notes::NoteFolder folder;
      folder.id = "folder-" + std::to_string(f);
      folder.name = "Folder " + std::to_string(f);
      folder.createdAt = folder.updatedAt = "2026-12-16T10:00:00.123+00:00";
      w->folders.push_back(folder);
    }
    for (int i = 0; i < kNotes; ++i) {
      notes::Note n;
      n.id = "00000000-0000-4000-8000-" + std::to_string(100000000000 + i);
      n.title = "Note " + std::to_string(i);
      n.content = body(i);
      n.folderId = "folder-" + std::to_string(i % kFolders);
      n.foldedHeadings = {"Intro", "Details"};
      n.createdAt = n.updatedAt = "2026-12-16T10:00:00.123+00:00";
      w->notes.push_back(std::move(n));
    }
    if (!notes::notes_save(std::move(w))) std::abort();
    // A new launch: the load opens every note under the key.
    notes::notes_store_reset();
    notes::notes_store_init();
  }
  ~SealedNotes() {
    zcrypt::zcrypt_key_clear();
    notes::notes_store_reset();
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

void BM_NotesGetAll(benchmark::State& state) {
  SealedNotes s;
  for (auto _ : state) {
    auto list = notes::cmd_notes_get_all();
    if (!list) std::abort();
    benchmark::DoNotOptimize(list->text.size());
  }
}
BENCHMARK(BM_NotesGetAll)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_NotesSaveSealed(benchmark::State& state) {
  SealedNotes s;
  for (auto _ : state) {
    if (!notes::notes_save(notes::notes_store_lock())) std::abort();
  }
}
BENCHMARK(BM_NotesSaveSealed)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
