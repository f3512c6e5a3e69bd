// The completion popup's commands (bodies; their rows are in the command
// table): the page's hit rectangles, the close button's mute, the slash's
// dismissal, the ranked candidates for a text, the pick of an item, the
// expansion of given content, and the context menu's template creation.
// Command threads of the shell.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/result.h"

namespace quillon::smart_complete {

// {rects, rowRects?}: each a list of [x, y, width, height] pixels.
core::Status popup_update_hit_rects(const nlohmann::json& rects, const std::optional<nlohmann::json>& row_rects);
void popup_mute_instance();
void popup_slash_dismiss();
core::Result<nlohmann::ordered_json> get_matching_snippets(const std::string& input, uint64_t max_results);
core::Status trigger_expansion(const std::string& snippet_id, std::optional<bool> selection_only);
// A picked hotswap entry: "line" scope replaces the caret line unless the
// popup opened on several lines without a captured range.
core::Status trigger_hotswap_expansion(const std::string& content, const std::string& scope);
core::Status expand_snippet(const std::string& snippet_id, const std::string& content, uint64_t chars_to_delete);
core::Status trigger_template_creation_from_page();

// How many typed characters a pick replaces (the rules of trigger_expansion):
// the last word when it is one of the item's triggers (and always in line
// scope, where that is 0), the typed text when the content holds it, the
// typed tail a candidate continues, else the last word.
struct DeleteCountInput {
  std::string buffer;
  bool line_scope = false;
  bool match_by_content = false;
  std::vector<std::string> triggers;      // snippet triggers, or the genius abbreviation
  std::vector<std::string> candidates;    // name/title (and content or template when matching by content)
  std::optional<std::string> content;     // set only when matching by content
};
uint64_t pick_delete_count(const DeleteCountInput& in);

bool triggers_match_word(std::string_view word, const std::vector<std::string>& triggers);
bool abbreviation_matches_word(std::string_view word, std::string_view abbreviation);
bool content_contains_typed_text(std::string_view candidate, std::string_view typed);

}  // namespace quillon::smart_complete
