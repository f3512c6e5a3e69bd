#include "core/loaded_library.h"

#include <dlfcn.h>

namespace quillon::core {

Result<void*> library_open(const char* name) {
  void* handle = dlopen(name, RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* e = dlerror();
    return err(e ? e : std::string("cannot load library ") + name);
  }
  return handle;
}

bool library_symbol(void* handle, const char* name, void*& address, std::string& error) {
  dlerror();
  address = dlsym(handle, name);
  if (!address) {
    const char* e = dlerror();
    error = e ? e : std::string("undefined symbol: ") + name;
    return false;
  }
  return true;
}

}  // namespace quillon::core
