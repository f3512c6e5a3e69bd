// The open-note call other features use (the radial menu's starred notes):
// brings the main window's notes view up, on the note when one is given, by
// emitting "navigate-to-notes" ({"noteId": id}, or no payload) to every
// window. Any thread.
#pragma once

#include <optional>
#include <string>

namespace quillon::notes {

void notes_navigate(const std::optional<std::string>& note_id);

}  // namespace quillon::notes
