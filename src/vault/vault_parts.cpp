#include "vault/vault_parts.h"

#include <mutex>

namespace quillon::vault {

namespace {

struct Slot {
  std::mutex mu;
  VaultParts parts;
};

Slot& slot() {
  static auto* s = new Slot;
  return *s;
}

}  // namespace

void vault_connect(VaultParts parts) {
  std::lock_guard g(slot().mu);
  slot().parts = std::move(parts);
}

VaultParts vault_parts() {
  std::lock_guard g(slot().mu);
  return slot().parts;
}

std::vector<std::string> vault_parts_missing() {
  VaultParts p = vault_parts();
  std::vector<std::string> out;
  if (!p.emit_to_all) out.push_back("emit_to_all");
  if (!p.spawn_blocking) out.push_back("spawn_blocking");
  return out;
}

void vault_emit(std::string_view event, const nlohmann::ordered_json& payload) {
  if (auto emit = vault_parts().emit_to_all) emit(event, payload);
}

}  // namespace quillon::vault
