// The X11 desktop: the host's Desktop answered by a real X session. Its
// input, keyboard layouts and Caps Lock run on the key engine
// (key_engine.h); the program's native windows are still the model's; the
// pasteboard, Accessibility, the window list and applications, displays and
// screen images are not there yet and answer as a desktop without them does
// (absent_services.h). Permissions are those of an X client: it may do all.
//
// Any thread, as the Desktop interface says.
#pragma once

#include <memory>
#include <string>

#include "core/result.h"
#include "platform/host/desktop.h"

namespace quillon::platform::x11 {

class KeyEngine;

// Connects to `display` (empty: $DISPLAY as the X library reads it) and
// starts the key engine.
core::Result<std::shared_ptr<host::Desktop>> make_x11_desktop(const std::string& display);

// The engine under an X11 desktop made by make_x11_desktop; null for any
// other desktop (tests, benchmarks).
KeyEngine* x11_key_engine(host::Desktop& desktop);

}  // namespace quillon::platform::x11
