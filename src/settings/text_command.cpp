#include "settings/text_command.h"

#include "settings/record_io.h"

namespace quillon::settings {

using core::JsonForm;
using core::JsonResult;
using core::JsonStatus;
using core::JsonValue;
using detail::store;

JsonResult<TextCommand> text_command_from_json(const JsonValue& v, JsonForm form) {
  static constexpr std::string_view kFields[] = {"id",      "name",         "trigger", "action",
                                                 "parsers", "templateName", "disabled"};
  static const core::JsonRecordShape kShape{"struct TextCommand", kFields, 0b0001111};
  TextCommand out;
  auto s = core::json_read_record(v, form, kShape, [&](size_t i, const JsonValue& f) -> JsonStatus {
    switch (i) {
      case 0: return store(out.id, core::json_string(f));
      case 1: return store(out.name, core::json_string(f));
      case 2: return store(out.trigger, core::json_string(f));
      case 3: return store(out.action, core::json_string(f));
      case 4: return store(out.parsers, core::json_string_list(f, form));
      case 5: return store(out.templateName, core::json_opt_string(f));
      default: return store(out.disabled, core::json_bool(f));
    }
  });
  if (!s) return std::move(s).take_error();
  return out;
}

JsonResult<std::vector<TextCommand>> text_commands_from_json(const JsonValue& v, JsonForm form) {
  return detail::read_list<TextCommand>(v, form, text_command_from_json);
}

void write_text_commands(core::JsonSink& out, const std::vector<TextCommand>& list) {
  out.begin_array();
  for (const auto& c : list) {
    out.begin_object();
    out.member("id", c.id);
    out.member("name", c.name);
    out.member("trigger", c.trigger);
    out.member("action", c.action);
    if (!c.parsers.empty()) {
      out.key("parsers");
      detail::write_string_list(out, c.parsers);
    }
    if (c.templateName) out.member("templateName", *c.templateName);
    out.member("disabled", c.disabled);
    out.end_object();
  }
  out.end_array();
}

}  // namespace quillon::settings
