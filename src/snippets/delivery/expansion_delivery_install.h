// Plugs the delivery pipelines into the keyboard hook's expansion jobs: the
// cursor-aware, HTML and template pipelines, the timing trace, the snippet
// variables, the snippet and template use counts and the "expand-snippet" /
// "expand-template" events. Called once at start-up, before the keyboard
// listener starts; safe to call again (tests).
#pragma once

namespace quillon::snippets {

void expansion_delivery_install();

}  // namespace quillon::snippets
