// The made-up records several benches share, so that two benches of one
// store measure the same data: vault entries and references papers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "references/storage/paper.h"
#include "vault/storage/vault_entry.h"

namespace quillon::bench {

// Fills account `i` of a bench password list (a vault entry or a password
// store's record: the two share these fields): every field a list shows,
// three auto-login steps.
template <typename Entry>
void fill_account(Entry& e, int i) {
  e.id = "00000000-0000-4000-8000-" + std::to_string(100000000000 + i);
  e.name = "Account " + std::to_string(i);
  e.abbreviation = ";pw" + std::to_string(i);
  e.username = "user" + std::to_string(i) + "@example.com";
  e.password = "correct-horse-battery-" + std::to_string(i);
  e.website = "https://site" + std::to_string(i) + ".example";
  e.tags = {"web", "bench"};
  e.createdAt = e.updatedAt = "2026-12-16T10:00:00.123+00:00";
  e.advancedAutologinSteps = {autologin::TypeUsername{}, autologin::PressKey{"Tab"}, autologin::TypePassword{}};
}

// Entry `i` of a bench vault.
inline vault::VaultEntry vault_entry(int i) {
  vault::VaultEntry e;
  fill_account(e, i);
  return e;
}

// Paper `i` of a bench library, its title holding `title_word`.
inline references::Paper paper(int i, int64_t updated, std::string_view title_word = "bench") {
  references::Paper p;
  p.id = "paper-" + std::to_string(i);
  p.title = "A study of sample number " + std::to_string(i) + " in the " + std::string(title_word) + " library";
  p.authors = {{"Ada", "Lovelace", std::nullopt}, {"Alan", "Turing", std::nullopt}};
  p.journal = "Journal of Benchmarks";
  p.year = 2000 + i % 25;
  p.doi = "10.5555/bench." + std::to_string(i);
  p.abstract = "We measure how long the library takes to travel between two devices, paper " + std::to_string(i) + ".";
  p.tags = {"bench"};
  p.addedAt = 1'700'000'000'000;
  p.updatedAt = updated;
  return p;
}

}  // namespace quillon::bench
