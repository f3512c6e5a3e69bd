// The command bodies of the parser page: parsing, moving the text of the
// focused field to the page and back, and the report templates with their
// cache. The rows are in the command table.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/result.h"
#include "parser/report_parsers.h"
#include "parser/report_templates.h"

namespace quillon::parser {

// One rule: "prettifier" (formatting, then volumes) or "calculate_volume";
// any other rule leaves the text as it is.
ParseResult parse_text_rule(const std::string& input, const std::string& rule);

// Texts longer than kParseInputMaxBytes: "The text is too long to parse (<n>
// bytes; the limit is 4 MB)".
core::Status parse_input_check(const std::string& input);
core::Result<nlohmann::ordered_json> cmd_parse_text(const std::string& input, const std::string& rule);
core::Result<nlohmann::ordered_json> cmd_parse_text_with_parsers(const std::string& input,
                                                                 const std::vector<std::string>& parsers);
core::Result<std::string> cmd_get_selected_text_for_parsing();
core::Status cmd_replace_text_after_parsing(const std::string& new_text);
core::Result<nlohmann::ordered_json> cmd_list_report_templates();
core::Result<nlohmann::ordered_json> cmd_apply_report_template(const std::string& input, const std::string& snippet);
core::Result<nlohmann::ordered_json> cmd_get_report_template(const std::string& snippet);
core::Status cmd_save_report_template(const ReportTemplate& t);

// The template cache: the loaded templates, filled by the first user that
// finds it empty and replaced by a list or a save; cleared when the account
// ends (parser/account_service.h).
core::Result<std::vector<ReportTemplate>> report_template_cache_get();
// The first template with that snippet, from the cache (filled when empty):
// "Template '<snippet>' not found" when none has it.
core::Result<ReportTemplate> report_template_find(const std::string& snippet);
void report_template_cache_clear();

// Puts a text in place of the whole content of the focused field: the
// pasteboard gets the text, then select-all and paste, 20 ms between the
// events. Answers the error of the pasteboard write or of a chord that could
// not be posted. The pasteboard keeps the text.
core::Status replace_field_text(const std::string& text);
// The sequence alone: Command-A, 50 ms, Command-V, each chord's events 20 ms
// apart, with the injecting state raised.
core::Status select_all_and_paste();

// Whether a snippet can name a file directly in the templates folder.
bool report_template_snippet_is_file_name(const std::string& snippet);

}  // namespace quillon::parser
