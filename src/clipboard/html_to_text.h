// Plain text derived from clipboard HTML: block ends become line feeds, list
// items bullets, table cells tabs; every other tag is dropped and the common
// entities are decoded ("&amp;" last, so "&amp;lt;" stays the literal "&lt;").
// Matching is exact and case-sensitive. Pure; any thread; linear in the input.
#pragma once

#include <string>
#include <string_view>

namespace quillon::clipboard {

std::string html_to_plain_text(std::string_view html);

// Removes Unicode white space (the White_Space property) at both ends of UTF-8 text.
std::string trim_unicode_space(std::string_view text);

}  // namespace quillon::clipboard
