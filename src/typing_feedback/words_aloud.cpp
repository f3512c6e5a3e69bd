#include "typing_feedback/words_aloud.h"

#include <string>

#include <nlohmann/json.hpp>

#include "keyboard/hook_worker_pool.h"
#include "shell/ipc_events.h"

namespace quillon::typing_feedback {

void words_aloud_send(std::string_view utf8_char) {
  keyboard::hook_worker_post([ch = std::string(utf8_char)] { shell::emit("words-aloud", nlohmann::json(ch)); });
}

}  // namespace quillon::typing_feedback
