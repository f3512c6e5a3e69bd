#include "usb_login/usb_login_threads.h"

namespace quillon::usb_login {

core::ThreadGroup& usb_login_threads() {
  static auto* g = new core::ThreadGroup("usb-login");  // never destroyed: work may still run at exit
  return *g;
}

}  // namespace quillon::usb_login
