// The records of templates.json: `TemplateData` {"templates": [...],
// "ownerId"?} and `Template` (id, name, abbreviation, content?,
// clipboardData, tags, createdAt, updatedAt, useCount, disabled, written in
// that order), with the payload `ClipboardData` written as {"plainText"?,
// "html"?, "rtf"?, "image"?} (only the flavours present; an empty payload as
// {}). Reading: unknown keys skipped; a repeated key, a wrong type or a
// missing required key (templates; id, name, abbreviation, tags, createdAt,
// updatedAt) makes the whole file unreadable; null reads as absent; records
// may be positional arrays. Pretty JSON, two-space indent, no final line
// break. The argument records TemplateCreate and TemplateUpdate given as
// arrays need every value. Pure; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "clipboard/clipboard_data.h"
#include "core/json_read.h"
#include "core/json_sink.h"
#include "core/result.h"

namespace quillon::templates {

using clipboard::ClipboardData;

struct Template {
  std::string id;
  std::string name;
  std::string abbreviation;
  std::optional<std::string> content;  // the older single-text payload
  ClipboardData clipboardData;
  std::vector<std::string> tags;
  std::string createdAt;
  std::string updatedAt;
  uint32_t useCount = 0;
  bool disabled = false;
};

struct TemplateData {
  std::vector<Template> templates;
  std::optional<std::string> ownerId;
};

struct TemplateCreate {
  std::string name;
  std::string abbreviation;
  ClipboardData clipboardData;
  std::vector<std::string> tags;
};

struct TemplateUpdate {
  std::optional<std::string> name;
  std::optional<std::string> abbreviation;
  std::optional<ClipboardData> clipboardData;
  std::optional<std::vector<std::string>> tags;
  std::optional<bool> disabled;
};

bool clipboard_data_is_empty(const ClipboardData& d);

core::JsonResult<ClipboardData> template_clipboard_from_json(const core::JsonValue& v, core::JsonForm form);
core::JsonResult<Template> template_from_json(const core::JsonValue& v, core::JsonForm form);
core::Result<TemplateData> template_data_from_text(std::string_view text);
core::JsonResult<TemplateCreate> template_create_from_json(const core::JsonValue& v);
core::JsonResult<TemplateUpdate> template_update_from_json(const core::JsonValue& v);
core::JsonResult<ClipboardData> clipboard_payload_from_json(const core::JsonValue& v);

void write_clipboard_data(core::JsonSink& out, const ClipboardData& d);
void write_template(core::JsonSink& out, const Template& t);
std::string template_data_serialize(const TemplateData& d);
nlohmann::ordered_json template_to_value(const Template& t);
nlohmann::ordered_json clipboard_data_to_value(const ClipboardData& d);

}  // namespace quillon::templates
