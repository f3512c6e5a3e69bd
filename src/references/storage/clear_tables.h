// The user-switch wipe of the library: empties `paper_references`,
// `paper_tags`, `papers` and `reference_folders` in one transaction and keeps
// `tags`. When the connection is not open and references.db does not exist,
// there is nothing to clear and nothing is created. Stored PDFs stay on disk.
// Any thread.
#pragma once

#include "core/result.h"

namespace quillon::references {

core::Status references_clear_tables();

}  // namespace quillon::references
