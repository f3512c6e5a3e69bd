// The front end's share commands: send a selection to another account, list
// and preview the shares waiting for this account, accept or decline one.
// The sign-in check is the command table's gate; each command builds its own
// client and reads the session anew. Any thread of the async run time.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/result.h"
#include "sharing/share_wire.h"

namespace quillon::sharing {

// Sends the picked items (in store order, each once) to `recipient_email`
// unchanged. Answers the service's {success, message, share_id, summary};
// success false is an answer, not an error.
core::Result<nlohmann::ordered_json> share_create_request(const std::string& recipient_email,
                                                          const std::vector<std::string>& snippet_ids,
                                                          const std::vector<std::string>& genius_ids,
                                                          const std::vector<std::string>& template_ids,
                                                          const std::optional<std::string>& message);

// The pending shares, as the service lists them. Writes "[share] " lines on
// standard error.
core::Result<nlohmann::ordered_json> share_list_pending();
// One share with its content; "Share not found" when the answer holds none.
core::Result<nlohmann::ordered_json> share_get_preview(const std::string& share_id);

// Accepts a share and merges its items into the local stores: ids a store
// does not hold are added (after the local items) and counted; a held id
// takes the received record only when its `updatedAt` is greater, otherwise
// the local record stays. Each store is changed under its own write lock and
// saved by its own save.
core::Result<nlohmann::ordered_json> share_accept(const std::string& share_id);
core::Status share_decline(const std::string& share_id);

// The merge step of share_accept, for a parsed answer's content.
struct ShareAddCounts {
  size_t snippets = 0;
  size_t genius = 0;
  size_t templates = 0;
};
core::Result<ShareAddCounts> share_merge_into_stores(const ShareSnippetData& data);

}  // namespace quillon::sharing
