// The USB bus the security-key code talks to: the host's simulated bus while
// the control server runs (the stand-in desktop), the system's libusb
// otherwise.
#pragma once

#include "platform/host/usb_seam.h"

namespace quillon::platform::macos {

// libusb itself, behind the seam.
host::UsbApi& libusb_bus();
// The bus in use now.
host::UsbApi& usb_bus();

}  // namespace quillon::platform::macos
