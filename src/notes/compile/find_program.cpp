#include "notes/compile/find_program.h"

#include "core/env.h"

namespace quillon::notes::compile {

namespace {

constexpr uint32_t kAnyExecuteBit = 0111;

}  // namespace

bool is_program(const std::filesystem::path& path) {
  auto info = core::env().stat(path);
  return info && info->exists && info->is_regular && (info->mode & kAnyExecuteBit) != 0;
}

std::optional<std::filesystem::path> find_on_path(const std::vector<std::string>& names, std::string_view search_path) {
  for (const auto& name : names) {
    size_t at = 0;
    while (at <= search_path.size()) {
      const size_t colon = search_path.find(':', at);
      const std::string_view dir =
          search_path.substr(at, colon == std::string_view::npos ? std::string_view::npos : colon - at);
      if (!dir.empty()) {
        std::filesystem::path p = std::filesystem::path(std::string(dir)) / name;
        if (is_program(p)) return p;
      }
      if (colon == std::string_view::npos) break;
      at = colon + 1;
    }
  }
  return std::nullopt;
}

}  // namespace quillon::notes::compile
