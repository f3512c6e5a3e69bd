#include "sync/tombstones.h"

namespace quillon::sync {

core::Status tombstone_record(std::string_view, std::string_view) { return {}; }
core::Status tombstones_forget(const std::vector<std::string>&) { return {}; }

}  // namespace quillon::sync
