#include "vault/notes_walks.h"

#include <mutex>

namespace quillon::vault {

namespace {
std::mutex g_mu;
NotesWalks& slot() {
  static auto* w = new NotesWalks();
  return *w;
}
}  // namespace

void notes_walks_set(NotesWalks walks) {
  std::lock_guard g(g_mu);
  slot() = std::move(walks);
}

NotesWalks notes_walks() {
  std::lock_guard g(g_mu);
  return slot();
}

}  // namespace quillon::vault
