#include "platform/macos/usb/usb_bus.h"

#include <libusb-1.0/libusb.h>

#include <mutex>
#include <unordered_map>

#include "platform/host/sim_yubikey.h"
#include "platform/host/control_server.h"

namespace quillon::platform::macos {
namespace {

using namespace platform::host;

// One libusb context per init; devices of the last list are kept referenced
// until exit.
class Libusb final : public UsbApi {
 public:
  int init() override {
    std::lock_guard lock(mu_);
    if (ctx_) return kUsbSuccess;
    return libusb_init(&ctx_);
  }
  void exit() override {
    std::lock_guard lock(mu_);
    free_list();
    if (ctx_) libusb_exit(ctx_);
    ctx_ = nullptr;
  }
  int device_list(std::vector<UsbDevice>& out) override {
    std::lock_guard lock(mu_);
    out.clear();
    libusb_device** devs = nullptr;
    ssize_t n = libusb_get_device_list(ctx_, &devs);
    if (n < 0) return static_cast<int>(n);
    for (ssize_t i = 0; i < n; ++i) {
      libusb_ref_device(devs[i]);
      kept_.push_back(devs[i]);
      out.push_back(reinterpret_cast<UsbDevice>(devs[i]));
    }
    libusb_free_device_list(devs, 1);
    return static_cast<int>(n);
  }
  int device_descriptor(UsbDevice dev, UsbDeviceDescriptor& out) override {
    libusb_device_descriptor d{};
    int rc = libusb_get_device_descriptor(as_dev(dev), &d);
    if (rc < 0) return rc;
    out = {d.idVendor, d.idProduct, d.iProduct};
    return kUsbSuccess;
  }
  uint8_t bus_number(UsbDevice dev) override { return libusb_get_bus_number(as_dev(dev)); }
  uint8_t device_address(UsbDevice dev) override { return libusb_get_device_address(as_dev(dev)); }
  int open(UsbDevice dev, UsbHandle& out) override {
    libusb_device_handle* h = nullptr;
    int rc = libusb_open(as_dev(dev), &h);
    if (rc < 0) return rc;
    out = reinterpret_cast<UsbHandle>(h);
    return kUsbSuccess;
  }
  void close(UsbHandle h) override { libusb_close(as_handle(h)); }
  int config_descriptor(UsbDevice dev, uint8_t index, UsbConfigDescriptor& out) override {
    libusb_config_descriptor* c = nullptr;
    int rc = libusb_get_config_descriptor(as_dev(dev), index, &c);
    if (rc < 0) return rc;
    out.configuration_value = c->bConfigurationValue;
    out.interfaces.clear();
    for (int i = 0; i < c->bNumInterfaces; ++i) {
      std::vector<UsbAltSetting> alts;
      for (int a = 0; a < c->interface[i].num_altsetting; ++a)
        alts.push_back({c->interface[i].altsetting[a].bInterfaceNumber});
      out.interfaces.push_back(std::move(alts));
    }
    libusb_free_config_descriptor(c);
    return kUsbSuccess;
  }
  int kernel_driver_active(UsbHandle h, int i) override { return libusb_kernel_driver_active(as_handle(h), i); }
  int get_configuration(UsbHandle h, int& out) override { return libusb_get_configuration(as_handle(h), &out); }
  int set_configuration(UsbHandle h, int c) override { return libusb_set_configuration(as_handle(h), c); }
  int release_interface(UsbHandle h, int i) override { return libusb_release_interface(as_handle(h), i); }
  int string_descriptor_ascii(UsbHandle h, uint8_t index, std::string& out) override {
    unsigned char buf[256];
    int n = libusb_get_string_descriptor_ascii(as_handle(h), index, buf, sizeof buf - 1);
    if (n < 0) return n;
    out.assign(reinterpret_cast<char*>(buf), static_cast<size_t>(n));
    return n;
  }
  int control_transfer(UsbHandle h, uint8_t request_type, uint8_t request, uint16_t value, uint16_t index,
                       uint8_t* data, uint16_t length, unsigned timeout_ms) override {
    return libusb_control_transfer(as_handle(h), request_type, request, value, index, data, length, timeout_ms);
  }

 private:
  static libusb_device* as_dev(UsbDevice d) { return reinterpret_cast<libusb_device*>(d); }
  static libusb_device_handle* as_handle(UsbHandle h) { return reinterpret_cast<libusb_device_handle*>(h); }
  void free_list() {
    for (auto* d : kept_) libusb_unref_device(d);
    kept_.clear();
  }
  std::mutex mu_;
  libusb_context* ctx_ = nullptr;
  std::vector<libusb_device*> kept_;
};

}  // namespace

UsbApi& libusb_bus() {
  static Libusb bus;
  return bus;
}

UsbApi& usb_bus() { return control_server_running() ? sim_usb_bus() : libusb_bus(); }

}  // namespace quillon::platform::macos
