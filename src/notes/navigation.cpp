#include "notes/navigation.h"

#include <nlohmann/json.hpp>

#include "shell/ipc_events.h"

namespace quillon::notes {

void notes_navigate(const std::optional<std::string>& note_id) {
  shell::emit("navigate-to-notes", note_id ? nlohmann::json{{"noteId", *note_id}} : nlohmann::json(nullptr));
}

}  // namespace quillon::notes
