// The records of the references library: a paper with its authors and cited
// works, a folder, and the three status enumerations with their texts (the
// same texts in references.db and in every JSON form). Plain values; any
// thread.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillon::references {

enum class OcrStatus : uint8_t { NotNeeded, Pending, InProgress, Done, Failed };
enum class CrossrefStatus : uint8_t { NotAttempted, Pending, Done, NotFound, Failed };
enum class PaperKind : uint8_t { Paper, Book, Thesis, Report, Slides };

// The texts of each enumeration, in the order of its values.
inline constexpr std::array<std::string_view, 5> kOcrStatusTexts = {"not_needed", "pending", "in_progress", "done",
                                                                    "failed"};
inline constexpr std::array<std::string_view, 5> kCrossrefStatusTexts = {"not_attempted", "pending", "done",
                                                                         "not_found", "failed"};
inline constexpr std::array<std::string_view, 5> kPaperKindTexts = {"paper", "book", "thesis", "report", "slides"};

inline std::string_view enum_text(OcrStatus v) { return kOcrStatusTexts[static_cast<size_t>(v)]; }
inline std::string_view enum_text(CrossrefStatus v) { return kCrossrefStatusTexts[static_cast<size_t>(v)]; }
inline std::string_view enum_text(PaperKind v) { return kPaperKindTexts[static_cast<size_t>(v)]; }

// Exact (case-sensitive) match of a text; none for any other text.
std::optional<OcrStatus> ocr_status_from_text(std::string_view text);
std::optional<CrossrefStatus> crossref_status_from_text(std::string_view text);
std::optional<PaperKind> paper_kind_from_text(std::string_view text);

struct Author {
  std::string given;
  std::string family;
  std::optional<std::string> orcid;
  bool operator==(const Author&) const = default;
};

// One entry of a paper's list of cited works.
struct CitationRef {
  std::optional<std::string> doi;
  std::optional<std::string> rawText;
  bool operator==(const CitationRef&) const = default;
};

// One row of `papers` with its tag names and cited works. Times are Unix
// milliseconds.
struct Paper {
  std::string id;
  std::optional<std::string> sha256;
  std::optional<std::string> filePath;
  std::string title;
  std::vector<Author> authors;
  std::optional<std::string> journal;
  std::optional<int32_t> year;
  std::optional<std::string> volume;
  std::optional<std::string> issue;
  std::optional<std::string> pages;
  std::optional<std::string> doi;
  std::optional<std::string> abstract;
  std::optional<std::string> bodyMarkdown;
  std::vector<std::string> tags;
  std::optional<std::string> folderId;
  std::vector<CitationRef> references;
  OcrStatus ocrStatus = OcrStatus::NotNeeded;
  CrossrefStatus crossrefStatus = CrossrefStatus::NotAttempted;
  PaperKind kind = PaperKind::Paper;
  int64_t addedAt = 0;
  int64_t updatedAt = 0;
  bool operator==(const Paper&) const = default;
};

// One row of `reference_folders`; a top-level folder has no parent.
struct ReferenceFolder {
  std::string id;
  std::string name;
  std::optional<std::string> parentId;
  std::optional<std::string> color;
  int32_t sortOrder = 0;
  int64_t createdAt = 0;
  int64_t updatedAt = 0;
  bool operator==(const ReferenceFolder&) const = default;
};

}  // namespace quillon::references
