// A regular expression of the library's own, compiled once with PCRE2 in UTF
// mode with Unicode classes (\w, \d, \s and \b are Unicode-aware), the
// engine for the fixed patterns (PDF text, report text). Patterns are constants that
// always compile; a pattern that does not is a programming error and ends
// the process at first use.
//
// A compiled pattern is shared read-only by every thread. Subjects must be
// valid UTF-8 (core::utf8_lossy makes them so); an invalid subject matches
// nothing.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillon::core {

class Pattern {
 public:
  // Byte offsets of the whole match (group 0) and of each group; an unset
  // group has start == npos.
  struct Match {
    std::vector<std::pair<size_t, size_t>> spans;
    size_t start() const { return spans[0].first; }
    size_t end() const { return spans[0].second; }
    bool has(size_t group) const { return group < spans.size() && spans[group].first != std::string_view::npos; }
    std::string_view group(std::string_view subject, size_t i) const {
      return has(i) ? subject.substr(spans[i].first, spans[i].second - spans[i].first) : std::string_view();
    }
  };

  explicit Pattern(std::string_view source);
  ~Pattern();
  Pattern(const Pattern&) = delete;
  Pattern& operator=(const Pattern&) = delete;

  // The first match starting at or after byte `from`.
  std::optional<Match> find(std::string_view subject, size_t from = 0) const;
  bool matches(std::string_view subject) const { return find(subject).has_value(); }
  // Every non-overlapping match, left to right.
  std::vector<Match> find_all(std::string_view subject) const;
  // Each non-overlapping match replaced by what `with` makes of it.
  std::string replace_all(std::string_view subject, const std::function<std::string(const Match&)>& with) const;
  // Each match replaced by a fixed text.
  std::string replace_all(std::string_view subject, std::string_view with) const;

 private:
  void* code_ = nullptr;  // pcre2_code_8
};

}  // namespace quillon::core
