// Joins the text-recognition probe to its neighbours: the frontmost process id
// of the workspace record, the Accessibility miss marks and focused-window
// reading, and the display geometry. Start-up calls it once; any thread.
#pragma once

namespace quillon::platform::macos {

void ocr_sources_install();

}  // namespace quillon::platform::macos
