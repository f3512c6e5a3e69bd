// Posting work to the main thread, where every call on a window, screen or
// panel object must run. The application shell provides the facility
// (run_on_main_thread, which runs the work at once when the caller already is
// the main thread) and registers it here when it starts; until then nothing can
// be posted and posting reports false. Any thread; never waits.
#pragma once

#include <functional>

namespace quillon::platform::macos {

using MainThreadPoster = std::function<bool(std::function<void()>)>;

// Filled by the application shell at start (tests install their own).
void main_thread_set_poster(MainThreadPoster poster);
// False when there is no poster or it refused the work.
bool post_to_main_thread(std::function<void()> work);

}  // namespace quillon::platform::macos
