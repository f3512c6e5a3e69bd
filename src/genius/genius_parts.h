// What the genius module uses of other modules, connected once by the
// start-up wiring (lib/wire_genius.cpp); tests connect their own.
//   tombstone_record / tombstones_forget: sync's tombstones of deleted and
//     restored genius snippets (file type "GeniusSnippets").
//   caret_point: the frontmost application's caret in screen points; empty
//     or none: unknown (the builder then goes to the pointer).
// Any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillon::genius {

inline constexpr std::string_view kGeniusFileType = "GeniusSnippets";

struct GeniusParts {
  std::function<void(const std::string& id)> tombstone_record;
  std::function<void(const std::vector<std::string>& ids)> tombstones_forget;
  std::function<std::optional<std::pair<int32_t, int32_t>>()> caret_point;
};

void genius_connect(GeniusParts parts);
GeniusParts genius_parts();

// The calls through the connected parts (nothing when a part is empty).
void genius_tombstone(const std::string& id);
void genius_tombstones_forget(const std::vector<std::string>& ids);

}  // namespace quillon::genius
