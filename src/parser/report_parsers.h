// The report text parsers: they tidy the text of a Spanish radiology report
// line by line (grouping of stenosis findings, volume annotation, spacing,
// punctuation, level lists, capitals and final periods) and return the
// result with a side-by-side line diff against the input. Pure functions;
// the fixed patterns are compiled once and shared; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace quillon::parser {

enum class DiffKind { Unchanged, Modified, Removed, Added };
const char* diff_kind_name(DiffKind kind);

// One row of a side-by-side view; a side without a line has no number and
// no content and the kind Unchanged.
struct DiffLine {
  std::optional<uint32_t> left_line_num;
  std::optional<std::string> left_content;
  DiffKind left_type = DiffKind::Unchanged;
  std::optional<uint32_t> right_line_num;
  std::optional<std::string> right_content;
  DiffKind right_type = DiffKind::Unchanged;
};

struct DiffStats {
  uint32_t unchanged = 0;
  uint32_t modified = 0;
  uint32_t removed = 0;
  uint32_t added = 0;
};

struct LineDiff {
  std::vector<DiffLine> rows;
  DiffStats stats;
};

struct ParseResult {
  std::string input;
  std::string output;
  bool changes_made = false;
  std::vector<DiffLine> diff;
  DiffStats stats;
};

// The JSON forms, keys in the order the front end reads them.
nlohmann::ordered_json to_json(const DiffLine& line);
nlohmann::ordered_json to_json(const DiffStats& stats);
nlohmann::ordered_json to_json(const ParseResult& result);

// Line diff of two texts: lines pair when they are equal after trimming or
// one starts with the other, so an annotated or tidied line stays beside its
// input line. Texts whose line counts multiply past kExactDiffCells are
// aligned in linear time (a bounded look-ahead instead of the full table).
inline constexpr uint64_t kExactDiffCells = uint64_t(1) << 22;
LineDiff report_line_diff(std::string_view input, std::string_view output);

// The longest text the parse commands take, in bytes.
inline constexpr size_t kParseInputMaxBytes = size_t(4) << 20;

// The parser names.
inline constexpr std::string_view kGroupEstenosisForaminal = "group_estenosis_foraminal";
inline constexpr std::string_view kGroupRaquiestenosis = "group_raquiestenosis";
inline constexpr std::string_view kCalculateVolume = "calculate_volume";
inline constexpr std::string_view kPrettifier = "prettifier";

// Runs the named parsers in their fixed order (whatever the order of the
// list; unknown names are ignored) and diffs the result against the input.
ParseResult report_parsers_run(std::string_view text, const std::vector<std::string>& parsers);

// The single parsers: the new text, and whether the parser changed something.
struct ParserOutput {
  std::string text;
  bool changed = false;
};
ParserOutput report_group_foraminal(std::string_view text);
ParserOutput report_group_raquiestenosis(std::string_view text);
ParserOutput report_volume_annotate(std::string_view text);
ParserOutput report_prettify(std::string_view text);

// One line with its volume annotation, or nothing when it gets none.
std::optional<std::string> report_volume_line(std::string_view line);
// A decimal with a point or a comma; 0 when it cannot be read.
double report_decimal_parse(std::string_view text);
// The volume as written in the annotation: no decimals when whole, else one.
std::string report_volume_text(double cc);
// Sort key of a vertebral level ("T12-L1" → region 1, number 12).
std::pair<int, int> report_level_order(std::string_view level);

}  // namespace quillon::parser
