// What the vault uses outside its module, connected by the start-up wiring
// (src/lib/wire_vault.cpp): events to every page, and the run time's
// blocking pool for the key-only unlock that a synchronous command starts
// and answers at once. Every member is required; vault_parts_missing()
// names the empty ones for the start-up check. Tests connect recording
// parts. Any thread.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/result.h"

namespace quillon::vault {

struct VaultParts {
  // An event to every window; a failure to emit is ignored.
  std::function<void(std::string_view event, const nlohmann::ordered_json& payload)> emit_to_all;
  // Queues blocking work; an error when the pool cannot take it.
  std::function<core::Status(std::function<void()> task)> spawn_blocking;
};

void vault_connect(VaultParts parts);
VaultParts vault_parts();
std::vector<std::string> vault_parts_missing();

// Emits through the connected parts; nothing when none are connected.
void vault_emit(std::string_view event, const nlohmann::ordered_json& payload = nullptr);

}  // namespace quillon::vault
