#include "platform/host/computer_name.h"

#include <mutex>
#include <optional>

#include "core/env.h"
#include "core/utf8.h"

namespace quillon::platform::host {

namespace {

struct State {
  std::mutex mu;
  std::optional<std::string> name;  // none: the Linux host name
};

State& state() {
  static auto* s = new State();
  return *s;
}

}  // namespace

std::string computer_name() {
  {
    std::lock_guard g(state().mu);
    if (state().name) return *state().name;
  }
  // The store holds text: a host name that is not UTF-8 gives no name.
  std::string host = core::env().host_name().value_or("");
  if (!core::utf8_valid(host)) return "";
  return host;
}

void set_computer_name(std::string name) {
  std::lock_guard g(state().mu);
  state().name = std::move(name);
}

void reset_computer_name() {
  std::lock_guard g(state().mu);
  state().name.reset();
}

}  // namespace quillon::platform::host
