#include "commands/reply_json.h"

namespace quillon::commands {

namespace {

template <class J>
core::Result<std::string> dump_reply(const J& value) {
  try {
    return value.dump();
  } catch (const nlohmann::json::exception& e) {
    return core::err(json_writer_message(e));
  }
}

}  // namespace

std::string json_writer_message(const std::exception& e) {
  std::string msg = e.what();
  if (msg.starts_with("[json.exception.")) {
    if (auto close = msg.find("] "); close != std::string::npos) msg.erase(0, close + 2);
  }
  return msg;
}

core::Result<std::string> json_reply_text(const nlohmann::json& value) { return dump_reply(value); }

core::Result<std::string> json_reply_text(const nlohmann::ordered_json& value) { return dump_reply(value); }

}  // namespace quillon::commands
