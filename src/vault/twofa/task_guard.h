// The blocking body of an asynchronous vault command, with the command's
// prefix on a failure of the task itself: a body that throws answers
// "<prefix><what>" ("2FA enable task failed: ..."), as a task that could not
// be joined does. Bodies report their own failures as values.
#pragma once

#include <exception>
#include <string>
#include <string_view>

#include "core/result.h"

namespace quillon::vault {

template <class F>
auto task_guarded(std::string_view prefix, F&& body) -> decltype(body()) {
  try {
    return body();
  } catch (const std::exception& e) {
    return core::err(std::string(prefix) + e.what());
  } catch (...) {
    return core::err(std::string(prefix) + "unknown failure");
  }
}

}  // namespace quillon::vault
