// Where the snippet store's deletions meet sync's tombstones: every deletion
// records its ids with the file type "Snippets" through here, and every
// restoration forgets them. The start-up wiring connects sync's tombstone
// store (src/lib/wire_snippets.cpp); tests connect a recorder to see exactly
// which ids a deletion reported. Both calls are required:
// snippets_tombstones_missing() names an empty one, and start-up logs it at
// ERROR. Results are ignored, as a failed tombstone must not fail the
// deletion. Any thread.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace quillon::snippets {

inline constexpr std::string_view kSnippetsFileType = "Snippets";

void snippets_tombstone(const std::string& id);
void snippets_tombstones_forget(const std::vector<std::string>& ids);

struct TombstoneCalls {
  std::function<void(const std::string& id, std::string_view file_type)> record;
  std::function<void(const std::vector<std::string>& ids)> forget;
};
void snippets_tombstones_connect(TombstoneCalls calls);
std::vector<std::string> snippets_tombstones_missing();

}  // namespace quillon::snippets
