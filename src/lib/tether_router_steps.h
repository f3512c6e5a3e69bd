// What Escape checks before it discards a waiting incoming tether item: an
// item waits and neither the completion popup, a busy input mode nor the
// focus rules take Escape. It lives in the wiring because it reads the state
// of other features. Dispatch thread.
#pragma once

namespace quillon::lib {

bool tether_escape_discards();

}  // namespace quillon::lib
