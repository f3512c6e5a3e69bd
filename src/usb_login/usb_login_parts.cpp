#include "usb_login/usb_login_parts.h"

#include <mutex>

namespace quillon::usb_login {

namespace {

struct Holder {
  std::mutex mu;
  UsbLoginParts parts;
};

Holder& holder() {
  static Holder* h = new Holder;
  return *h;
}

}  // namespace

void usb_login_connect(UsbLoginParts parts) {
  std::lock_guard g(holder().mu);
  holder().parts = std::move(parts);
}

UsbLoginParts usb_login_parts() {
  std::lock_guard g(holder().mu);
  return holder().parts;
}

}  // namespace quillon::usb_login
