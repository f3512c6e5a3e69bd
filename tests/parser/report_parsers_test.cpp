#include "parser/report_parsers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillon::parser {
namespace {

struct Case {
  const char* name;
  std::vector<std::string> parsers;
  std::string input;
  std::string output;
  bool changed;
};

class ParsersRun : public ::testing::TestWithParam<Case> {};

TEST_P(ParsersRun, GivesTextAndChangeFlag) {
  const Case& c = GetParam();
  ParseResult r = report_parsers_run(c.input, c.parsers);
  EXPECT_EQ(r.input, c.input);
  EXPECT_EQ(r.output, c.output);
  EXPECT_EQ(r.changes_made, c.changed);
}

const std::vector<std::string> kForaminal = {"group_estenosis_foraminal"};
const std::vector<std::string> kRaqui = {"group_raquiestenosis"};
const std::vector<std::string> kVolume = {"calculate_volume"};
const std::vector<std::string> kPretty = {"prettifier"};

INSTANTIATE_TEST_SUITE_P(
    Table, ParsersRun,
    ::testing::Values(
        // Grouping: matched lines go after the others, one per severity and side.
        Case{"foraminal_merge", kForaminal,
             "Leve estenosis foraminal L5-S1 derecha.\nOtra cosa.\nModerada estenosis foraminal L4-L5 izquierda\n"
             "leve estenosis foraminal l3-l4 derecha\nFin.",
             "Otra cosa.\nFin.\nLeve estenosis foraminal L3-L4 y L5-S1 derecha\n"
             "Moderada estenosis foraminal L4-L5 izquierda",
             true},
        Case{"foraminal_rebuilt_identically_is_a_change", kForaminal, "Leve estenosis foraminal L4-L5 derecha",
             "Leve estenosis foraminal L4-L5 derecha", true},
        Case{"foraminal_duplicate_levels_and_sides", kForaminal,
             "  severa estenosis foraminal L4-L5 bilateral y más\nSevera estenosis foraminal L4-L5 bilateral\n"
             "Severa estenosis foraminal L2 derecha",
             "Severa estenosis foraminal L2 derecha\nSevera estenosis foraminal L4-L5 bilateral", true},
        Case{"no_match_keeps_text_even_line_ends", kForaminal, "Sin hallazgos.\r\n\r\n", "Sin hallazgos.\r\n\r\n",
             false},
        Case{"raquiestenosis_merge", kRaqui,
             "Leve raquiestenosis focal degenerativa L4-L5\nleve raquiestenosis focal degenerativa L2-L3",
             "Leve raquiestenosis focal degenerativa L2-L3 y L4-L5", true},
        Case{"vertebral_order", kRaqui,
             "Moderada raquiestenosis focal degenerativa T12-L1\nModerada raquiestenosis focal degenerativa L1-L2\n"
             "Moderada raquiestenosis focal degenerativa C5-C6\nLeve raquiestenosis focal degenerativa S1",
             "Leve raquiestenosis focal degenerativa S1\n"
             "Moderada raquiestenosis focal degenerativa C5-C6, T12-L1 y L1-L2",
             true},
        // Volume.
        Case{"volume_cm", kVolume, "Quiste que mide 2 x 3 x 4 cm.",
             "Quiste que mide 2 x 3 x 4 cm. (volumen aproximado de 12 cc)", true},
        Case{"volume_mm_decimal", kVolume, "Nódulo de 10 x 15 x 20 mm",
             "Nódulo de 10 x 15 x 20 mm (volumen aproximado de 1.5 cc)", true},
        Case{"volume_decimal_comma_and_case", kVolume, "Lesión DE 2,5x2X3 CM con realce",
             "Lesión DE 2,5x2X3 CM con realce (volumen aproximado de 7.5 cc)", true},
        Case{"volume_already_annotated", kVolume, "Quiste de 2 x 3 x 4 cm (volumen aproximado de 12 cc)",
             "Quiste de 2 x 3 x 4 cm (volumen aproximado de 12 cc)", false},
        Case{"volume_first_measurement_only", kVolume, "mide 1 x 1 x 2 cm y otro de 3 x 3 x 3 cm\nNada",
             "mide 1 x 1 x 2 cm y otro de 3 x 3 x 3 cm (volumen aproximado de 1 cc)\nNada", true},
        Case{"volume_needs_a_lead_word", kVolume, "2 x 3 x 4 cm", "2 x 3 x 4 cm", false},
        // Prettifier.
        Case{"pretty_spaces_and_list", kPretty, "hernia discal  L4-L5 , L5-S1 ", "Hernia discal L4-L5 y L5-S1.", true},
        Case{"pretty_comma_list", kPretty, "niveles L2, L3, L4", "Niveles L2, L3 y L4.", true},
        Case{"pretty_y_list", kPretty, "niveles L3 y L4 y L5", "Niveles L3, L4 y L5.", true},
        Case{"pretty_two_item_y_list_stays", kPretty, "L2 y L3", "L2 y L3.", true},
        Case{"pretty_blank_lines", kPretty, "\n\n  \na\n\n\n\nb\n\n", "A.\n\nB.", true},
        Case{"pretty_final_line_feed_is_a_change", kPretty, "Bien.\n", "Bien.", true},
        Case{"pretty_unchanged", kPretty, "Bien.\n\nTambién: sí!", "Bien.\n\nTambién: sí!", false},
        Case{"pretty_unit_capital", kPretty, "12 mm", "12 Mm.", true},
        Case{"pretty_accented_first_letter", kPretty, "¿ética ?", "¿Ética?", true},
        Case{"pretty_comma_and_paren_get_period", kPretty, "uno,\n(dos)", "Uno,.\n(Dos).", true},
        Case{"pretty_tab_kept", kPretty, "a\t\tb", "A\t\tb.", true},
        // Order and names.
        Case{"fixed_order_whatever_the_list", {"prettifier", "calculate_volume", "nonsense", "prettifier"},
             "quiste que mide 2 x 3 x 4 cm", "Quiste que mide 2 x 3 x 4 cm (volumen aproximado de 12 cc).", true},
        Case{"names_are_case_sensitive", {"Prettifier"}, "abc", "abc", false},
        Case{"nothing_to_run", {}, "abc\n", "abc\n", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReportVolume, WritesOneDecimalRoundedToEven) {
  EXPECT_EQ(report_volume_text(12), "12");
  EXPECT_EQ(report_volume_text(1.5), "1.5");
  EXPECT_EQ(report_volume_text(0.25), "0.2");
  EXPECT_EQ(report_volume_text(0.35000000000000003), "0.4");
  EXPECT_EQ(report_volume_text(2.06), "2.1");
  EXPECT_EQ(report_decimal_parse("2,5"), 2.5);
  EXPECT_EQ(report_decimal_parse("1.2.3"), 0);
}

TEST(ReportLevelOrder, RegionThenNumber) {
  EXPECT_EQ(report_level_order("T12-L1"), std::make_pair(1, 12));
  EXPECT_EQ(report_level_order("s1"), std::make_pair(3, 1));
  EXPECT_EQ(report_level_order("X3"), std::make_pair(9, 3));
  EXPECT_EQ(report_level_order("L"), std::make_pair(2, 99));
  EXPECT_EQ(report_level_order("-L1"), std::make_pair(9, 99));
  EXPECT_EQ(report_level_order("L99999999999"), std::make_pair(2, 99));
}

// Unicode classes: \b and \s around accented letters and a no-break space.
TEST(ReportPatterns, WorkAroundAccentedLetters) {
  EXPECT_EQ(report_prettify("vértebras L1,L2 señaladas").text, "Vértebras L1 y L2 señaladas.");
  EXPECT_EQ(report_prettify("áL1, L2").text, "ÁL1, L2.");  // no word boundary before L1
  EXPECT_TRUE(report_volume_line("que\u00a0mide 1 x 2 x 3 mm").has_value());
}

struct DiffCase {
  const char* name;
  std::string input, output;
  // Rows as "L:R:kind" with "-" for a missing side.
  std::vector<std::string> rows;
  DiffStats stats;
};

std::string row_text(const DiffLine& r) {
  std::string s = r.left_line_num ? std::to_string(*r.left_line_num) : "-";
  s += ":";
  s += r.right_line_num ? std::to_string(*r.right_line_num) : "-";
  s += ":";
  s += r.left_line_num ? diff_kind_name(r.left_type) : diff_kind_name(r.right_type);
  return s;
}

class LineDiffTable : public ::testing::TestWithParam<DiffCase> {};

TEST_P(LineDiffTable, RowsAndStats) {
  const DiffCase& c = GetParam();
  LineDiff d = report_line_diff(c.input, c.output);
  std::vector<std::string> rows;
  for (const auto& r : d.rows) {
    rows.push_back(row_text(r));
    // Row shapes: a missing side has no content and reads unchanged; a pair has one kind.
    if (!r.left_line_num) {
      EXPECT_FALSE(r.left_content);
      EXPECT_EQ(r.left_type, DiffKind::Unchanged);
    }
    if (!r.right_line_num) {
      EXPECT_FALSE(r.right_content);
      EXPECT_EQ(r.right_type, DiffKind::Unchanged);
    }
    if (r.left_line_num && r.right_line_num) {
      EXPECT_EQ(r.left_type, r.right_type);
    }
  }
  EXPECT_EQ(rows, c.rows);
  EXPECT_EQ(d.stats.unchanged, c.stats.unchanged);
  EXPECT_EQ(d.stats.modified, c.stats.modified);
  EXPECT_EQ(d.stats.removed, c.stats.removed);
  EXPECT_EQ(d.stats.added, c.stats.added);
}

INSTANTIATE_TEST_SUITE_P(
    Table, LineDiffTable,
    ::testing::Values(
        DiffCase{"equal", "a\nb\nc", "a\nb\nc", {"1:1:unchanged", "2:2:unchanged", "3:3:unchanged"}, {3, 0, 0, 0}},
        DiffCase{"replaced", "a", "b", {"1:-:removed", "-:1:added"}, {0, 0, 1, 1}},
        DiffCase{"annotated_pairs", "Quiste de 2 x 3 x 4 cm.", "Quiste de 2 x 3 x 4 cm. (volumen aproximado de 12 cc)",
                 {"1:1:modified"}, {0, 1, 0, 0}},
        DiffCase{"trimmed_pairs_as_modified", "  hola", "hola", {"1:1:modified"}, {0, 1, 0, 0}},
        DiffCase{"empty_input", "", "x\ny", {"-:1:added", "-:2:added"}, {0, 0, 0, 2}},
        DiffCase{"final_line_feed_is_no_row", "a\r\nb\n", "a\nb", {"1:1:unchanged", "2:2:unchanged"}, {2, 0, 0, 0}},
        DiffCase{"blank_lines_never_prefix", "a\n\nb", "a\nb", {"1:1:unchanged", "2:-:removed", "3:2:unchanged"},
                 {2, 0, 1, 0}},
        DiffCase{"moved_line", "x\na\nb", "a\nb\nx",
                 {"1:-:removed", "2:1:unchanged", "3:2:unchanged", "-:3:added"}, {2, 0, 1, 1}}),
    [](const auto& info) { return std::string(info.param.name); });

// A long report (its table would need 10^10 cells) is aligned without one:
// the similar head and tail pair directly, and the middle finds a removed,
// an added and an annotated line by looking ahead.
TEST(LineDiffLong, AlignsAHundredThousandLinesWithoutTheTable) {
  constexpr int kLines = 100000;
  auto line = [](int k) { return "Hallazgo: nodulo " + std::to_string(k) + " mm"; };
  std::string input, output;
  for (int k = 1; k <= kLines; ++k) {
    input += line(k) + "\n";
    if (k == 50000) continue;  // removed
    output += (k == 70000 ? line(k) + " (volumen)" : line(k)) + "\n";
    if (k == 60000) output += "Nuevo hallazgo\n";
  }
  LineDiff d = report_line_diff(input, output);
  ASSERT_EQ(d.rows.size(), size_t(kLines) + 1);
  EXPECT_EQ(d.stats.unchanged, uint32_t(kLines - 2));
  EXPECT_EQ(d.stats.modified, 1u);
  EXPECT_EQ(d.stats.removed, 1u);
  EXPECT_EQ(d.stats.added, 1u);
  EXPECT_EQ(row_text(d.rows[49999]), "50000:-:removed");
  EXPECT_EQ(row_text(d.rows[59999]), "60000:59999:unchanged");
  EXPECT_EQ(row_text(d.rows[60000]), "-:60000:added");
  EXPECT_EQ(row_text(d.rows[70000]), "70000:70000:modified");
  EXPECT_EQ(row_text(d.rows.back()), std::to_string(kLines) + ":" + std::to_string(kLines) + ":unchanged");
}

TEST(ParseResultJson, KeysInOrderAndNullSides) {
  ParseResult r = report_parsers_run("a", {"prettifier"});
  auto j = to_json(r);
  std::vector<std::string> keys;
  for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"input", "output", "changes_made", "diff", "stats"}));
  EXPECT_EQ(j.dump(),
            R"({"input":"a","output":"A.","changes_made":true,"diff":[)"
            R"({"left_line_num":1,"left_content":"a","left_type":"removed","right_line_num":null,"right_content":null,"right_type":"unchanged"},)"
            R"({"left_line_num":null,"left_content":null,"left_type":"unchanged","right_line_num":1,"right_content":"A.","right_type":"added"}],)"
            R"("stats":{"unchanged":0,"modified":0,"removed":1,"added":1}})");
}

}  // namespace
}  // namespace quillon::parser
