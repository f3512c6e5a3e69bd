#include "platform/host/app_folders.h"

#include <mutex>

namespace quillon::platform::host {

namespace {

struct Folders {
  std::mutex mu;
  std::optional<std::vector<std::string>> list;
};

Folders& folders() {
  static auto* f = new Folders;
  return *f;
}

}  // namespace

std::optional<std::vector<std::string>> app_folders() {
  std::lock_guard g(folders().mu);
  return folders().list;
}

void set_app_folders(std::vector<std::string> list) {
  std::lock_guard g(folders().mu);
  folders().list = std::move(list);
}

void reset_app_folders() {
  std::lock_guard g(folders().mu);
  folders().list.reset();
}

}  // namespace quillon::platform::host
