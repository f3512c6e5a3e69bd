#include "references/ingest/ingest_progress.h"

#include "core/json_record.h"
#include "shell/ipc_events.h"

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

nlohmann::ordered_json ingest_progress_value(const IngestProgress& progress) {
  return core::json_record_ordered_value(kIngestProgress, progress);
}

void ingest_progress_emit(const IngestProgress& progress) {
  shell::emit_ordered(kIngestProgressEvent, ingest_progress_value(progress));
}

}  // namespace quillon::references
