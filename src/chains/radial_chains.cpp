#include "chains/radial_chains.h"

#include "chains/chain_store.h"

namespace quillon::chains {

std::vector<Chain> chains_radial() {
  std::vector<Chain> out;
  for (const auto& c : chains_snapshot()->chains)
    if (c.showInRadial && !c.steps.empty()) out.push_back(c);
  return out;
}

}  // namespace quillon::chains
