#include "smart_complete/match_event.h"

#include "shell/ipc_events.h"

namespace quillon::smart_complete {

nlohmann::ordered_json match_event_json(const MatchEvent& ev) {
  nlohmann::ordered_json j;
  j["matches"] = nlohmann::ordered_json::array();
  for (const auto& m : ev.matches) j["matches"].push_back(snippet_match_serialize(m));
  j["input"] = ev.input;
  j["caret_x"] = ev.caret_x;
  j["caret_y"] = ev.caret_y;
  j["multiline_emoji_threshold"] = ev.multiline_emoji_threshold;
  j["is_didivovuv"] = ev.is_didivovuv;
  j["preview_side"] = ev.preview_side;
  j["flipped"] = ev.flipped;
  return j;
}

void match_event_emit(const MatchEvent& ev) { shell::emit_ordered("show-SmartComplete", match_event_json(ev)); }

}  // namespace quillon::smart_complete
