#include "genius/genius_parts.h"

#include <mutex>

namespace quillon::genius {

namespace {

std::mutex& parts_mu() {
  static auto* m = new std::mutex();
  return *m;
}
GeniusParts& parts_value() {
  static auto* p = new GeniusParts();
  return *p;
}

}  // namespace

void genius_connect(GeniusParts parts) {
  std::lock_guard g(parts_mu());
  parts_value() = std::move(parts);
}

GeniusParts genius_parts() {
  std::lock_guard g(parts_mu());
  return parts_value();
}

void genius_tombstone(const std::string& id) {
  auto p = genius_parts();
  if (p.tombstone_record) p.tombstone_record(id);
}

void genius_tombstones_forget(const std::vector<std::string>& ids) {
  auto p = genius_parts();
  if (p.tombstones_forget) p.tombstones_forget(ids);
}

}  // namespace quillon::genius
