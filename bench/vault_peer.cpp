// The vault's unlock beside a peer's: our unlock and masked list of 10,000
// entries past the key derivation (vault_unlock with the derivation handed a
// fixed key) against `keepassxc-cli ls -R` of a KeePass database holding the
// same entries, past its own derivation (the same listing of an empty
// database with the same key-derivation settings is subtracted, which also
// takes out its process start). Three rounds alternate ours and the peer's in
// one sitting; the figure is the median round's ratio, the peer's time over
// ours (target: at least 20). Each of our unlocks must answer the masked
// list as the plain writer writes it entry by entry, and the first must hold
// the entries as they were saved. Where keepassxc-cli is missing the benchmark
// says so in its label and measures nothing. Run: build/bench/bench_vault_peer
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "app/current_user.h"
#include "auth/auth_session.h"
#include "bench_records.h"
#include "bench_target.h"
#include "core/posix_env.h"
#include "crypto/aead.h"
#include "crypto/argon2.h"
#include "crypto/base64.h"
#include "vault/storage/vault_config.h"
#include "vault/storage/vault_data.h"
#include "vault/vault_commands.h"
#include "vault/vault_session.h"

namespace {

namespace fs = std::filesystem;
using namespace quillon;
using Clock = std::chrono::steady_clock;

constexpr int kEntries = 10000;
constexpr int kRounds = 3;
constexpr int kOursPerRound = 5;
constexpr int kPeerPerRound = 2;
constexpr const char* kPassword = "bench master password";

crypto::Key32 g_key;
core::Result<crypto::Key32> fixed_key(crypto::ByteView, crypto::ByteView) { return g_key; }

std::string xml_escape(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else if (c == '&') out += "&amp;";
    else out += c;
  }
  return out;
}

std::vector<vault::VaultEntry> make_entries() {
  std::vector<vault::VaultEntry> entries;
  for (int i = 0; i < kEntries; ++i) entries.push_back(bench::vault_entry(i));
  return entries;
}

// The same entries as a KeePass XML export: title, user name, password,
// address, tags, the abbreviation as a field of its own and the typing
// sequence of the auto-login steps.
std::string keepass_xml(const std::vector<vault::VaultEntry>& entries) {
  auto uuid = [](uint64_t n) {
    crypto::Bytes b(16, 0);
    for (int i = 0; i < 8; ++i) b[15 - i] = static_cast<uint8_t>(n >> (8 * i));
    return crypto::base64_encode(b);
  };
  std::string x = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<KeePassFile><Meta><Generator>bench"
                  "</Generator></Meta><Root><Group><UUID>" + uuid(1u << 31) + "</UUID><Name>Root</Name>\n";
  uint64_t n = 1;
  for (const auto& e : entries) {
    auto field = [&](std::string_view key, std::string_view value, bool protect = false) {
      x += fmt::format("<String><Key>{}</Key><Value{}>{}</Value></String>", key,
                       protect ? " ProtectInMemory=\"True\"" : "", xml_escape(value));
    };
    x += "<Entry><UUID>" + uuid(n++) + "</UUID><Tags>web;bench</Tags>";
    field("Title", e.name);
    field("UserName", e.username.value_or(""));
    field("Password", e.password, true);
    field("URL", e.website.value_or(""));
    field("Abbreviation", e.abbreviation);
    x += "<AutoType><Enabled>True</Enabled><DefaultSequence>{USERNAME}{TAB}{PASSWORD}</DefaultSequence></AutoType>"
         "</Entry>\n";
  }
  x += "</Group></Root></KeePassFile>\n";
  return x;
}

std::optional<fs::path> find_peer() {
  const char* path = std::getenv("PATH");
  std::string_view rest = path ? path : "";
  while (!rest.empty()) {
    auto colon = rest.find(':');
    fs::path candidate = fs::path(rest.substr(0, colon)) / "keepassxc-cli";
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
  }
  return std::nullopt;
}

core::Result<core::ProcessResult> peer(const fs::path& cli, std::vector<std::string> args) {
  core::ProcessSpec spec;
  spec.argv = {cli.string()};
  spec.argv.insert(spec.argv.end(), args.begin(), args.end());
  spec.stdin_empty = true;
  spec.out = core::ProcessSpec::Stream::Capture;
  spec.err = core::ProcessSpec::Stream::Capture;
  auto r = core::env().run_process(spec);
  if (r && r->exit_code != 0)
    return core::err(fmt::format("keepassxc-cli {} failed: {}", args.front(), r->err));
  return r;
}

