// The result of a text-recognition probe: the words visible in the window the
// user works in, each with its box in pixels. One record whatever happened:
// `source` is "vision" after a recognition, "error" when it failed, "timeout"
// when it did not finish in time. Plain values; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace quillon::platform::macos {

struct WordRect {
  std::string text;
  int32_t x = 0, y = 0;  // top-left corner, pixels
  int32_t w = 1, h = 1;  // never below 1
  bool operator==(const WordRect&) const = default;
};

struct ProbeReport {
  bool success = false;
  std::string source;
  std::string element_class;  // always empty from text recognition
  uint64_t visible_range_count = 0;
  uint64_t word_count = 0;
  std::vector<WordRect> words;
  std::optional<std::string> error;
};

inline constexpr const char* kProbeSourceVision = "vision";
inline constexpr const char* kProbeSourceError = "error";
inline constexpr const char* kProbeSourceTimeout = "timeout";

ProbeReport probe_failure(std::string source, std::string error);
ProbeReport probe_success(std::vector<WordRect> words);

// Keys in declaration order.
nlohmann::ordered_json word_rect_to_json(const WordRect& w);
nlohmann::ordered_json probe_report_to_json(const ProbeReport& r);

}  // namespace quillon::platform::macos
