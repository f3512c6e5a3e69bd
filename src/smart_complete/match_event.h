// "show-SmartComplete": the payload that fills the popup page, with its keys
// in the page's order. Any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "smart_complete/smart_match.h"

namespace quillon::smart_complete {

struct MatchEvent {
  std::vector<SnippetMatch> matches;
  std::string input;
  int32_t caret_x = 0, caret_y = 0;
  uint32_t multiline_emoji_threshold = 3;
  bool is_didivovuv = false;
  std::string preview_side = "right";
  bool flipped = false;
};

nlohmann::ordered_json match_event_json(const MatchEvent& ev);
// Emits "show-SmartComplete" to every window; an emit error is dropped.
void match_event_emit(const MatchEvent& ev);

}  // namespace quillon::smart_complete
