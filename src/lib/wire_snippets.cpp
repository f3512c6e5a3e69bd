// The snippet store's wiring: its deletions and restorations reach sync's
// tombstones.
#include "lib/wiring.h"
#include "snippets/snippet_tombstones.h"
#include "sync/tombstones.h"

namespace quillon::lib {

void wire_snippets() {
  snippets::TombstoneCalls calls;
  calls.record = [](const std::string& id, std::string_view file_type) {
    (void)sync::tombstone_record(id, file_type);
  };
  calls.forget = [](const std::vector<std::string>& ids) { (void)sync::tombstones_forget(ids); };
  snippets::snippets_tombstones_connect(std::move(calls));
}

}  // namespace quillon::lib
