#include "commands/call.h"

#include "core/json_read.h"
#include "core/strict_json.h"

namespace quillon::commands {

core::Status CallArgs::parse() {
  if (parsed_ || raw_) return {};
  std::string_view text = body_;
  if (text.find_first_not_of(" \t\r\n") == std::string_view::npos) text = "{}";
  // The text form keeps a key given twice, so a record argument can refuse it.
  auto v = core::parse_json(text, core::JsonForm::Text);
  if (!v) return core::err(core::json_error_text(v.error(), text));
  if (auto depth = core::json_check_nesting(*v, core::JsonForm::Text); !depth)
    return core::err(core::json_error_text(depth.error(), text));
  value_ = std::move(*v);
  parsed_ = true;
  return {};
}

const core::JsonValue* CallArgs::find(std::string_view key) const {
  if (!parsed_) return nullptr;
  return value_.find(key);
}

namespace {

// An error text as a JSON string; invalid UTF-8 is replaced rather than
// losing the answer.
std::string json_string_text(std::string_view text) {
  return nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

struct Reply::State {
  std::string command;
  shell::InvokeResponder respond;
  std::atomic<bool> done{false};

  void answer(shell::InvokeReply r) {
    if (done.exchange(true)) return;
    if (respond) respond(std::move(r));
  }
  ~State() {
    if (!done.load()) answer(shell::InvokeReply{false, json_string_text("command " + command + " ended without an answer")});
  }
};

Reply::Reply(std::string command, shell::InvokeResponder respond) : state_(std::make_shared<State>()) {
  state_->command = std::move(command);
  state_->respond = std::move(respond);
}

void Reply::resolve(std::string json_text) const {
  if (state_) state_->answer(shell::InvokeReply{true, std::move(json_text)});
}

void Reply::reject(std::string_view text) const {
  if (!state_) return;
  state_->answer(shell::InvokeReply{false, json_string_text(text)});
}

bool Reply::answered() const { return state_ && state_->done.load(); }

}  // namespace quillon::commands
