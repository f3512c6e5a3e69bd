#include "references/storage/storage_dir.h"

#include <string>

#include "app/data_folder.h"
#include "core/utf8.h"
#include "core/env.h"
#include "settings/store/settings_store.h"

namespace quillon::references {

namespace fs = std::filesystem;

namespace {

// The text without surrounding white space.
std::string_view trim(std::string_view s) {
  size_t begin = 0;
  while (begin < s.size()) {
    size_t n = core::utf8_space_at(s, begin);
    if (!n) break;
    begin += n;
  }
  size_t end = begin;
  for (size_t i = begin; i < s.size();) {
    size_t n = core::utf8_space_at(s, i);
    if (n) {
      i += n;
    } else {
      ++i;
      end = i;
    }
  }
  return s.substr(begin, end - begin);
}

fs::path chosen_storage_dir() {
  if (auto named = references_named_storage_dir()) return named->dir;
  return references_default_dir();
}

// True when `p` names something directly inside `dir` (lexically).
bool directly_inside(const fs::path& p, const fs::path& dir) {
  fs::path parent = p.lexically_normal().parent_path();
  fs::path base = dir.lexically_normal();
  if (!base.empty() && !base.has_filename()) base = base.parent_path();  // "dir/" -> "dir"
  return parent == base;
}

}  // namespace

std::optional<std::string> storage_path_setting(const std::optional<std::string>& value) {
  if (!value) return std::nullopt;
  std::string_view t = trim(*value);
  if (t.empty()) return std::nullopt;
  return std::string(t);
}

fs::path references_default_dir() { return app::app_data_dir() / "papers"; }

std::optional<NamedStorageDir> references_named_storage_dir() {
  if (auto s = settings::settings_snapshot(); s) {
    if (auto media = storage_path_setting((*s)->mediaStoragePath))
      return NamedStorageDir{fs::path(*media) / "references", false};
    if (auto refs = storage_path_setting((*s)->referencesStoragePath)) return NamedStorageDir{fs::path(*refs), true};
  }
  return std::nullopt;
}

bool references_storage_entry_is_library(std::string_view name) {
  if (name == "thumbnails") return true;
  if (!name.ends_with(".pdf") || name.size() < 68 || !is_sha256_hex(name.substr(0, 64))) return false;
  std::string_view rest = name.substr(64, name.size() - 68);
  if (rest.empty()) return true;
  if (rest.size() < 2 || rest.front() != '-') return false;
  for (char c : rest.substr(1))
    if (c < '0' || c > '9') return false;
  return true;
}

fs::path references_db_path() {
  (void)app::ensure_app_data_dir();
  return app::app_data_dir() / "references.db";
}

fs::path references_storage_dir() {
  fs::path dir = chosen_storage_dir();
  (void)core::env().create_dirs(dir, core::kPrivateDirMode);
  return dir;
}

bool is_sha256_hex(std::string_view digest) {
  if (digest.size() != 64) return false;
  for (char c : digest)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

std::optional<fs::path> references_pdf_path(std::string_view digest) {
  if (!is_sha256_hex(digest)) return std::nullopt;
  return references_pdf_path_in(references_storage_dir(), digest);
}

std::optional<fs::path> references_pdf_path_in(const fs::path& dir, std::string_view digest) {
  if (!is_sha256_hex(digest)) return std::nullopt;
  fs::path p = dir / (std::string(digest) + ".pdf");
  if (!directly_inside(p, dir)) return std::nullopt;
  return p;
}

std::optional<fs::path> references_thumbnail_path(std::string_view digest) {
  if (!is_sha256_hex(digest)) return std::nullopt;
  fs::path dir = references_storage_dir() / "thumbnails";
  fs::path p = dir / (std::string(digest) + ".jpg");
  if (!directly_inside(p, dir)) return std::nullopt;
  return p;
}

std::optional<std::string> stored_pdf_digest(const fs::path& file) {
  std::string name = file.filename().string();
  if (name.size() != 68 || !name.ends_with(".pdf")) return std::nullopt;
  std::string digest = name.substr(0, 64);
  if (!is_sha256_hex(digest)) return std::nullopt;
  if (!directly_inside(file, chosen_storage_dir())) return std::nullopt;
  return digest;
}

}  // namespace quillon::references
