// The vault's wiring: events to every page (the security-key unlock and the
// ceremonies' waits for a touch) and the run time's blocking pool, on which
// the key-only unlock waits for its tap after its command has answered.
#include "commands/runtime.h"
#include "lib/wiring.h"
#include "shell/ipc_events.h"
#include "vault/vault_parts.h"

namespace quillon::lib {

void wire_vault() {
  vault::VaultParts p;
  p.emit_to_all = [](std::string_view event, const nlohmann::ordered_json& payload) {
    shell::emit(std::string(event), payload);
  };
  p.spawn_blocking = [](std::function<void()> task) { return commands::runtime_spawn_blocking(std::move(task)); };
  vault::vault_connect(std::move(p));
}

}  // namespace quillon::lib
