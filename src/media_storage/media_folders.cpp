#include "media_storage/media_folders.h"

#include "core/env.h"
#include "crypto/uuid.h"
#include "references/storage/storage_dir.h"

namespace quillon::media_storage {

namespace fs = std::filesystem;

namespace {

fs::path normal(const fs::path& p) {
  fs::path n = p.lexically_normal();
  if (!n.empty() && !n.has_filename() && n != n.root_path()) n = n.parent_path();  // "dir/" -> "dir"
  return n;
}

}  // namespace

MediaDirUsage media_dir_usage(const fs::path& dir) {
  auto& env = core::env();
  MediaDirUsage usage;
  auto entries = env.list_dir(dir);
  if (!entries) return usage;
  for (const auto& e : *entries) {
    if (e.is_dir) continue;
    auto info = env.stat(dir / e.name);
    if (!info) {
      ++usage.count;
      continue;
    }
    if (!info->is_regular) continue;
    ++usage.count;
    usage.size_bytes += info->size;
  }
  return usage;
}

core::Status media_write_probe(const fs::path& dir) {
  auto& env = core::env();
  const fs::path probe = dir / (std::string(kProbePrefix) + crypto::new_uuid_v4());
  auto file = env.open_writable(probe, core::OpenMode::Truncate, core::kPrivateFileMode);
  if (!file) return core::err("Create probe: " + file.error());
  core::Status written = (*file)->append("ok");
  core::Status closed = (*file)->close();
  (void)env.remove_file(probe);
  if (!written) return core::err("Write probe: " + written.error());
  if (!closed) return core::err("Write probe: " + closed.error());
  return {};
}

fs::path media_default_papers_dir() {
  fs::path dir = references::references_default_dir();
  (void)core::env().create_dirs(dir, core::kPrivateDirMode);
  return dir;
}

bool media_same_path(const fs::path& a, const fs::path& b) { return normal(a) == normal(b); }

}  // namespace quillon::media_storage
