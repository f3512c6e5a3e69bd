#include "parser/report_parsers.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <map>

#include <fmt/format.h>

#include "core/pattern.h"
#include "core/utf8.h"
#include "parser/report_text.h"

namespace quillon::parser {

namespace {

using core::Pattern;

constexpr std::string_view kLevel = R"([CLTS]\d+(?:-[CLTS]\d+)?)";

const Pattern& foraminal_line() {
  static const Pattern p(
      R"((?i)^(leve|moderada|severa)\s+estenosis\s+foraminal\s+([CLTS]\d+-[CLTS]\d+|[CLTS]\d+)\s+(derecha|izquierda|bilateral))");
  return p;
}
const Pattern& raquiestenosis_line() {
  static const Pattern p(
      R"((?i)^(leve|moderada|severa)\s+raquiestenosis\s+focal\s+degenerativa\s+([CLTS]\d+-[CLTS]\d+|[CLTS]\d+))");
  return p;
}
const Pattern& measurement() {
  static const Pattern p(
      R"((?i)(?:que\s+mide|mide|midiendo|con\s+medidas\s+de|de)\s+(\d+(?:[.,]\d+)?)\s*x\s*(\d+(?:[.,]\d+)?)\s*x\s*(\d+(?:[.,]\d+)?)\s*(mm|cm))");
  return p;
}
const Pattern& comma_list() {
  static const Pattern p(std::string(R"((?i)\b()") + std::string(kLevel) + R"((?:\s*,\s*)" + std::string(kLevel) +
                         R"()+)\b)");
  return p;
}
const Pattern& y_list() {
  static const Pattern p(std::string(R"((?i)\b()") + std::string(kLevel) + R"((?:\s+y\s+)" + std::string(kLevel) +
                         R"(){2,})\b)");
  return p;
}
const Pattern& y_separator() {
  static const Pattern p(R"((?i)\s+y\s+)");
  return p;
}

constexpr std::array<std::string_view, 3> kSeverities = {"leve", "moderada", "severa"};
constexpr std::array<std::string_view, 3> kSides = {"derecha", "izquierda", "bilateral"};

std::string upper_ascii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

std::string level_list(std::vector<std::string> levels) {
  std::sort(levels.begin(), levels.end());
  levels.erase(std::unique(levels.begin(), levels.end()), levels.end());
  std::stable_sort(levels.begin(), levels.end(), [](const std::string& a, const std::string& b) {
    return report_level_order(a) < report_level_order(b);
  });
  return spanish_list(levels);
}

// Shared by both grouping parsers: lines that match are collected under a
// key and rebuilt after the other lines, one line per key in key order.
template <typename Key, typename Collect, typename Build>
ParserOutput group_lines(std::string_view text, const Pattern& pattern, Collect collect, Build build) {
  std::map<Key, std::vector<std::string>> levels;
  std::vector<std::string> kept;
  bool any = false;
  for (std::string_view line : split_lines(text)) {
    std::string_view t = trim(line);
    auto m = pattern.find(t);
    if (!m) {
      kept.emplace_back(line);
      continue;
    }
    any = true;
    levels[collect(t, *m)].push_back(upper_ascii(m->group(t, 2)));
  }
  if (!any) return {std::string(text), false};
  for (auto& [key, list] : levels) kept.push_back(build(key, level_list(list)));
  return {join_lines(kept), true};
}

size_t severity_index(std::string_view s) {
  std::string l = lower(s);
  for (size_t i = 0; i < kSeverities.size(); ++i)
    if (l == kSeverities[i]) return i;
  return kSeverities.size();
}
size_t side_index(std::string_view s) {
  std::string l = lower(s);
  for (size_t i = 0; i < kSides.size(); ++i)
    if (l == kSides[i]) return i;
  return kSides.size();
}

bool is_whole(double v) { return v - std::trunc(v) == 0; }

}  // namespace

const char* diff_kind_name(DiffKind kind) {
  switch (kind) {
    case DiffKind::Unchanged: return "unchanged";
    case DiffKind::Modified: return "modified";
    case DiffKind::Removed: return "removed";
    case DiffKind::Added: return "added";
  }
  return "unchanged";
}

nlohmann::ordered_json to_json(const DiffLine& line) {
  nlohmann::ordered_json j;
  auto opt = [](const auto& v) { return v ? nlohmann::ordered_json(*v) : nlohmann::ordered_json(nullptr); };
  j["left_line_num"] = opt(line.left_line_num);
  j["left_content"] = opt(line.left_content);
  j["left_type"] = diff_kind_name(line.left_type);
  j["right_line_num"] = opt(line.right_line_num);
  j["right_content"] = opt(line.right_content);
  j["right_type"] = diff_kind_name(line.right_type);
  return j;
}

nlohmann::ordered_json to_json(const DiffStats& stats) {
  nlohmann::ordered_json j;
  j["unchanged"] = stats.unchanged;
  j["modified"] = stats.modified;
  j["removed"] = stats.removed;
  j["added"] = stats.added;
  return j;
}

nlohmann::ordered_json to_json(const ParseResult& result) {
  nlohmann::ordered_json j;
  j["input"] = result.input;
  j["output"] = result.output;
  j["changes_made"] = result.changes_made;
  auto rows = nlohmann::ordered_json::array();
  for (const auto& row : result.diff) rows.push_back(to_json(row));
  j["diff"] = std::move(rows);
  j["stats"] = to_json(result.stats);
  return j;
}

namespace {

// One pairing step of a diff (1-based line numbers; 0 for the missing side).
struct DiffStep {
  size_t i, j;
};

// The longest-common-subsequence alignment of left[i0, i1) and right[j0, j1),
// appended to `steps` in order. Its table has one cell per pair of lines.
template <class Similar>
void exact_alignment(size_t i0, size_t i1, size_t j0, size_t j1, const Similar& similar,
                     std::vector<DiffStep>& steps) {
  const size_t n = i1 - i0, m = j1 - j0;
  std::vector<uint32_t> table((n + 1) * (m + 1), 0);
  auto at = [&](size_t i, size_t j) -> uint32_t& { return table[i * (m + 1) + j]; };
  for (size_t i = 1; i <= n; ++i)
    for (size_t j = 1; j <= m; ++j)
      at(i, j) = similar(i0 + i - 1, j0 + j - 1) ? at(i - 1, j - 1) + 1 : std::max(at(i - 1, j), at(i, j - 1));
  std::vector<DiffStep> back;
  size_t i = n, j = m;
  while (i > 0 || j > 0) {
    if (i > 0 && j > 0 && similar(i0 + i - 1, j0 + j - 1)) {
      back.push_back({i0 + i, j0 + j});
      --i, --j;
    } else if (j == 0) {
      back.push_back({i0 + i, 0});
      --i;
    } else if (i == 0) {
      back.push_back({0, j0 + j});
      --j;
    } else if (at(i - 1, j) <= at(i, j - 1)) {
      back.push_back({0, j0 + j});
      --j;
    } else {
      back.push_back({i0 + i, 0});
      --i;
    }
  }
  steps.insert(steps.end(), back.rbegin(), back.rend());
}

// A linear alignment for texts too long for the table: pairs similar lines
// in order; where they differ, looks a bounded distance ahead on either side
// for the next pair and reports the lines skipped as removed or added.
template <class Similar>
void windowed_alignment(size_t i0, size_t i1, size_t j0, size_t j1, const Similar& similar,
                        std::vector<DiffStep>& steps) {
  constexpr size_t kLookahead = 32;
  size_t i = i0, j = j0;
  while (i < i1 && j < j1) {
    if (similar(i, j)) {
      steps.push_back({i + 1, j + 1});
      ++i, ++j;
      continue;
    }
    size_t skip_left = 0, skip_right = 0;
    for (size_t d = 1; d <= kLookahead; ++d) {
      if (i + d < i1 && similar(i + d, j)) {
        skip_left = d;
        break;
      }
      if (j + d < j1 && similar(i, j + d)) {
        skip_right = d;
        break;
      }
    }
    if (skip_left == 0 && skip_right == 0) skip_left = skip_right = 1;
    for (size_t k = 0; k < skip_left; ++k) steps.push_back({++i, 0});
    for (size_t k = 0; k < skip_right; ++k) steps.push_back({0, ++j});
  }
  while (i < i1) steps.push_back({++i, 0});
  while (j < j1) steps.push_back({0, ++j});
}

}  // namespace

LineDiff report_line_diff(std::string_view input, std::string_view output) {
  const auto left = split_lines(input);
  const auto right = split_lines(output);
  const size_t n = left.size(), m = right.size();
  std::vector<std::string_view> lt(n), rt(m);
  for (size_t i = 0; i < n; ++i) lt[i] = trim(left[i]);
  for (size_t j = 0; j < m; ++j) rt[j] = trim(right[j]);
  auto similar = [&](size_t i, size_t j) {  // 0-based
    std::string_view a = lt[i], b = rt[j];
    if (a == b) return true;
    if (a.empty() || b.empty()) return false;
    return a.starts_with(b) || b.starts_with(a);
  };

  // The table costs one cell per pair of lines: it is used whole for a text
  // of ordinary length; a long one first sets its similar head and tail
  // apart, and a middle still too long for it is aligned in linear time.
  std::vector<DiffStep> steps;
  steps.reserve(n + m);
  if (uint64_t(n + 1) * (m + 1) <= kExactDiffCells) {
    exact_alignment(0, n, 0, m, similar, steps);
  } else {
    size_t head = 0;
    while (head < n && head < m && similar(head, head)) ++head;
    size_t tail = 0;
    while (tail < n - head && tail < m - head && similar(n - 1 - tail, m - 1 - tail)) ++tail;
    for (size_t k = 0; k < head; ++k) steps.push_back({k + 1, k + 1});
    const size_t mid_n = n - head - tail, mid_m = m - head - tail;
    if (uint64_t(mid_n + 1) * (mid_m + 1) <= kExactDiffCells)
      exact_alignment(head, n - tail, head, m - tail, similar, steps);
    else
      windowed_alignment(head, n - tail, head, m - tail, similar, steps);
    for (size_t k = tail; k > 0; --k) steps.push_back({n - k + 1, m - k + 1});
  }

  LineDiff diff;
  diff.rows.reserve(steps.size());
  for (const DiffStep& step : steps) {
    DiffLine row;
    if (step.i && step.j) {
      std::string_view a = left[step.i - 1], b = right[step.j - 1];
      DiffKind kind = a == b ? DiffKind::Unchanged : DiffKind::Modified;
      (kind == DiffKind::Unchanged ? diff.stats.unchanged : diff.stats.modified)++;
      row.left_line_num = static_cast<uint32_t>(step.i);
      row.left_content = std::string(a);
      row.left_type = kind;
      row.right_line_num = static_cast<uint32_t>(step.j);
      row.right_content = std::string(b);
      row.right_type = kind;
    } else if (step.i) {
      diff.stats.removed++;
      row.left_line_num = static_cast<uint32_t>(step.i);
      row.left_content = std::string(left[step.i - 1]);
      row.left_type = DiffKind::Removed;
    } else {
      diff.stats.added++;
      row.right_line_num = static_cast<uint32_t>(step.j);
      row.right_content = std::string(right[step.j - 1]);
      row.right_type = DiffKind::Added;
    }
    diff.rows.push_back(std::move(row));
  }
  return diff;
}

std::pair<int, int> report_level_order(std::string_view level) {
  std::string_view head = level.substr(0, level.find('-'));
  int region = 9;
  if (!head.empty()) {
    switch (head[0]) {
      case 'C': case 'c': region = 0; break;
      case 'T': case 't': region = 1; break;
      case 'L': case 'l': region = 2; break;
      case 'S': case 's': region = 3; break;
      default: region = 9;
    }
  }
  int number = 99;
  if (!head.empty()) {
    std::string_view rest = head.substr(core::utf8_decode(head, 0).len);
    if (!rest.empty() && rest[0] == '+') rest.remove_prefix(1);
    int v = 0;
    auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), v);
    if (ec == std::errc() && end == rest.data() + rest.size() && !rest.empty()) number = v;
  }
  return {region, number};
}

