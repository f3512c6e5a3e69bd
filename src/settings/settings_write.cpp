#include "settings/settings_write.h"

#include "core/json_value_builder.h"
#include "core/json_writer.h"
#include "settings/settings_record.h"

namespace quillon::settings {

void write_settings(core::JsonSink& out, const Settings& s) {
  settings_record_write(out, s);
}

void settings_serialize(const Settings& s, std::string& out) {
  core::JsonWriter w(out, /*pretty=*/true);
  write_settings(w, s);
}

void settings_serialize_compact(const Settings& s, std::string& out) {
  core::JsonWriter w(out, /*pretty=*/false);
  write_settings(w, s);
}

nlohmann::json settings_to_json_value(const Settings& s) {
  core::JsonValueBuilder b;
  write_settings(b, s);
  return b.take();
}

std::string settings_to_file_text(const Settings& s) {
  return core::json_write(settings_to_json_value(s), /*pretty=*/true);
}

}  // namespace quillon::settings
