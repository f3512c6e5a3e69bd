#include "references/storage/search_snippet.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace quillon::references {

namespace {

// Appends text as FTS5 does (through "%.*s"): up to `n` bytes, ending at a
// NUL byte.
void append(std::string& out, std::string_view text, int64_t from, int64_t to) {
  if (to <= from) return;
  const char* p = text.data() + from;
  const size_t n = static_cast<size_t>(to - from);
  const void* nul = std::memchr(p, 0, n);
  out.append(p, nul ? static_cast<size_t>(static_cast<const char*>(nul) - p) : n);
}

// The token offsets that start a sentence: the first token, and each one
// preceded by white space that follows a "." or ":".
std::vector<int> sentence_starts(std::string_view text, std::span<const TokenSpan> tokens) {
  std::vector<int> firsts;
  for (size_t pos = 0; pos < tokens.size(); ++pos) {
    if (pos == 0) {
      firsts.push_back(0);
      continue;
    }
    const int start = tokens[pos].start;
    int i = start - 1;
    char c = 0;
    for (; i >= 0; --i) {
      c = text[static_cast<size_t>(i)];
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r') break;
    }
    if (i != start - 1 && (c == '.' || c == ':')) firsts.push_back(static_cast<int>(pos));
  }
  return firsts;
}

// The instances in the window of `marks.tokens` tokens from `pos`: 1000
// for each phrase seen first, 1 for each one seen again. With `adjusted`,
// also where a window that centres those instances starts.
int window_score(std::span<const PhraseInstance> instances, std::span<const int> phrase_sizes, int64_t doc_size,
                 int64_t pos, int window, int64_t* adjusted) {
  std::vector<uint8_t> seen(phrase_sizes.size(), 0);
  int score = 0;
  int64_t first = -1, last = 0;
  const int64_t end = pos + window;
  for (const auto& in : instances) {
    if (in.offset < pos || in.offset >= end) continue;
    auto& s = seen[static_cast<size_t>(in.phrase)];
    score += s ? 1 : 1000;
    s = 1;
    if (first < 0) first = in.offset;
    last = in.offset + phrase_sizes[static_cast<size_t>(in.phrase)];
  }
  if (adjusted) {
    int64_t adj = first - (window - (last - first)) / 2;
    if (adj + window > doc_size) adj = doc_size - window;
    if (adj < 0) adj = 0;
    *adjusted = adj;
  }
  return score;
}

// The instances merged into runs of tokens, overlapping ones together.
class Runs {
 public:
  Runs(std::span<const PhraseInstance> instances, std::span<const int> phrase_sizes)
      : instances_(instances), sizes_(phrase_sizes) {
    next();
  }
  int64_t start = -1, end = -1;
  void next() {
    start = end = -1;
    for (; i_ < instances_.size(); ++i_) {
      const auto& in = instances_[i_];
      const int64_t e = in.offset - 1 + sizes_[static_cast<size_t>(in.phrase)];
      if (start < 0) {
        start = in.offset;
        end = e;
      } else if (in.offset <= end) {
        if (e > end) end = e;
      } else {
        break;
      }
    }
  }

 private:
  std::span<const PhraseInstance> instances_;
  std::span<const int> sizes_;
  size_t i_ = 0;
};

}  // namespace

std::vector<PhraseInstance> search_phrase_instances(const Tokens& tokens, std::span<const QueryPhrase> phrases) {
  std::vector<PhraseInstance> found;
  for (size_t p = 0; p < phrases.size(); ++p) {
    const auto& terms = phrases[p].terms;
    if (terms.empty() || terms.size() > tokens.size()) continue;
    for (size_t at = 0; at + terms.size() <= tokens.size(); ++at) {
      bool match = true;
      for (size_t k = 0; match && k < terms.size(); ++k) {
        const std::string_view have = tokens.term(at + k);
        match = phrases[p].prefix && k + 1 == terms.size() ? have.starts_with(terms[k]) : have == terms[k];
      }
      if (match) found.push_back(PhraseInstance{static_cast<int32_t>(p), static_cast<int32_t>(at)});
    }
  }
  std::sort(found.begin(), found.end(), [](const PhraseInstance& a, const PhraseInstance& b) {
    return a.offset < b.offset || (a.offset == b.offset && a.phrase < b.phrase);
  });
  return found;
}

std::string search_snippet(std::string_view text, std::span<const TokenSpan> tokens,
                           std::span<const PhraseInstance> instances, std::span<const int> phrase_sizes,
                           const SnippetMarks& marks) {
  const int window = marks.tokens;
  const auto doc_size = static_cast<int64_t>(tokens.size());
  const std::vector<int> firsts = sentence_starts(text, tokens);

  // The best window: around an instance, or from the start of the
  // sentence holding it.
  int best = 0;
  int64_t best_start = 0;
  for (const auto& in : instances) {
    int64_t adjusted = 0;
    int score = window_score(instances, phrase_sizes, doc_size, in.offset, window, &adjusted);
    if (score > best) {
      best = score;
      best_start = adjusted;
    }
    if (!firsts.empty() && doc_size > window) {
      size_t j = 0;
      for (; j + 1 < firsts.size(); ++j)
        if (firsts[j + 1] > in.offset) break;
      if (firsts[j] < in.offset) {
        score = window_score(instances, phrase_sizes, doc_size, firsts[j], window, nullptr);
        score += firsts[j] == 0 ? 120 : 100;
        if (score > best) {
          best = score;
          best_start = firsts[j];
        }
      }
    }
  }

  std::string out;
  const int64_t range_start = best_start, range_end = best_start + window - 1;
  if (best_start > 0) out.append(marks.ellipsis);
  // A run that begins before the window is left unmarked.
  Runs runs(instances, phrase_sizes);
  while (runs.start >= 0 && runs.start < best_start) runs.next();
  int64_t off = 0;
  for (size_t i = 0; i < tokens.size(); ++i) {
    const auto pos = static_cast<int64_t>(i);
    const TokenSpan& t = tokens[i];
    if (pos < range_start || pos > range_end) continue;
    if (range_start && pos == range_start) off = t.start;
    if (pos == runs.start) {
      append(out, text, off, t.start);
      out.append(marks.open);
      off = t.start;
    }
    if (pos == runs.end) {
      append(out, text, off, t.end);
      out.append(marks.close);
      off = t.end;
      runs.next();
    }
    if (pos == range_end) {
      append(out, text, off, t.end);
      off = t.end;
      if (pos >= runs.start && pos < runs.end) out.append(marks.close);
    }
  }
  if (range_end >= doc_size - 1) append(out, text, off, static_cast<int64_t>(text.size()));
  else out.append(marks.ellipsis);
  return out;
}

}  // namespace quillon::references
