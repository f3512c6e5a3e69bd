#include "snippets/delivery/delivery_hooks.h"

#include <mutex>

namespace quillon::snippets {

namespace {
std::mutex& hooks_mutex() {
  static auto* m = new std::mutex;
  return *m;
}
DeliveryHooks& installed() {
  static auto* h = new DeliveryHooks;
  return *h;
}
}  // namespace

void delivery_hooks_install(DeliveryHooks hooks) {
  std::lock_guard g(hooks_mutex());
  installed() = std::move(hooks);
}

DeliveryHooks delivery_hooks() {
  std::lock_guard g(hooks_mutex());
  return installed();
}

}  // namespace quillon::snippets
