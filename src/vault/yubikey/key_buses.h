// The two ways to a security key: USB for challenge-response, the smart-card
// service for PIV. The system's own or the host's simulated ones.
#pragma once

#include "platform/host/pcsc_seam.h"
#include "platform/host/usb_seam.h"

namespace quillon::vault::yubikey {

struct KeyBuses {
  platform::host::UsbApi& usb;
  platform::host::PcscApi& pcsc;
};

}  // namespace quillon::vault::yubikey
