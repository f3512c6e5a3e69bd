// What USB sign-in uses of other features, handed in by the start-up wiring:
// the note player of the success cue. A part that is not connected leaves its
// step silent (the note player arrives with the typing sounds).
// Set once at start-up (or in tests); read from any thread.
#pragma once

#include <functional>
#include <string_view>

namespace quillon::usb_login {

struct UsbLoginParts {
  std::function<void(std::string_view note)> play_note;
};

void usb_login_connect(UsbLoginParts parts);
UsbLoginParts usb_login_parts();

}  // namespace quillon::usb_login
