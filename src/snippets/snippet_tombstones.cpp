#include "snippets/snippet_tombstones.h"

#include <mutex>

#include "sync/tombstones.h"

namespace quillon::snippets {

namespace {
std::mutex g_mu;
TombstoneHooks& hooks() {
  static TombstoneHooks h;
  return h;
}
}  // namespace

void snippets_tombstone(const std::string& id) {
  std::function<void(const std::string&, std::string_view)> f;
  {
    std::lock_guard lk(g_mu);
    f = hooks().record;
  }
  if (f) f(id, kSnippetsFileType);
  else (void)sync::tombstone_record(id, kSnippetsFileType);
}

void snippets_tombstones_forget(const std::vector<std::string>& ids) {
  std::function<void(const std::vector<std::string>&)> f;
  {
    std::lock_guard lk(g_mu);
    f = hooks().forget;
  }
  if (f) f(ids);
  else (void)sync::tombstones_forget(ids);
}

void snippets_set_tombstone_hooks(TombstoneHooks h) {
  std::lock_guard lk(g_mu);
  hooks() = std::move(h);
}

}  // namespace quillon::snippets
