// The bodies of the two citation commands. The command table reads the
// arguments and applies the sign-in gate first. Run on the thread that
// delivers the call.
#pragma once

#include <string>
#include <vector>

#include "core/result.h"

namespace quillon::references {

// Reads the paper first ("Paper not found: <id>"), then the style
// ("Unknown citation style: <style>").
core::Result<std::string> cmd_references_citation(const std::string& id, const std::string& style);
// Checks the style first; an id that names no paper gives "" at its place; a
// database failure fails the whole batch.
core::Result<std::vector<std::string>> cmd_references_citations_batch(const std::vector<std::string>& ids,
                                                                      const std::string& style);

}  // namespace quillon::references
