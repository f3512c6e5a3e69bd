#include "chains/chain_steps.h"

#include "chains/chain_runner.h"
#include "chains/chain_runner_state.h"

namespace quillon::chains {

keyboard::Verdict chain_abort_key_step(keyboard::KeyCtx&) {
  if (chain_running().load()) (void)chain_request_abort("user keypress");
  return keyboard::Verdict::Continue;
}

keyboard::Verdict chain_abort_button_step(keyboard::ButtonCtx&) {
  if (chain_running().load()) (void)chain_request_abort("user mouse click");
  return keyboard::Verdict::Continue;
}

}  // namespace quillon::chains
