#include "core/pattern.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <memory>

#include "core/panic.h"
#include "core/utf8.h"

namespace quillon::core {

namespace {

pcre2_code* code_of(void* p) { return static_cast<pcre2_code*>(p); }

struct MatchDataFree {
  void operator()(pcre2_match_data* d) const { pcre2_match_data_free(d); }
};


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
      next = m->end() + core::utf8_decode(subject, m->end()).len;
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

}  // namespace quillon::core
