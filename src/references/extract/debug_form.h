// The debug form of an optional text in log lines: None when absent,
// Some("…") around it when present, with quotes, backslashes and control
// characters escaped by a backslash. Any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quillon::references {

std::string debug_quoted(std::string_view text);
std::string debug_form(const std::optional<std::string>& text);

}  // namespace quillon::references
