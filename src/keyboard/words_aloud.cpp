#include "keyboard/words_aloud.h"

#include <string>

#include <nlohmann/json.hpp>

#include "keyboard/hook_worker_pool.h"
#include "shell/ipc_events.h"

namespace quillon::keyboard {

void words_aloud_send(std::string_view utf8_char) {
  hook_worker_post([ch = std::string(utf8_char)] { shell::emit("words-aloud", nlohmann::json(ch)); });
}

}  // namespace quillon::keyboard
