#include "keyboard/expansion_sources.h"

#include <mutex>

namespace quillon::keyboard {

namespace {
std::mutex& sources_lock() {
  static auto* m = new std::mutex();
  return *m;
}
ExpansionSources& installed() {
  static auto* s = new ExpansionSources();
  return *s;
}
}  // namespace

void expansion_sources_update(const std::function<void(ExpansionSources&)>& change) {
  std::lock_guard lk(sources_lock());
  change(installed());
}

ExpansionSources expansion_sources() {
  std::lock_guard lk(sources_lock());
  return installed();
}

void expansion_sources_reset() {
  std::lock_guard lk(sources_lock());
  installed() = ExpansionSources{};
}

}  // namespace quillon::keyboard
