#include "platform/macos/main_thread.h"

#include <mutex>

namespace quillon::platform::macos {
namespace {

struct PosterCell {
  std::mutex mu;
  MainThreadPoster poster;
};

PosterCell& cell() {
  static PosterCell* c = new PosterCell();
  return *c;
}

}  // namespace

void main_thread_set_poster(MainThreadPoster poster) {
  std::lock_guard g(cell().mu);
  cell().poster = std::move(poster);
}

bool post_to_main_thread(std::function<void()> work) {
  MainThreadPoster poster;
  {
    std::lock_guard g(cell().mu);
    poster = cell().poster;
  }
  return poster && poster(std::move(work));
}

}  // namespace quillon::platform::macos
