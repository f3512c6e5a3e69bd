// The readers of the Settings record, one set of rules for every form:
// members in any order, keys matched exactly and case-sensitively, unknown
// keys skipped with their value, every key optional (an absent key takes its
// default; `duroZivevoAutoparse` then reads true), a repeated key refused
// ("duplicate field `k`"), the record also accepted as an array of its 340
// values in declaration order (a short array defaults the rest). One bad
// value, nested records included, fails the whole read; no partial record is
// returned and nothing is repaired. A float key given as null reads as its
// default (the writers write a non-finite float as null).
//
// Forms:
//   file    settings_from_json_bytes: the whole text of settings.json (or of
//           the settings object of a legacy snippets.json); errors end with
//           " at line L column C". The reader never decides what happens to
//           the file; that is its caller's.
//   text    settings_from_json_node(v, JsonForm::Text): a settings value
//           inside a larger document parsed with parse_json (sync data).
//   payload settings_from_payload: the `settings` argument of
//           update_settings, a parsed value (JsonForm::Value): an object, or an
//           array whose elements beyond 340 fail with "invalid length N,
//           expected fewer elements in array"; any other value is
//           "invalid type: D, expected struct Settings". Errors carry no
//           position; the dispatcher wraps them as
//           "invalid args `settings` for command `update_settings`: ...".
//   value   settings_from_json_value: an nlohmann object (the OS overlay
//           works on the record's value form); object only.
// Pure functions; any thread.
#pragma once

#include <string_view>

#include <nlohmann/json.hpp>

#include "core/json_read.h"
#include "core/result.h"
#include "settings/settings.h"

namespace quillon::settings {

core::Result<Settings> settings_from_json_bytes(std::string_view text);
core::JsonResult<Settings> settings_from_json_node(const core::JsonValue& v, core::JsonForm form);
core::Result<Settings> settings_from_payload(const core::JsonValue& arg);
core::Result<Settings> settings_from_json_value(const nlohmann::json& object);

// The record with every key at the value a missing key takes: the default
// record with `duroZivevoAutoparse` true.
Settings settings_missing_key_defaults();

}  // namespace quillon::settings
