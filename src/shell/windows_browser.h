// A window's page in a browser: its full address (with the per-launch secret
// in the fragment) and, where a desktop exists (DISPLAY set), opening it with
// xdg-open. Any thread.
#pragma once

#include <string>

namespace quillon::shell {

class App;
class Window;

// "<base>/<page>?label=<label>#key=<secret>"
std::string window_url(const App& app, const Window& window);

// Starts xdg-open with the window's address when DISPLAY is set, without a
// shell and without waiting; false when nothing was started.
bool window_open_in_browser(const App& app, const Window& window);

}  // namespace quillon::shell