ParserOutput report_group_foraminal(std::string_view text) {
  using Key = std::pair<size_t, size_t>;
  return group_lines<Key>(
      text, foraminal_line(),
      [](std::string_view t, const Pattern::Match& m) {
        return Key{severity_index(m.group(t, 1)), side_index(m.group(t, 3))};
      },
      [](const Key& key, const std::string& list) {
        return upper_first(kSeverities[key.first]) + " estenosis foraminal " + list + " " +
               std::string(kSides[key.second]);
      });
}

ParserOutput report_group_raquiestenosis(std::string_view text) {
  return group_lines<size_t>(
      text, raquiestenosis_line(),
      [](std::string_view t, const Pattern::Match& m) { return severity_index(m.group(t, 1)); },
      [](size_t key, const std::string& list) {
        return upper_first(kSeverities[key]) + " raquiestenosis focal degenerativa " + list;
      });
}

double report_decimal_parse(std::string_view text) {
  std::string s(text);
  std::replace(s.begin(), s.end(), ',', '.');
  double v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size()) return 0;
  return v;
}

std::string report_volume_text(double cc) {
  if (is_whole(cc)) return fmt::format("{:.0f}", cc);
  return fmt::format("{:.1f}", cc);
}

std::optional<std::string> report_volume_line(std::string_view line) {
  auto m = measurement().find(line);
  if (!m) return std::nullopt;
  double a = report_decimal_parse(m->group(line, 1));
  double b = report_decimal_parse(m->group(line, 2));
  double c = report_decimal_parse(m->group(line, 3));
  double v = lower(m->group(line, 4)) == "mm" ? a * b * c / 2000 : a * b * c * 0.5;
  if (line.find("volumen aproximado") != std::string_view::npos) return std::nullopt;
  return std::string(line) + " (volumen aproximado de " + report_volume_text(v) + " cc)";
}

