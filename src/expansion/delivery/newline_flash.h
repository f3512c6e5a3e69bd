// The short flash of the newline indicator after an expansion typed its
// Return: emitted to the "newline-indicator" window, whose page shows it.
// Nothing happens while the indicator is switched off (the newline-on-trigger
// option), before the application is up, or when the window does not exist.
// Any thread.
#pragma once

namespace quillon::expansion {

void newline_indicator_flash();

}  // namespace quillon::expansion
