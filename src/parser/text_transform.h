// The text transform: the whole text of the focused field through the report
// parsers or a report template, and the result back in its place. Serves the
// text commands and auto-prettify. Runs on a hook-worker thread; blocks for
// its waits.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quillon::parser {

// `target` is only printed (0 when none). With a template the parsers are
// not run; with neither nothing happens.
void text_command_run(uint64_t target, const std::vector<std::string>& parsers,
                      const std::optional<std::string>& template_name);

}  // namespace quillon::parser
