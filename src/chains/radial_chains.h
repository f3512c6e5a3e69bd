// What the radial menu offers of chains: the chains marked for the menu that
// have steps, in store order. Any thread.
#pragma once

#include <vector>

#include "chains/chain_record.h"

namespace quillon::chains {

std::vector<Chain> chains_radial();

}  // namespace quillon::chains
