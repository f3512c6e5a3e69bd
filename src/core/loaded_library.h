// Libraries opened at run time (dlopen) instead of linked into the program:
// the open and the lookup of each entry point, with the loader's message as
// the error.
#pragma once

#include <string>

#include "core/result.h"

namespace quillon::core {

// dlopen with RTLD_NOW | RTLD_LOCAL; the handle, or the loader's message.
Result<void*> library_open(const char* name);

// The address of `name` in the library; false with the loader's message in
// `error` when it has none.
bool library_symbol(void* handle, const char* name, void*& address, std::string& error);

// The same into a function pointer of the entry point's type.
template <class F>
bool library_resolve(void* handle, const char* name, F& slot, std::string& error) {
  void* address = nullptr;
  if (!library_symbol(handle, name, address, error)) return false;
  slot = reinterpret_cast<F>(address);
  return true;
}

}  // namespace quillon::core
