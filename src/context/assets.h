// The embedded front end: a read-only table of brotli-compressed files keyed
// by exact path ("/index.html", "/assets/event-<tag>.js"), and the SHA-256
// sources of its scripts. The table is generated at build time by
// tools/asset_embed and linked into the program (quillon_embedded_assets);
// the shell decompresses an entry on every request. Callable from any thread.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "core/result.h"

namespace quillon::context {

struct AssetEntry {
  const char* path;           // begins with "/"; compared byte for byte
  const unsigned char* data;  // one brotli stream
  size_t size;
};

// The assets record: the table sorted by path, and one "'sha256-<base64>'"
// source per script. No page has inline scripts, so there is no per-page list.
struct AssetsRecord {
  std::span<const AssetEntry> table;
  std::span<const std::string_view> script_sources;
};

// The entry with exactly this path, or null.
const AssetEntry* asset_lookup(const AssetsRecord& record, std::string_view path);

// The file as the front-end build wrote it.
core::Result<std::string> asset_decompress(const AssetEntry& entry);

// The content type served for a path, from its extension.
std::string_view asset_content_type(std::string_view path);

// The program's own table. Defined by the generated source, which only the
// program (and the tests that check the real table) link.
AssetsRecord embedded_assets();

}  // namespace quillon::context
