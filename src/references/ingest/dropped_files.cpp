#include "references/ingest/dropped_files.h"

#include <charconv>
#include <optional>

#include "app/data_folder.h"
#include "clipboard/base64.h"
#include "core/clock.h"
#include "core/env.h"
#include "core/utf8.h"
#include "crypto/uuid.h"
#include "references/ingest/ingest.h"

namespace quillon::references {

namespace fs = std::filesystem;

namespace {

constexpr size_t kMaxNameBytes = 200;
constexpr const char* kFallbackName = "dropped.pdf";

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

// A token's declared size; none unless it is "<uuid>.<digits>".
std::optional<uint64_t> token_size(const std::string& token) {
  static constexpr size_t kUuidLength = 36;
  if (token.size() < kUuidLength + 2 || token.size() > kUuidLength + 21 || token[kUuidLength] != '.')
    return std::nullopt;
  for (size_t i = 0; i < kUuidLength; ++i) {
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? token[i] != '-' : !is_hex(token[i])) return std::nullopt;
  }
  uint64_t size = 0;
  const char* first = token.data() + kUuidLength + 1;
  const char* last = token.data() + token.size();
  auto [end, ec] = std::from_chars(first, last, size);
  if (ec != std::errc() || end != last) return std::nullopt;
  return size;
}

struct Upload {
  fs::path file;
  uint64_t size;  // declared
};

core::Result<Upload> find_upload(const std::string& token) {
  auto size = token_size(token);
  if (!size) return core::err("Unknown upload");
  const fs::path dir = references_drops_dir() / token;
  auto entries = core::env().list_dir(dir);
  if (!entries || entries->size() != 1 || (*entries)[0].is_dir) return core::err("Unknown upload");
  return Upload{dir / (*entries)[0].name, *size};
}

// Removes the uploads older than kDropKeep.
void remove_stale_uploads(const fs::path& drops) {
  auto entries = core::env().list_dir(drops);
  if (!entries) return;
  const auto now = core::clock().utc_now();
  for (const auto& e : *entries) {
    if (!e.is_dir || !token_size(e.name)) continue;
    auto info = core::env().stat(drops / e.name);
    if (info && info->exists && now - info->modified > kDropKeep) (void)core::env().remove_tree(drops / e.name);
  }
}

}  // namespace

fs::path references_drops_dir() { return app::app_data_dir() / "references_drops"; }

std::string drop_file_name(const std::string& name) {
  std::string base = core::utf8_lossy(name);
  if (auto slash = base.find_last_of("/\\"); slash != std::string::npos) base = base.substr(slash + 1);
  for (char& c : base)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '_';
  base = std::string(core::utf8_cut(base, kMaxNameBytes - 4));
  if (base.empty() || base == "." || base == "..") return kFallbackName;
  std::string lower = base;
  for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  if (!lower.ends_with(".pdf")) base += ".pdf";
  return base;
}

core::Result<std::string> cmd_references_drop_begin(const std::string& name, uint64_t size) {
  const std::string file_name = drop_file_name(name);
  if (size > kDropFileLimit)
    return core::err(file_name + " is larger than " + std::to_string(kDropFileLimit >> 20) + " MB and was not added");
  const fs::path drops = references_drops_dir();
  if (auto st = core::env().create_dirs(drops, core::kPrivateDirMode); !st)
    return core::err("Could not keep the dropped file: " + st.error());
  remove_stale_uploads(drops);
  const std::string token = crypto::new_uuid_v4() + "." + std::to_string(size);
  const fs::path dir = drops / token;
  if (auto made = core::env().create_dir(dir, core::kPrivateDirMode); !made || !*made)
    return core::err("Could not keep the dropped file: " + (made ? std::string("the folder exists") : made.error()));
  auto file = core::env().open_writable(dir / file_name, core::OpenMode::CreateNew, core::kPrivateFileMode);
  if (!file) return core::err("Could not keep the dropped file: " + file.error());
  if (auto st = (*file)->close(); !st) return core::err("Could not keep the dropped file: " + st.error());
  return token;
}

core::Result<uint64_t> cmd_references_drop_chunk(const std::string& token, uint64_t offset,
                                                 const std::string& data_b64) {
  auto upload = find_upload(token);
  if (!upload) return std::move(upload).take_error();
  auto bytes = clipboard::base64_decode(data_b64);
  if (!bytes) return core::err("The chunk is not Base64");
  if (bytes->size() > kDropChunkLimit) return core::err("The chunk is too large");
  auto info = core::env().stat(upload->file);
  if (!info || !info->exists) return core::err("Unknown upload");
  if (offset != info->size) return core::err("The chunk does not follow the bytes received (" + std::to_string(info->size) + ")");
  if (offset + bytes->size() > upload->size) return core::err("The chunk goes past the file's size");
  std::string_view data(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  if (auto st = core::env().append_to_file(upload->file, data, core::kPrivateFileMode); !st)
    return core::err("Could not keep the dropped file: " + st.error());
  return offset + bytes->size();
}

core::Result<uint32_t> cmd_references_drop_ingest(const std::vector<std::string>& tokens) {
  std::vector<std::string> paths;
  for (const auto& token : tokens) {
    auto upload = find_upload(token);
    if (!upload) return std::move(upload).take_error();
    auto info = core::env().stat(upload->file);
    if (!info || info->size != upload->size)
      return core::err(upload->file.filename().string() + " did not arrive whole");
    paths.push_back(upload->file.string());
  }
  return references_ingest_start(paths);
}

}  // namespace quillon::references
