#include "settings/store/read_file.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace quillon::settings::detail {

core::Result<std::string> read_whole_file(const std::filesystem::path& path) {
  errno = 0;
  std::ifstream in(path, std::ios::binary);
  if (!in) return core::err(std::string(errno ? std::strerror(errno) : "cannot open file"));
  std::ostringstream ss;
  ss << in.rdbuf();
  if (in.bad()) return core::err(std::string(errno ? std::strerror(errno) : "read failed"));
  return ss.str();
}

}  // namespace quillon::settings::detail