ParserOutput report_volume_annotate(std::string_view text) {
  std::vector<std::string> lines;
  bool changed = false;
  for (std::string_view line : split_lines(text)) {
    if (auto annotated = report_volume_line(line)) {
      lines.push_back(std::move(*annotated));
      changed = true;
    } else {
      lines.emplace_back(line);
    }
  }
  return {join_lines(lines), changed};
}

namespace {

std::string replace_every(std::string s, std::string_view from, std::string_view to) {
  size_t pos = 0;
  while ((pos = s.find(from, pos)) != std::string::npos) {
    s.replace(pos, from.size(), to);
    pos += to.size();
  }
  return s;
}

std::string prettify_line(std::string_view raw) {
  std::string_view t = trim(raw);
  std::string line;
  line.reserve(t.size());
  for (char c : t)
    if (!(c == ' ' && !line.empty() && line.back() == ' ')) line.push_back(c);
  for (auto [from, to] : std::array<std::pair<std::string_view, std::string_view>, 6>{
           {{" .", "."}, {" ,", ","}, {" :", ":"}, {" ;", ";"}, {" !", "!"}, {" ?", "?"}}})
    line = replace_every(std::move(line), from, to);
  line = comma_list().replace_all(line, [&](const Pattern::Match& m) {
    std::vector<std::string> items;
    std::string_view whole = m.group(line, 0);
    size_t start = 0;
    while (true) {
      size_t comma = whole.find(',', start);
      items.emplace_back(trim(whole.substr(start, comma == std::string_view::npos ? whole.npos : comma - start)));
      if (comma == std::string_view::npos) break;
      start = comma + 1;
    }
    return spanish_list(items);
  });
  line = y_list().replace_all(line, [&](const Pattern::Match& m) {
    std::string_view whole = m.group(line, 0);
    std::vector<std::string> items;
    size_t start = 0;
    for (const auto& sep : y_separator().find_all(whole)) {
      std::string_view item = trim(whole.substr(start, sep.start() - start));
      if (!item.empty()) items.emplace_back(item);
      start = sep.end();
    }
    std::string_view last = trim(whole.substr(start));
    if (!last.empty()) items.emplace_back(last);
    return spanish_list(items);
  });
  line = upper_first_letter(line);
  std::string_view end = trim_end(line);
  if (!end.empty()) {
    char last = end.back();
    if (last != '.' && last != '!' && last != '?' && last != ':' && last != ';') line += ".";
  }
  return line;
}

}  // namespace

