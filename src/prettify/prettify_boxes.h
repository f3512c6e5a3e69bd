// Saved prettify boxes: where, inside an application's window, the user last
// drew the region for the AI clean-up service. They live in
// prettify_boxes.json in the data folder:
//
//   {"version": 1,                      required; only 1 is accepted
//    "boxes": [                         absent: no boxes
//      {"exe": "Word", "class": "Doc",  required texts
//       "dx": 10, "dy": -4,             required, signed 32-bit
//       "w": 300, "h": 40, "dpi": 96,   required, unsigned 32-bit
//       "updatedMs": 1700000000000,     required, unsigned 64-bit
//       "titleSig": [1, 2],             optional, left out when empty
//       "abs": [0, 0, 300, 40]}]}       optional four signed integers or null, left out when absent
//
// Other keys are ignored; a key given twice makes the file unreadable. The
// file is written with two-space indentation, `version` first.
//
// The store is a per-user JsonFileStore (file name "prettify_boxes.json"):
// loaded at first use, an unreadable file set aside (with one WARN line per
// store "saved boxes file unreadable — starting empty"), written atomically.
// Nothing on this platform adds a box; the boxes are listed and cleared.
// Any thread.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/json_file_store.h"
#include "core/result.h"

namespace quillon::prettify {

inline constexpr const char* kBoxesFile = "prettify_boxes.json";

struct SavedBox {
  std::string exe;
  std::string cls;  // "class"
  int32_t dx = 0, dy = 0;
  uint32_t w = 0, h = 0, dpi = 0;
  uint64_t updatedMs = 0;
  std::vector<uint64_t> titleSig;
  std::optional<std::vector<int32_t>> abs;
  bool operator==(const SavedBox&) const = default;
};

struct BoxFile {
  uint32_t version = 1;
  std::vector<SavedBox> boxes;
};

core::Result<BoxFile> box_file_parse(std::string_view text);
std::string box_file_text(const BoxFile& file);
nlohmann::ordered_json saved_box_json(const SavedBox& box);

class BoxStore {
 public:
  BoxStore();
  // Newest first (by updatedMs; equal times keep the file's order).
  std::vector<SavedBox> list();
  // Removes every box of that exe and class (exact, case-sensitive): false
  // when none matched (nothing written), true once the rest is saved. A
  // failed save answers its error and the store goes back to what the file
  // holds, so the box the user still sees is the one that stays.
  core::Result<bool> clear(const std::string& exe, const std::string& cls);
  // Forgets the boxes: the next use loads the file again (sign-out, a user
  // switch).
  void reset() { store_.reset(); }
  app::JsonFileStore<BoxFile>& store() { return store_; }

 private:
  app::JsonFileSpec<BoxFile> spec();
  std::atomic<bool> warned_{false};  // the unreadable-file warning, once
  app::JsonFileStore<BoxFile> store_;
};

// The program's box store.
BoxStore& prettify_boxes_cell();

}  // namespace quillon::prettify
