// The writers of the Settings record. All write the same members with the
// same value forms; they differ in order and layout:
//   settings_serialize          pretty text, members in declaration order
//                               (the embedded `settings` of snippets.json)
//   settings_serialize_compact  the same without whitespace (the replies of
//                               get_settings and update_settings)
//   settings_to_json_value      an nlohmann object: members, and those of
//                               every nested object, in ascending byte order
//                               of their keys; `wordsAloudRate` carried as
//                               the 64-bit number of the same value
//   settings_to_file_text       the pretty text of that value: the content of
//                               settings.json
// Value forms: the 14 optional texts of the OptOmit kind are left out while
// unset, the other optional texts are null while unset; a float that is not
// finite is null (and null reads back as the key's default). Writing never
// fails. Pure functions; any thread.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "core/json_sink.h"
#include "settings/settings.h"

namespace quillon::settings {

// Emits the record as one object, members in declaration order.
void write_settings(core::JsonSink& out, const Settings& s);

void settings_serialize(const Settings& s, std::string& out);
void settings_serialize_compact(const Settings& s, std::string& out);
nlohmann::json settings_to_json_value(const Settings& s);
std::string settings_to_file_text(const Settings& s);

}  // namespace quillon::settings
