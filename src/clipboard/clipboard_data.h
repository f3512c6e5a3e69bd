// ClipboardData: a clipboard payload as the expansion, template and pasteboard
// code exchange it. `p` plain text, `h` HTML, `r` RTF bytes as standard Base64
// with padding, `image` an image reference (carried, never written to the
// pasteboard here). `raw_items` is present only in a snapshot of the pasteboard
// and holds every item with every type exactly as read; it is never serialised.
//
// JSON form (stored inside snippet records): an object with the four keys
// "p", "h", "r", "image", each a string or null; absent keys read as null.
// A plain value; any thread.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "clipboard/pasteboard_item.h"
#include "core/result.h"

namespace quillon::clipboard {

struct ClipboardData {
  std::optional<std::string> p{};
  std::optional<std::string> h{};
  std::optional<std::string> r{};
  std::optional<std::string> image{};
  std::shared_ptr<const std::vector<PasteboardItem>> raw_items{};
};

nlohmann::json clipboard_data_to_json(const ClipboardData& data);
// Fails when the value is not an object or a member is neither a string nor null.
core::Result<ClipboardData> clipboard_data_from_json(const nlohmann::json& value);

}  // namespace quillon::clipboard