double min_of(std::vector<double> v) { return *std::min_element(v.begin(), v.end()); }

void BM_UnlockBesideKeePassXC(benchmark::State& state) {
  const auto cli = find_peer();
  if (!cli) {
    for (auto _ : state) {
    }
    state.SetLabel("skipped: keepassxc-cli is not installed (apt install keepassxc)");
    return;
  }
  const fs::path root = fs::temp_directory_path() / ("quillon-bench-vault-peer-" + std::to_string(::getpid()));
  fs::create_directories(root / "quillex");
  core::set_env(std::make_shared<core::PosixEnv>(core::DataRoot{root, root}));
  app::set_current_user_provider(auth::current_user_id);
  auth::auth_session_set({"bench-user", "b@example.com", "t", "f", "2026-12-16T10:00:00+00:00"});

  // Our vault: a current password hash, so the unlock starts no re-hash.
  const auto entries = make_entries();
  // The answer as one writer writes the entries one after another, and the
  // entries as made: what the unlock's quicker ways must give.
  std::string expected = "[";
  for (size_t i = 0; i < entries.size(); ++i) expected += (i ? "," : "") + vault::vault_entry_display_json(entries[i]);
  expected += "]";
  g_key = crypto::random_key_32();
  vault::VaultConfig config;
  config.createdAt = "2026-12-16T10:00:00+00:00";
  config.version = 2;
  config.salt = crypto::base64_encode(crypto::random_bytes(32));
  config.password_hash = crypto::argon2id_phc_hash(kPassword).value();
  if (!vault::vault_config_save(config) || !vault::vault_data_save(entries, g_key, 0, false)) std::abort();

  // The peer's: an empty database and a copy of it into which the entries
  // are merged, so both keep the same key-derivation settings.
  const fs::path key_file = root / "peer.key", xml = root / "peer.xml", empty = root / "empty.kdbx",
                 full = root / "full.kdbx", source = root / "source.kdbx";
  std::ofstream(key_file, std::ios::binary) << crypto::as_text(crypto::random_bytes(64));
  std::ofstream(xml) << keepass_xml(entries);
  auto made = peer(*cli, {"db-create", "-q", "--set-key-file", key_file, "-t", "100", empty});
  if (made) made = peer(*cli, {"import", "-q", "--set-key-file", key_file, "-t", "100", xml, source});
  if (made) fs::copy_file(empty, full);
  if (made)
    made = peer(*cli, {"merge", "-q", "-k", key_file, "--no-password", "--key-file-from", key_file,
                       "--no-password-from", full, source});
  if (!made) {
    state.SkipWithError(made.error().c_str());
    return;
  }
  auto list = [&](const fs::path& db) {
    auto t0 = Clock::now();
    auto r = peer(*cli, {"ls", "-R", "-q", "-k", key_file, "--no-password", db});
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    if (!r) std::abort();
    return std::pair{ms, std::count(r->out.begin(), r->out.end(), '\n')};
  };
  if (list(full).second < kEntries) {
    state.SkipWithError("the peer's database does not list every entry");
    return;
  }

  std::vector<double> ratios, ours_ms, peer_ms;
  for (auto _ : state) {
    for (int round = 0; round < kRounds; ++round) {
      std::vector<double> ours, theirs, theirs_empty;
      for (int i = 0; i < kOursPerRound; ++i) {
        auto t0 = Clock::now();
        auto reply = vault::vault_unlock_derived(kPassword, fixed_key);
        ours.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        if (!reply || reply->text != expected) {
          state.SkipWithError("the unlock did not answer the masked list");
          return;
        }
        if (round == 0 && i == 0 && vault::vault_entries_snapshot() != entries) {
          state.SkipWithError("the unlock did not read the entries as they were saved");
          return;
        }
        vault::vault_lock();
      }
      for (int i = 0; i < kPeerPerRound; ++i) {
        theirs.push_back(list(full).first);
        theirs_empty.push_back(list(empty).first);
      }
      const double o = min_of(ours), p = min_of(theirs) - min_of(theirs_empty);
      ours_ms.push_back(o);
      peer_ms.push_back(p);
      ratios.push_back(p / o);
    }
  }
  bench::Targets t;
  state.counters["ours_ms"] = bench::quantile(ours_ms, 0.5);
  state.counters["peer_ms"] = bench::quantile(peer_ms, 0.5);
  t.above(state, "ratio", bench::quantile(ratios, 0.5), 20, "x");

  auth::auth_session_clear();
  std::error_code ec;
  fs::remove_all(root, ec);
}
BENCHMARK(BM_UnlockBesideKeePassXC)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
