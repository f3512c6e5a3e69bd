// Writing a parsed document (core::JsonValue) back as JSON text without going
// through a general JSON value type, for the hashes and merges of whole data
// files. Canonical form: object members in ascending byte order of their
// keys, a repeated key keeping its last value; otherwise members in document
// order. Pure; any thread.
#pragma once

#include <string>

#include "core/json_sink.h"
#include "core/json_value.h"

namespace quillon::sync {

struct JsonValueWriteOptions {
  bool canonical = false;
  bool strip_use_count = false;  // leave out every member named "useCount"
};

void write_json_value(core::JsonSink& out, const core::JsonValue& v, JsonValueWriteOptions options = {});
// Compact text.
std::string json_value_text(const core::JsonValue& v, JsonValueWriteOptions options = {});

}  // namespace quillon::sync
