#include "app/export_names.h"

namespace quillon::app {

core::Result<std::string> unique_name_with_counter(std::string_view base, const NameTaken& taken) {
  for (unsigned n = 2; n <= kMaxNameCounter; ++n) {
    std::string name = std::string(base) + " (" + std::to_string(n) + ")";
    if (!taken(name)) return name;
  }
  return core::err("no free name for \"" + std::string(base) + "\"");
}

core::Result<std::string> unique_file_name(std::string_view stem, std::string_view extension, const NameTaken& taken) {
  std::string name = std::string(stem) + "." + std::string(extension);
  if (!taken(name)) return name;
  for (unsigned n = 2; n <= kMaxNameCounter; ++n) {
    name = std::string(stem) + " (" + std::to_string(n) + ")." + std::string(extension);
    if (!taken(name)) return name;
  }
  return core::err("no free name for \"" + std::string(stem) + "." + std::string(extension) + "\"");
}

}  // namespace quillon::app
