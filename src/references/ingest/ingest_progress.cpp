#include "references/ingest/ingest_progress.h"

#include "core/json_record.h"
#include "core/json_value_builder.h"
#include "shell/hooks.h"

namespace quillon::references {

namespace {

using core::json_field;
using enum core::JsonPresence;
using enum core::JsonWhenEmpty;

constexpr core::JsonField<IngestProgress> kIngestProgressFields[] = {
    json_field<&IngestProgress::fileId>("fileId", Required),
    json_field<&IngestProgress::fileName>("fileName", Required),
    json_field<&IngestProgress::stage>("stage", Required),
    json_field<&IngestProgress::message>("message", Optional, Omitted),
    json_field<&IngestProgress::paperId>("paperId", Optional, Omitted),
    json_field<&IngestProgress::errorCode>("errorCode", Optional, Omitted),
    json_field<&IngestProgress::sourcePath>("sourcePath", Optional, Omitted),
};
constexpr core::JsonRecordShape<IngestProgress> kIngestProgress{"struct IngestProgress", kIngestProgressFields};

}  // namespace

nlohmann::json ingest_progress_value(const IngestProgress& progress) {
  core::JsonValueBuilder b;
  core::json_write_record(b, kIngestProgress, progress);
  return b.take();
}

void ingest_progress_emit(const IngestProgress& progress) {
  shell::page_emit(kIngestProgressEvent, ingest_progress_value(progress));
}

}  // namespace quillon::references
