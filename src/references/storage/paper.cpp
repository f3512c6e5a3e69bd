#include "references/storage/paper.h"

namespace quillon::references {

namespace {

template <class E, size_t N>
std::optional<E> from_text(const std::array<std::string_view, N>& texts, std::string_view text) {
  for (size_t i = 0; i < N; ++i)
    if (texts[i] == text) return static_cast<E>(i);
  return std::nullopt;
}

}  // namespace

std::optional<OcrStatus> ocr_status_from_text(std::string_view text) {
  return from_text<OcrStatus>(kOcrStatusTexts, text);
}
std::optional<CrossrefStatus> crossref_status_from_text(std::string_view text) {
  return from_text<CrossrefStatus>(kCrossrefStatusTexts, text);
}
std::optional<PaperKind> paper_kind_from_text(std::string_view text) {
  return from_text<PaperKind>(kPaperKindTexts, text);
}

}  // namespace quillon::references
