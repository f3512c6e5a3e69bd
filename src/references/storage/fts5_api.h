// The full-text extension's interface and record format, for the two files
// that speak SQLite and its tokenizer API directly: the ranking function
// (search_rank.cpp) and the search lists (search_lists.cpp).
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <optional>

namespace quillon::references {

// Null where the connection has none.
fts5_api* search_fts5_api(sqlite3* handle);

// SQLite's variable-length integer (big-endian groups of 7 bits, a ninth
// byte of 8), as FTS5 writes its records; nullopt when it runs past `end`.
std::optional<uint64_t> fts5_varint(const unsigned char*& p, const unsigned char* end);

}  // namespace quillon::references
