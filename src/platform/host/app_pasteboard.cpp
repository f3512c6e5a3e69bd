#include "platform/host/app_pasteboard.h"

#include <mutex>

namespace quillon::platform::host {

namespace {
// A minimal in-host store until the applications use the host's pasteboard.
struct Store {
  std::mutex mu;
  std::optional<std::string> text;
};
Store& store() {
  static Store* s = new Store;
  return *s;
}
}  // namespace

std::optional<std::string> app_pasteboard_get_text() {
  std::lock_guard g(store().mu);
  return store().text;
}

void app_pasteboard_set_text(std::string text) {
  std::lock_guard g(store().mu);
  store().text = std::move(text);
}

}  // namespace quillon::platform::host
