// TextCommand: a typed trigger that runs text parsers or a report template on
// the text of the active field; the settings key `textCommands` holds the
// list. This file reads and writes its JSON form. The reader checks shape and
// kinds only (the runner gives the texts their meaning).
//
// Reading: object or array form (core/json_record.h rules); `id`, `name`, `trigger`
// and `action` are required; null is accepted only for `templateName`.
// Writing: members in declaration order; `parsers` only when not empty,
// `templateName` only when set.
// Plain values; any thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/json_read.h"
#include "core/json_sink.h"

namespace quillon::settings {

struct TextCommand {
  std::string id;
  std::string name;
  std::string trigger;
  std::string action;  // "parsers" or "template" as the editor writes them
  std::vector<std::string> parsers;
  std::optional<std::string> templateName;
  bool disabled = false;
  bool operator==(const TextCommand&) const = default;
};

core::JsonResult<TextCommand> text_command_from_json(const core::JsonValue& v, core::JsonForm form);
core::JsonResult<std::vector<TextCommand>> text_commands_from_json(const core::JsonValue& v,
                                                                   core::JsonForm form);
void write_text_commands(core::JsonSink& out, const std::vector<TextCommand>& list);

}  // namespace quillon::settings
