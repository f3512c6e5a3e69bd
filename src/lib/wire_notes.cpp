// The notes feature's wiring: the walks over locked notes that the vault's
// content keys drive (rotation, migration after unlock, recovery, the fold of
// plain extras) come from the notes store.
#include "lib/wiring.h"
#include "notes/rekey.h"
#include "vault/notes_walks.h"

namespace quillon::lib {

void wire_notes() { vault::notes_walks_set(notes::notes_walks_for_vault()); }

}  // namespace quillon::lib
