// Ownership of what libxcb hands out: every reply, error and event is freed
// by the unique pointer that holds it, so no path leaves one behind.
// Header for the .cpp files of this folder only.
#pragma once

#include <cstdlib>
#include <memory>

namespace quillon::platform::x11 {

struct XcbFree {
  void operator()(void* p) const { std::free(p); }
};
template <class T>
using XcbPtr = std::unique_ptr<T, XcbFree>;

}  // namespace quillon::platform::x11
