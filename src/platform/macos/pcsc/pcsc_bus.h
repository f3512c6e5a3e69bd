// The smart-card service the PIV code talks to: the host's simulated cards
// while the control server runs (the stand-in desktop), pcsc-lite otherwise.
#pragma once

#include "platform/host/pcsc_seam.h"

namespace quillon::platform::macos {

// pcsc-lite itself, behind the seam.
host::PcscApi& pcsc_lite();
// The service in use now.
host::PcscApi& pcsc_bus();

}  // namespace quillon::platform::macos
