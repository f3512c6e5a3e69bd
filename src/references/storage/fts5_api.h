// The connection's full-text extension interface, for the two files that
// speak SQLite and its tokenizer API directly: the ranking function
// (search_rank.cpp) and the search lists (search_lists.cpp).
#pragma once

#include <sqlite3.h>

namespace quillon::references {

// Null where the connection has none.
fts5_api* search_fts5_api(sqlite3* handle);

}  // namespace quillon::references
