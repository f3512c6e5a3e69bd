#include "platform/macos/vision/probe_report.h"

#include <nlohmann/json.hpp>

namespace quillon::platform::macos {

ProbeReport probe_failure(std::string source, std::string error) {
  ProbeReport r;
  r.source = std::move(source);
  r.error = std::move(error);
  return r;
}

ProbeReport probe_success(std::vector<WordRect> words) {
  ProbeReport r;
  r.success = true;
  r.source = kProbeSourceVision;
  r.visible_range_count = 1;
  r.word_count = words.size();
  r.words = std::move(words);
  return r;
}

nlohmann::ordered_json word_rect_to_json(const WordRect& w) {
  nlohmann::ordered_json j;
  j["text"] = w.text;
  j["x"] = w.x;
  j["y"] = w.y;
  j["w"] = w.w;
  j["h"] = w.h;
  return j;
}

nlohmann::ordered_json probe_report_to_json(const ProbeReport& r) {
  nlohmann::ordered_json j;
  j["success"] = r.success;
  j["source"] = r.source;
  j["element_class"] = r.element_class;
  j["visible_range_count"] = r.visible_range_count;
  j["word_count"] = r.word_count;
  j["words"] = nlohmann::ordered_json::array();
  for (const auto& w : r.words) j["words"].push_back(word_rect_to_json(w));
  j["error"] = r.error ? nlohmann::ordered_json(*r.error) : nlohmann::ordered_json(nullptr);
  return j;
}

}  // namespace quillon::platform::macos
