#include "snippets/snippet_tombstones.h"

#include <mutex>

namespace quillon::snippets {

namespace {
std::mutex g_mu;
TombstoneCalls& calls() {
  static auto* c = new TombstoneCalls;
  return *c;
}
TombstoneCalls connected() {
  std::lock_guard lk(g_mu);
  return calls();
}
}  // namespace

void snippets_tombstone(const std::string& id) {
  if (auto f = connected().record) f(id, kSnippetsFileType);
}

void snippets_tombstones_forget(const std::vector<std::string>& ids) {
  if (auto f = connected().forget) f(ids);
}

void snippets_tombstones_connect(TombstoneCalls c) {
  std::lock_guard lk(g_mu);
  calls() = std::move(c);
}

std::vector<std::string> snippets_tombstones_missing() {
  auto c = connected();
  std::vector<std::string> out;
  if (!c.record) out.emplace_back("tombstone_record");
  if (!c.forget) out.emplace_back("tombstones_forget");
  return out;
}

}  // namespace quillon::snippets
