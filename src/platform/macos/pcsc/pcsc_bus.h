// The smart-card service the PIV code talks to: pcsc-lite, behind the seam.
#pragma once

#include "platform/host/pcsc_seam.h"

namespace quillon::platform::macos {

host::PcscApi& pcsc_lite();

}  // namespace quillon::platform::macos