ParserOutput report_prettify(std::string_view text) {
  std::vector<std::string> folded;
  bool last_blank = false;
  for (std::string_view raw : split_lines(text)) {
    std::string_view line = trim_end(raw);
    bool blank = trim(line).empty();
    if (blank) {
      if (!last_blank) folded.emplace_back();
    } else {
      folded.emplace_back(line);
    }
    last_blank = blank;
  }
  size_t first = 0, last = folded.size();
  while (first < last && folded[first].empty()) ++first;
  while (last > first && folded[last - 1].empty()) --last;
  std::vector<std::string> out;
  out.reserve(last - first);
  for (size_t i = first; i < last; ++i) out.push_back(folded[i].empty() ? std::string() : prettify_line(folded[i]));
  std::string result = join_lines(out);
  bool changed = result != text;
  return {std::move(result), changed};
}

ParseResult report_parsers_run(std::string_view text, const std::vector<std::string>& parsers) {
  auto wants = [&](std::string_view name) { return std::find(parsers.begin(), parsers.end(), name) != parsers.end(); };
  using Parser = ParserOutput (*)(std::string_view);
  const std::array<std::pair<std::string_view, Parser>, 4> order = {{
      {kGroupEstenosisForaminal, report_group_foraminal},
      {kGroupRaquiestenosis, report_group_raquiestenosis},
      {kCalculateVolume, report_volume_annotate},
      {kPrettifier, report_prettify},
  }};
  ParseResult result;
  result.input = std::string(text);
  std::string current(text);
  for (const auto& [name, run] : order) {
    if (!wants(name)) continue;
    ParserOutput step = run(current);
    current = std::move(step.text);
    result.changes_made |= step.changed;
  }
  result.output = std::move(current);
  LineDiff diff = report_line_diff(result.input, result.output);
  result.diff = std::move(diff.rows);
  result.stats = diff.stats;
  return result;
}

}  // namespace quillon::parser
