// The unprotected password store with sealing on: a save of 1,000 sealed
// entries none of which changed (the file is re-read, each stored sealed
// field is opened and compared with the entry's payload and reused, and the
// file is written again). Target: under 20 ms. Entries are full records
// (user name, web address, two tags, three auto-login steps).
//
// The expansion check's password stage over those 1,000 entries and an
// unlocked vault of 1,000 more, for a typed word that is no abbreviation:
// both lookups by the word and the match. It runs inside the keyboard tap's
// budget. Target: under 50 us per check.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include <benchmark/benchmark.h>

#include "app/current_user.h"
#include "bench_records.h"
#include "core/posix_env.h"
#include "crypto/aead.h"
#include "expansion/expansion_match.h"
#include "vault/vault_session.h"
#include "unprotected_passwords/rollout/rollout_state.h"
#include "unprotected_passwords/unprotected_password_store.h"
#include "zcrypt/key_slot.h"

namespace {

namespace fs = std::filesystem;
using namespace quillon;
namespace up = quillon::unprotected_passwords;

constexpr int kEntries = 1000;

struct SealedStore {
  fs::path root;
  SealedStore() {
    root = fs::temp_directory_path() / ("quillon-bench-passwords-" + std::to_string(::getpid()));
    fs::create_directories(root);
    quillon::core::set_env(std::make_shared<quillon::core::PosixEnv>(quillon::core::DataRoot{root, root}));
    app::set_current_user_provider([] { return std::optional<std::string>("bench-user"); });
    auto key = crypto::random_key_32();
    zcrypt::zcrypt_key_install("nk:bench", key);
    if (!zcrypt::zcrypt_key_present()) std::abort();
    up::seal_rollout_latch("bench");
    up::unprotected_passwords_forget();
    auto hold = up::unprotected_passwords_lock();
    for (int i = 0; i < kEntries; ++i) {
      up::UnprotectedPassword e;
      quillon::bench::fill_account(e, i);
      hold->passwords.push_back(std::move(e));
    }
    // The first save seals every entry; the ones measured reuse the fields.
    if (!up::unprotected_passwords_save(std::move(hold))) std::abort();
  }
  ~SealedStore() {
    zcrypt::zcrypt_key_clear();
    up::seal_rollout_forget();
    up::unprotected_passwords_forget();
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

void BM_SaveThousandSealedUnchanged(benchmark::State& state) {
  SealedStore s;
  for (auto _ : state) {
    if (!up::unprotected_passwords_save(up::unprotected_passwords_lock())) std::abort();
  }
}
BENCHMARK(BM_SaveThousandSealedUnchanged)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_ExpansionCheckThousandAndThousandNoMatch(benchmark::State& state) {
  SealedStore s;
  std::vector<vault::VaultEntry> entries;
  for (int i = 0; i < kEntries; ++i) {
    vault::VaultEntry e;
    e.id = "10000000-0000-4000-8000-" + std::to_string(100000000000 + i);
    e.name = "Vault " + std::to_string(i);
    e.abbreviation = ";vk" + std::to_string(i);
    e.username = "user" + std::to_string(i);
    e.password = "vault-secret-" + std::to_string(i);
    entries.push_back(std::move(e));
  }
  auto key = crypto::random_key_32();
  if (!vault::vault_session_install(key, std::move(entries), 1, false)) std::abort();
  const std::string buffer = "typing a sentence that names no password ";
  expansion::ResolvedSnippetPolicy policy;
  for (auto _ : state) {
    const std::string word(expansion::expansion_password_word(buffer));
    std::vector<expansion::PasswordItem> unprotected, vault_list;
    auto found = up::unprotected_password_for_abbreviation(word);
    if (!found || *found) state.SkipWithError("unexpected insecure entry");
    auto hit = vault::vault_expansion_entry(word);
    if (!hit.unlocked || hit.entry) state.SkipWithError("unexpected vault answer");
    expansion::MatchLists lists;
    lists.unprotected = &unprotected;
    lists.vault = &vault_list;
    auto m = expansion::expansion_find_match(buffer, lists, policy, {});
    benchmark::DoNotOptimize(m);
    if (m.outcome == expansion::ExpansionMatch::Fire) state.SkipWithError("unexpected match");
  }
  vault::vault_lock_session();
}
BENCHMARK(BM_ExpansionCheckThousandAndThousandNoMatch)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

}  // namespace

BENCHMARK_MAIN();
