// The placeholders of snippet text that are resolved at expansion:
// "{{ocr}}" / "{{ocr:SPEC}}" (screen text, captured by the expansion job),
// the date and time tokens (datetime_tokens.h), "{{clipboard}}" (removed; the
// pasteboard is not read) and "{{cursor}}" (left for the delivery
// pipelines). Also the visible text of a snippet's HTML. Pure except for the
// clock and settings read by the date tokens; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quillon::snippets {

bool contains_ocr_variable(std::string_view text);
// The text between the first "{{ocr:" and the next "}}"; none when missing or
// empty.
std::optional<std::string> ocr_variable_spec_parse(std::string_view text);
// Every "{{ocr:...}}" token and every "{{ocr}}" replaced by `recognised`.
std::string ocr_variable_substitute(std::string_view text, std::string_view recognised);
// Date and time tokens resolved, then every "{{clipboard}}" removed.
std::string snippet_variables_resolve(std::string_view text);
// Tags dropped; &amp; &lt; &gt; &quot; &apos; &nbsp; decoded, other entities
// dropped; an "&" without ";" within 10 bytes stays literal.
std::string html_entities_decode(std::string_view html);

}  // namespace quillon::snippets
