// Where the snippet store's deletions meet sync's tombstones: every deletion
// records its ids with the file type "Snippets" through here, and every
// restoration forgets them. By default the calls go to sync's tombstone
// store; tests may install their own recorder to see exactly which ids a
// deletion reported. Results are ignored, as a failed tombstone must not fail
// the deletion. Any thread.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace quillon::snippets {

inline constexpr std::string_view kSnippetsFileType = "Snippets";

void snippets_tombstone(const std::string& id);
void snippets_tombstones_forget(const std::vector<std::string>& ids);

struct TombstoneHooks {
  std::function<void(const std::string& id, std::string_view file_type)> record;
  std::function<void(const std::vector<std::string>& ids)> forget;
};
// Replaces the sync calls (tests); empty hooks restore them.
void snippets_set_tombstone_hooks(TombstoneHooks hooks);

}  // namespace quillon::snippets
