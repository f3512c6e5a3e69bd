#include "context/assets.h"

#include <brotli/decode.h>

#include <algorithm>
#include <cstring>

namespace quillon::context {

const AssetEntry* asset_lookup(const AssetsRecord& record, std::string_view path) {
  auto it = std::lower_bound(record.table.begin(), record.table.end(), path,
                             [](const AssetEntry& e, std::string_view p) { return std::string_view(e.path) < p; });
  if (it == record.table.end() || std::string_view(it->path) != path) return nullptr;
  return &*it;
}

core::Result<std::string> asset_decompress(const AssetEntry& entry) {
  BrotliDecoderState* st = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (!st) return core::err("brotli decoder unavailable");
  std::string out;
  const uint8_t* next_in = entry.data;
  size_t avail_in = entry.size;
  BrotliDecoderResult r = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
  uint8_t buf[16384];
  while (r == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
    uint8_t* next_out = buf;
    size_t avail_out = sizeof buf;
    r = BrotliDecoderDecompressStream(st, &avail_in, &next_in, &avail_out, &next_out, nullptr);
    out.append(reinterpret_cast<const char*>(buf), sizeof buf - avail_out);
  }
  BrotliDecoderDestroyInstance(st);
  // A stream must end exactly at its last byte.
  if (r != BROTLI_DECODER_RESULT_SUCCESS || avail_in != 0)
    return core::err(std::string("corrupt asset: ") + entry.path);
  return out;
}

std::string_view asset_content_type(std::string_view path) {
  struct Kind {
    std::string_view ext, type;
  };
  static constexpr Kind kKinds[] = {
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".woff", "font/woff"},
      {".woff2", "font/woff2"},
      {".png", "image/png"},
      {".svg", "image/svg+xml"},
      {".json", "application/json"},
  };
  for (const auto& k : kKinds)
    if (path.ends_with(k.ext)) return k.type;
  return "application/octet-stream";
}

}  // namespace quillon::context
