// What a re-keying ceremony did (turning two-factor mode on or off, retiring
// the challenge-response keys), as the commands answer it. JSON members in
// this order; an absent optional member is null:
//
//   rewrappedLabel   text or null  labels of the wraps re-made for the new
//                                  key, in the order made, joined by ", "
//   staleLabels      [text]        wraps whose epoch is not the new one:
//                                  challenge-response, then PIV, stored order
//   epoch            u32           the new epoch
//   notesRekeyed     u64           notes + folders the "migrate" walk re-sealed
//   notesFailed      u64           items of that walk no key opened
//   notesRekeyError  text or null  the walk's error when it failed as a whole
//   dekRotated       bool          a new content key was made at the end
//   notesRotated     u64           notes + folders re-sealed under it
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quillon::vault {

struct TwofaReport {
  std::optional<std::string> rewrappedLabel;
  std::vector<std::string> staleLabels;
  uint32_t epoch = 0;
  uint64_t notesRekeyed = 0;
  uint64_t notesFailed = 0;
  std::optional<std::string> notesRekeyError;
  bool dekRotated = false;
  uint64_t notesRotated = 0;
};

std::string twofa_report_to_json(const TwofaReport& report);

}  // namespace quillon::vault
