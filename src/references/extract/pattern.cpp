#include "references/extract/pattern.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>
#include <unicode/utf8.h>

#include <memory>

#include "core/panic.h"
#include "core/utf8.h"

namespace quillon::references {

namespace {

pcre2_code* code_of(void* p) { return static_cast<pcre2_code*>(p); }

struct MatchDataFree {
  void operator()(pcre2_match_data* d) const { pcre2_match_data_free(d); }
};

// Length of the UTF-8 character at s[i] (1 for a stray byte).
size_t char_len(std::string_view s, size_t i) {
  auto c = static_cast<unsigned char>(s[i]);
  size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
  return std::min(n, s.size() - i);
}

}  // namespace

Pattern::Pattern(std::string_view source) {
  int error = 0;
  PCRE2_SIZE offset = 0;
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(source.data()), source.size(),
                                   PCRE2_UTF | PCRE2_UCP, &error, &offset, nullptr);
  if (!code) {
    PCRE2_UCHAR message[256];
    pcre2_get_error_message(error, message, sizeof message);
    core::panic("pattern does not compile: " + std::string(source) + ": " + reinterpret_cast<char*>(message));
  }
  (void)pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);  // without JIT the interpreter serves
  code_ = code;
}

Pattern::~Pattern() { pcre2_code_free(code_of(code_)); }

std::optional<Pattern::Match> Pattern::find(std::string_view subject, size_t from) const {
  if (from > subject.size()) return std::nullopt;
  std::unique_ptr<pcre2_match_data, MatchDataFree> data(pcre2_match_data_create_from_pattern(code_of(code_), nullptr));
  if (!data) return std::nullopt;
  int rc = pcre2_match(code_of(code_), reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), from, 0,
                       data.get(), nullptr);
  if (rc < 0) return std::nullopt;  // no match, or an invalid subject
  uint32_t count = pcre2_get_ovector_count(data.get());
  PCRE2_SIZE* ov = pcre2_get_ovector_pointer(data.get());
  Match m;
  m.spans.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    if (ov[2 * i] == PCRE2_UNSET) m.spans.emplace_back(std::string_view::npos, std::string_view::npos);
    else m.spans.emplace_back(ov[2 * i], ov[2 * i + 1]);
  }
  return m;
}

std::vector<Pattern::Match> Pattern::find_all(std::string_view subject) const {
  std::vector<Match> out;
  size_t pos = 0;
  while (pos <= subject.size()) {
    auto m = find(subject, pos);
    if (!m) break;
    size_t next = m->end();
    if (m->end() == m->start()) {
      if (m->end() >= subject.size()) {
        out.push_back(std::move(*m));
        break;
      }
      next = m->end() + char_len(subject, m->end());
    }
    out.push_back(std::move(*m));
    pos = next;
  }
  return out;
}

std::string Pattern::replace_all(std::string_view subject, const std::function<std::string(const Match&)>& with) const {
  std::string out;
  out.reserve(subject.size());
  size_t copied = 0;
  for (const auto& m : find_all(subject)) {
    out.append(subject.substr(copied, m.start() - copied));
    out += with(m);
    copied = m.end();
  }
  out.append(subject.substr(copied));
  return out;
}

std::string Pattern::replace_all(std::string_view subject, std::string_view with) const {
  return replace_all(subject, [with](const Match&) { return std::string(with); });
}

std::string utf8_valid_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  int32_t i = 0;
  const auto* s = reinterpret_cast<const uint8_t*>(text.data());
  const auto n = static_cast<int32_t>(text.size());
  while (i < n) {
    int32_t start = i;
    UChar32 c;
    U8_NEXT(s, i, n, c);
    if (c < 0) core::append_utf8(out, 0xFFFD);
    else out.append(text.substr(start, i - start));
  }
  return out;
}

}  // namespace quillon::references
