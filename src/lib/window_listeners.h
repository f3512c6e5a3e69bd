// The back end's listeners of the pages' "window-ready" and "layer-painted"
// events, installed once by the start-up routine.
#pragma once

namespace quillon::lib {

void window_listeners_install();

}  // namespace quillon::lib
