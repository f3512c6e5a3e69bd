// The USB calls the security-key code makes, shaped like libusb's own
// (context, device list, descriptors, bus and address, open and close,
// configuration, kernel driver, release, string descriptors, control
// transfers). Two implementations stand behind it: the real library
// (platform/macos/usb) and the host's simulated bus (sim_yubikey.h), which
// answers while the control server runs. Return values follow libusb: 0 or a
// byte count on success, a negative LIBUSB_ERROR_* code on failure.
//
// An implementation is used from one thread at a time per context.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quillon::platform::host {

// libusb's error codes, by value.
enum UsbCode : int {
  kUsbSuccess = 0,
  kUsbErrorIo = -1,
  kUsbErrorInvalidParam = -2,
  kUsbErrorAccess = -3,
  kUsbErrorNoDevice = -4,
  kUsbErrorNotFound = -5,
  kUsbErrorBusy = -6,
  kUsbErrorTimeout = -7,
  kUsbErrorOverflow = -8,
  kUsbErrorPipe = -9,
  kUsbErrorInterrupted = -10,
  kUsbErrorNoMem = -11,
  kUsbErrorNotSupported = -12,
  kUsbErrorOther = -99,
};

struct UsbDeviceDescriptor {
  uint16_t vendor_id = 0;
  uint16_t product_id = 0;
  uint8_t product_string_index = 0;
};

// One alternate setting of one interface of a configuration.
struct UsbAltSetting {
  uint8_t interface_number = 0;
};
struct UsbConfigDescriptor {
  uint8_t configuration_value = 1;
  std::vector<std::vector<UsbAltSetting>> interfaces;  // per interface, its alternate settings
};

// Opaque handles: a device of the current list, an open device.
using UsbDevice = uintptr_t;
using UsbHandle = uintptr_t;

class UsbApi {
 public:
  virtual ~UsbApi() = default;
  // libusb_init / libusb_exit. A context lives between them; the device list
  // taken from it stays valid until exit.
  virtual int init() = 0;
  virtual void exit() = 0;
  // libusb_get_device_list: fills `out` and answers its count, or an error.
  virtual int device_list(std::vector<UsbDevice>& out) = 0;
  virtual int device_descriptor(UsbDevice dev, UsbDeviceDescriptor& out) = 0;
  virtual uint8_t bus_number(UsbDevice dev) = 0;
  virtual uint8_t device_address(UsbDevice dev) = 0;
  virtual int open(UsbDevice dev, UsbHandle& out) = 0;
  virtual void close(UsbHandle h) = 0;
  virtual int config_descriptor(UsbDevice dev, uint8_t index, UsbConfigDescriptor& out) = 0;
  // 1 when a kernel driver is active on the interface, 0 when not, or an error.
  virtual int kernel_driver_active(UsbHandle h, int interface_number) = 0;
  virtual int get_configuration(UsbHandle h, int& out) = 0;
  virtual int set_configuration(UsbHandle h, int configuration) = 0;
  virtual int release_interface(UsbHandle h, int interface_number) = 0;
  // libusb_get_string_descriptor_ascii: the text's length or an error.
  virtual int string_descriptor_ascii(UsbHandle h, uint8_t index, std::string& out) = 0;
  // libusb_control_transfer: the bytes transferred or an error.
  virtual int control_transfer(UsbHandle h, uint8_t request_type, uint8_t request, uint16_t value,
                               uint16_t index, uint8_t* data, uint16_t length,
                               unsigned timeout_ms) = 0;
};

}  // namespace quillon::platform::host
