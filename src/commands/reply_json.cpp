#include "commands/reply_json.h"

namespace quillon::commands {

core::Result<std::string> json_reply_text(const nlohmann::json& value) {
  try {
    return value.dump();
  } catch (const nlohmann::json::exception& e) {
    // The library prefixes its messages with "[json.exception.<kind>.<id>] ".
    std::string msg = e.what();
    if (msg.starts_with("[json.exception.")) {
      if (auto close = msg.find("] "); close != std::string::npos) msg.erase(0, close + 2);
    }
    return core::err(std::move(msg));
  }
}

}  // namespace quillon::commands
