#include "settings/text_command.h"

#include "core/json_record.h"

namespace quillon::settings {

using core::JsonForm;
using core::JsonResult;
using core::JsonValue;
using core::json_field;
using enum core::JsonPresence;
using enum core::JsonWhenEmpty;
namespace jk = core::json_kinds;

namespace {

constexpr core::JsonField<TextCommand> kFields[] = {
    json_field<&TextCommand::id>("id", Required),
    json_field<&TextCommand::name>("name", Required),
    json_field<&TextCommand::trigger>("trigger", Required),
    json_field<&TextCommand::action>("action", Required),
    json_field<&TextCommand::parsers>("parsers", Optional, Omitted),
    json_field<&TextCommand::templateName>("templateName", Optional, Omitted),
    json_field<&TextCommand::disabled>("disabled"),
};
constexpr core::JsonRecordShape<TextCommand> kTextCommand{"struct TextCommand", kFields};

using TextCommandList = jk::List<jk::Record<kTextCommand>>;

}  // namespace

JsonResult<TextCommand> text_command_from_json(const JsonValue& v, JsonForm form) {
  return core::json_read_new(v, form, kTextCommand);
}

JsonResult<std::vector<TextCommand>> text_commands_from_json(const JsonValue& v, JsonForm form) {
  return core::json_read_as<TextCommandList>(v, form);
}

void write_text_commands(core::JsonSink& out, const std::vector<TextCommand>& list) {
  TextCommandList::write(out, list);
}

}  // namespace quillon::settings
