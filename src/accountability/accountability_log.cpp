#include "accountability/accountability_log.h"

#include "app/json_file_store.h"
#include "core/env.h"
#include "core/json_record.h"
#include "core/json_writer.h"
#include "core/strict_json.h"
#include "crypto/uuid.h"
#include "sync/utc_stamp.h"

namespace quillon::accountability {

namespace {

using core::JsonForm;
using core::json_field;
using enum core::JsonPresence;
namespace jk = core::json_kinds;
namespace detail = app::json_store_detail;

constexpr core::JsonField<AccountabilityLogEntry> kEntryFields[] = {
    json_field<&AccountabilityLogEntry::id>("id", Required),
    json_field<&AccountabilityLogEntry::timestamp>("timestamp", Required),
    json_field<&AccountabilityLogEntry::interval_mins>("interval_mins", Required),
    json_field<&AccountabilityLogEntry::response>("response", Required),
};
constexpr core::JsonRecordShape<AccountabilityLogEntry> kEntry{"struct AccountabilityLogEntry", kEntryFields};

constexpr core::JsonField<AccountabilityLogData> kDataFields[] = {
    json_field<&AccountabilityLogData::entries, jk::List<jk::Record<kEntry>>>("entries", Required),
};
constexpr core::JsonRecordShape<AccountabilityLogData> kData{"struct AccountabilityLogData", kDataFields};

std::filesystem::path log_path() { return detail::path_of(kLogFile); }

core::Result<AccountabilityLogData> parse(std::string_view text) {
  return core::json_read_text(text, kData);
}

}  // namespace

core::Result<AccountabilityLogData> accountability_log_read() {
  auto text = detail::read_text(log_path());
  if (!text) return core::err(text.error());
  if (!*text) return AccountabilityLogData{};
  auto data = parse(**text);
  if (data) return data;
  if (!detail::set_aside(log_path(), "accountability", data.error())) return core::err(data.error());
  return AccountabilityLogData{};
}

core::Status accountability_log_append(uint32_t interval_mins, const std::string& response) {
  auto data = accountability_log_read();
  if (!data) return core::err(data.error());
  data->entries.push_back({crypto::new_uuid_v4(), sync::utc_stamp_now(), interval_mins, response});
  std::string text;
  core::JsonWriter out(text, true);
  core::json_write_record(out, kData, *data);
  return detail::write_text(log_path(), text);
}

core::Result<nlohmann::ordered_json> accountability_get_log() {
  auto data = accountability_log_read();
  if (!data) return core::err(data.error());
  auto out = nlohmann::ordered_json::array();
  for (const auto& e : data->entries) out.push_back(core::json_record_ordered_value(kEntry, e));
  return out;
}

core::Status accountability_clear_log() { return core::env().remove_file(log_path()); }

}  // namespace quillon::accountability
