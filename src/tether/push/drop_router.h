// The router's part of the drop gesture: the button-press step
// "tether_drop_clicks" and the button-release step "tether_drop_release"
// over the process's one DropClicks sequence, the third-click watcher and
// the replay of a held-back click. The router hands in what it knows of the
// event; the steps read the inbox, the availability and the setting
// `tetherDropGesture` themselves. Dispatch thread for the steps; the
// watcher and the drop run on tether_work_threads().
#pragma once

#include "tether/push/drop_clicks.h"

namespace quillon::tether {

DropClicks& tether_drop_clicks();

// A left press (not replayed). `eligible`: no modifier, no
// menu or click phase, no input mode busy. Answers whether to swallow it.
bool tether_drop_press(double x, double y, bool eligible);
// A left release: whether to swallow it (a fired claim starts the drop).
bool tether_drop_release();
// The emergency release: the sequence and its claim are forgotten.
void tether_drop_reset();

}  // namespace quillon::tether
