// Content hashes of a synced kind's file, as the sync cache stores them, and
// the canonical JSON comparison of two documents.
//
// A stored hash starts with its scheme:
//   "v3:" + 32 lower-case hex   the first 16 bytes of SHA-256 over the
//                               canonical bytes (the only form written)
//   "v2:" + 16 lower-case hex   the legacy digest of the canonical bytes
//   16 lower-case hex           the legacy digest of the raw bytes
// Canonical bytes: for Snippets, GeniusSnippets, UnprotectedPasswords and
// Templates the document with every "useCount" removed at any depth, written
// compact (members in byte order of their keys, a repeated key keeping its
// last value, no white space); content that does not parse, or nests deeper
// than 128 levels, is taken raw. Every other kind is taken raw, so usage
// counters and key order never count as edits of the four counter kinds.
// The legacy digest is SipHash-1-3 with zero keys over the length (u64 LE)
// followed by the bytes. Pure; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "sync/sync_file_type.h"

namespace quillon::sync {

// SipHash with `c` compression and `d` finalisation rounds over `data`.
uint64_t siphash(int c, int d, uint64_t k0, uint64_t k1, std::string_view data);

// Removes every "useCount" member from every object at any depth.
void json_strip_use_count(nlohmann::json& value);
// The compact canonical text of a value (see above).
std::string canonical_json_text(const nlohmann::json& value);

std::string content_hash_canonical_bytes(SyncFileType kind, std::string_view bytes);
std::string content_hash_v3(SyncFileType kind, std::string_view bytes);
std::string content_hash_legacy(std::string_view bytes);
// Exact text comparison of a stored hash with the content's hash in the
// stored hash's own scheme.
bool content_hash_matches(SyncFileType kind, std::string_view stored, std::string_view bytes);

// The document for comparing two copies as values: parsed (none when it does
// not parse or nests deeper than 128 levels), "useCount" stripped when asked,
// and every array that is a direct member of a top-level object sorted by the
// compact text of its elements (stable), since those lists carry no order of
// their own.
std::optional<nlohmann::json> canonical_json_for_hash(std::string_view bytes, bool strip_use_count);

}  // namespace quillon::sync
