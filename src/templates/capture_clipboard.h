// The command body of `capture_clipboard`: the general pasteboard's plain
// text, HTML and RTF (Base64) flavours as a template's payload
// {"plainText"?, "html"?, "rtf"?}, a flavour the pasteboard lacks left out;
// no image flavour is read. The template editor fills a new template from
// it. Any thread.
#pragma once

#include <nlohmann/json.hpp>

#include "core/result.h"

namespace quillon::templates {

core::Result<nlohmann::ordered_json> cmd_capture_clipboard();

}  // namespace quillon::templates
