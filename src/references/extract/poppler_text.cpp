#include "references/extract/poppler_text.h"

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/env.h"
#include "core/loaded_library.h"
#include "core/utf8.h"
#include "poppler_text/poppler_text_module.h"

namespace quillon::references {

namespace {

// poppler and the libraries behind it live in a module of their own, opened
// at the first extraction: linked into the program they would be loaded and
// relocated at every start. It is looked for beside the program, then where
// this build put it.
constexpr const char* kModuleFile = "libquillon_poppler_text.so";

core::Result<QuillonPopplerTextFn> bind_module() {
  std::vector<std::string> places;
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) places.push_back((exe.parent_path() / kModuleFile).string());
#ifdef QUILLON_POPPLER_TEXT_MODULE
  places.push_back(QUILLON_POPPLER_TEXT_MODULE);
#endif
  std::string error = "the module " + std::string(kModuleFile) + " was not found";
  for (const auto& place : places) {
    auto handle = core::library_open(place.c_str());
    if (!handle) {
      if (std::filesystem::exists(place, ec)) error = handle.error();
      continue;
    }
    QuillonPopplerTextFn fn = nullptr;
    if (core::library_resolve(*handle, kQuillonPopplerTextSymbol, fn, error)) return fn;
    dlclose(*handle);
  }
  return core::err(error);
}

// Bound once; the module stays loaded for the rest of the process.
const core::Result<QuillonPopplerTextFn>& module() {
  static std::once_flag once;
  static std::optional<core::Result<QuillonPopplerTextFn>> bound;
  std::call_once(once, [] { bound = bind_module(); });
  return *bound;
}

}  // namespace

core::Result<std::string> pdf_extract_fallback(const std::filesystem::path& path) {
  const std::string name = kBuiltInExtractor;
  auto bytes = core::env().read_file(path);
  if (!bytes) return core::err(name + " failed: " + bytes.error());
  if (bytes->empty()) return core::err(name + " failed: the file is empty");
  const auto& extract = module();
  if (!extract) return core::err(name + " failed: " + extract.error());
  char* out = nullptr;
  size_t out_size = 0;
  const int outcome = (*extract)(bytes->data(), bytes->size(), &out, &out_size);
  std::unique_ptr<char, decltype(&std::free)> owned(out, &std::free);
  std::string text = out ? std::string(out, out_size) : std::string("unknown panic payload");
  switch (outcome) {
    case kPopplerText:
      return core::utf8_lossy(text);
    case kPopplerFailed:
      return core::err(name + " failed: " + text);
    default:
      return core::err(name + " panicked: " + text);
  }
}

}  // namespace quillon::references
