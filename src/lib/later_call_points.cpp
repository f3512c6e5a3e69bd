#include "lib/later_call_points.h"

#include "app/logger.h"

namespace quillon::lib {

namespace {

void not_built(std::string_view target, const std::string& what) {
  app::session_log_line(app::LogLevel::Debug, target, what + ": not part of this build");
}

}  // namespace

std::atomic<bool>& notes_images_sync_requested() {
  static std::atomic<bool> v{false};
  return v;
}

void notes_images_sync_kick(const std::string& reason) {
  not_built("notes/images", "note-image sync kick (" + reason + ")");
}

}  // namespace quillon::lib
