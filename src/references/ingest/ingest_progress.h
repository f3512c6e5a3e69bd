// "references-ingest-progress", the event that reports each stage of a PDF
// file's way into the library to every window. Its payload:
//
//   fileId      a random UUID naming one run of a file's pipeline
//   fileName    the last component of the source path
//   stage       "hashing", "copying", "extracting", "crossref", "done",
//               "duplicate" or "error"
//   message     optional: the stage's detail or the error text
//   paperId     optional: the paper the file became or already is
//   errorCode   optional, with "error" only: "missing_source",
//               "hash_failed", "copy_failed", "extract_failed",
//               "ingest_failed" or "panic"
//   sourcePath  optional, with "error" only: the path as queued
//
// Members in this order; an absent optional member is left out, never
// null. Any thread.
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace quillon::references {

inline constexpr const char* kIngestProgressEvent = "references-ingest-progress";

struct IngestProgress {
  std::string fileId;
  std::string fileName;
  std::string stage;
  std::optional<std::string> message;
  std::optional<std::string> paperId;
  std::optional<std::string> errorCode;
  std::optional<std::string> sourcePath;
};

nlohmann::ordered_json ingest_progress_value(const IngestProgress& progress);

// Sends the event to every window (fire and forget).
void ingest_progress_emit(const IngestProgress& progress);

}  // namespace quillon::references
