// The vault with 10,000 entries: an unlock after its key derivation (read and
// open vault.json, install the session, the content-key pass, the masked
// list the command answers; target under 200 ms), and one entry change (the
// whole list re-sealed and written; target under 50 ms). The Argon2id
// derivation itself (64 MiB, four passes) is left out: it is the same for
// any vault size. Entries are full records (user name, web address, tags,
// three auto-login steps), about 500 bytes of JSON each. Each benchmark runs
// at least two seconds: a fresh process's first unlock also pays the page
// faults of its large buffers, which cost far more on a virtual machine than
// the work itself.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include <benchmark/benchmark.h>

#include "app/current_user.h"
#include "bench_records.h"
#include "auth/auth_session.h"
#include "core/posix_env.h"
#include "crypto/aead.h"
#include "vault/content_keys.h"
#include "vault/storage/vault_config.h"
#include "vault/storage/vault_data.h"
#include "vault/vault_commands.h"
#include "vault/vault_session.h"

namespace {

namespace fs = std::filesystem;
using namespace quillon;

constexpr int kEntries = 10000;

struct VaultFolder {
  fs::path root;
  crypto::Key32 key = crypto::random_key_32();
  crypto::Bytes salt = crypto::random_bytes(32);
  VaultFolder() {
    root = fs::temp_directory_path() / ("quillon-bench-vault-" + std::to_string(::getpid()));
    fs::create_directories(root / "quillex");
    quillon::core::set_env(std::make_shared<quillon::core::PosixEnv>(quillon::core::DataRoot{root, root}));
    app::set_current_user_provider(auth::current_user_id);
    auth::auth_session_set({"bench-user", "b@example.com", "t", "f", "2026-12-16T10:00:00+00:00"});
    vault::VaultConfig config;
    config.createdAt = "2026-12-16T10:00:00+00:00";
    if (!vault::vault_config_save(config)) std::abort();
    std::vector<vault::VaultEntry> entries;
    for (int i = 0; i < kEntries; ++i) entries.push_back(bench::vault_entry(i));
    if (!vault::vault_data_save(entries, key, 0, false)) std::abort();
  }
  // What vault_unlock does besides the key derivation: the stored epoch and
  // the config are read before it, the data after it.
  size_t unlock() {
    if (vault::vault_stored_epoch().twofa) std::abort();
    if (!vault::vault_config_load()) std::abort();
    auto entries = vault::vault_data_load(key);
    if (!entries) std::abort();
    auto reply = vault::vault_entries_display_json(*entries);
    crypto::Key32 k = key;
    if (!vault::vault_session_open_password(k, salt, std::move(*entries), 0)) std::abort();
    vault::content_keys_unlock_pass();
    return reply.size();
  }
  ~VaultFolder() {
    vault::vault_lock_session();
    auth::auth_session_clear();
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

void BM_UnlockAndList10kEntries(benchmark::State& state) {
  VaultFolder v;
  for (auto _ : state) {
    benchmark::DoNotOptimize(v.unlock());
    vault::vault_lock_session();
  }
}
BENCHMARK(BM_UnlockAndList10kEntries)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_ChangeOneEntryOf10k(benchmark::State& state) {
  VaultFolder v;
  v.unlock();
  const std::string id = vault::vault_entries_snapshot().front().id;
  int n = 0;
  for (auto _ : state) {
    vault::VaultEntryUpdate u;
    u.name = "Renamed " + std::to_string(++n);
    if (!vault::vault_update_entry(id, u)) std::abort();
  }
}
BENCHMARK(BM_ChangeOneEntryOf10k)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
