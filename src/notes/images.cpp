#include "notes/images.h"

#include <cstring>

#include "app/data_folder.h"
#include "core/env.h"
#include "core/utf8.h"
#include "crypto/aead.h"
#include "notes/image_fetch.h"
#include "notes/note_text.h"
#include "notes/notes_store.h"
#include "settings/store/settings_store.h"
#include "zcrypt/key_slot.h"

namespace quillon::notes {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kMagic = "ZIMG";
constexpr uint8_t kVersion = 1;
constexpr size_t kHeaderFixed = 6;     // magic, version, L
constexpr size_t kMinTail = 12 + 16;   // nonce and tag
constexpr uint32_t kDirMode = 0700;

bool hex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// 8-4-4-4-12 hexadecimal digits with hyphens.
bool hyphenated(std::string_view s) {
  if (s.size() != 36) return false;
  for (size_t i = 0; i < s.size(); ++i) {
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? s[i] != '-' : !hex(s[i])) return false;
  }
  return true;
}

bool starts_with(crypto::ByteView b, std::string_view prefix) {
  return b.size() >= prefix.size() && std::memcmp(b.data(), prefix.data(), prefix.size()) == 0;
}

}  // namespace

bool notes_image_id_valid(std::string_view id) {
  if (id.size() == 32) {
    for (char c : id)
      if (!hex(c)) return false;
    return true;
  }
  if (id.size() == 36) return hyphenated(id);
  if (id.size() == 38) return id.front() == '{' && id.back() == '}' && hyphenated(id.substr(1, 36));
  if (id.size() == 45) return id.starts_with("urn:uuid:") && hyphenated(id.substr(9));
  return false;
}

std::optional<fs::path> notes_images_media_dir() {
  if (auto s = settings::settings_snapshot(); s && (*s)->mediaStoragePath) {
    std::string_view trimmed = trim_white(*(*s)->mediaStoragePath);
    if (!trimmed.empty()) return fs::path(std::string(trimmed)) / "notes-images";
  }
  return std::nullopt;
}

fs::path notes_images_dir() {
  fs::path dir = notes_images_media_dir().value_or(app::app_data_dir() / "notes_assets");
  (void)core::env().create_dirs(dir, kDirMode);
  return dir;
}

std::pair<fs::path, fs::path> notes_image_paths(std::string_view id) {
  fs::path dir = notes_images_dir();
  return {dir / (std::string(id) + ".zimg"), dir / (std::string(id) + ".png")};
}

core::Result<crypto::Bytes> zimg_seal(crypto::ByteView image) {
  auto key_id = zcrypt::zcrypt_key_id();
  auto key = key_id ? zcrypt::zcrypt_key() : std::nullopt;
  if (!key_id || !key) return core::err("notes key unavailable");
  crypto::WipeOnExit wipe(*key);
  if (key_id->empty() || key_id->size() > 255) return core::err("invalid key id length");
  auto sealed = crypto::aes_gcm_seal(image, *key);
  if (!sealed) return core::err(sealed.error());
  if (sealed->nonce.size() != crypto::kNonceLen) return core::err("unexpected nonce length");
  crypto::Bytes out;
  out.reserve(kHeaderFixed + key_id->size() + sealed->nonce.size() + sealed->ciphertext.size());
  out.insert(out.end(), kMagic.begin(), kMagic.end());
  out.push_back(kVersion);
  out.push_back(static_cast<uint8_t>(key_id->size()));
  out.insert(out.end(), key_id->begin(), key_id->end());
  out.insert(out.end(), sealed->nonce.begin(), sealed->nonce.end());
  out.insert(out.end(), sealed->ciphertext.begin(), sealed->ciphertext.end());
  return out;
}

bool image_bytes_recognised(crypto::ByteView b) {
  if (b.size() < 12) return false;
  return starts_with(b, "\x89PNG\r\n\x1a\n") || starts_with(b, "\xFF\xD8\xFF") || starts_with(b, "GIF87a") ||
         starts_with(b, "GIF89a") || (starts_with(b, "RIFF") && std::memcmp(b.data() + 8, "WEBP", 4) == 0) ||
         starts_with(b, "BM");
}

core::Result<crypto::Bytes> zimg_unseal(crypto::ByteView file) {
  if (!starts_with(file, kMagic)) {
    // Only an image is served as one: random bytes or an emptied file are
    // a damaged file, not a picture. Fewer than four bytes cannot be told
    // from the start of a container or an image, and come back as they are.
    if (file.empty()) return core::err(std::string(kDamagedImagePrefix) + "empty");
    if (file.size() >= kMagic.size() && !image_bytes_recognised(file))
      return core::err(std::string(kDamagedImagePrefix) + "neither a sealed image nor a known image format");
    return crypto::Bytes(file.begin(), file.end());
  }
  if (file.size() < kHeaderFixed) return core::err("truncated ZIMG header");
  if (file[4] != kVersion) return core::err("unsupported ZIMG version " + std::to_string(file[4]));
  const size_t len = file[5];
  if (file.size() < len + kHeaderFixed + kMinTail) return core::err("truncated ZIMG blob");
  std::string container_id(reinterpret_cast<const char*>(file.data()) + kHeaderFixed, len);
  if (!core::utf8_valid(container_id)) return core::err("invalid ZIMG key id");
  if (!container_id.starts_with("nk:")) return core::err("image sealed under unsupported key '" + container_id + "'");
  auto held_id = zcrypt::zcrypt_key_id();
  auto key = held_id ? zcrypt::zcrypt_key() : std::nullopt;
  if (!held_id || !key) return core::err("notes key unavailable (offline session)");
  crypto::WipeOnExit wipe(*key);
  if (container_id != *held_id)
    return core::err("image sealed under a different notes key (" + container_id + " != " + *held_id + ")");
  const size_t nonce_at = kHeaderFixed + len;
  return crypto::aes_gcm_open(file.subspan(nonce_at + crypto::kNonceLen), file.subspan(nonce_at, crypto::kNonceLen),
                              *key);
}

core::Status notes_images_atomic_write(const fs::path& path, crypto::ByteView bytes) {
  if (!path.has_parent_path()) return core::err("atomic_write: path has no parent directory");
  if (!path.has_filename()) return core::err("atomic_write: path has no file name");
  return core::env().write_file_atomic(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

void notes_image_remove_files(std::string_view id) {
  if (!notes_image_id_valid(id)) return;
  auto [sealed, legacy] = notes_image_paths(id);
  (void)core::env().remove_file(sealed);
  (void)core::env().remove_file(legacy);
}

core::Result<crypto::Bytes> zimg_open(const std::string& id) {
  {
    auto snap = notes_store().snapshot();
    bool listed = false;
    for (const auto& n : snap->notes) {
      for (const auto& a : n.images) listed = listed || a.id == id;
      if (listed) break;
    }
    if (!listed) return core::err("Image not registered: " + id);
  }
  auto file = notes_image_fetch(id);
  if (!file) return core::err(file.error());
  auto bytes = core::env().read_file(*file);
  if (!bytes) return core::err("image read failed: " + bytes.error());
  return zimg_unseal(crypto::as_bytes(*bytes));
}

std::string image_extension_of(crypto::ByteView b) {
  if (b.size() >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF) return "jpg";
  if (starts_with(b, "GIF8")) return "gif";
  if (b.size() >= 12 && starts_with(b, "RIFF") && std::memcmp(b.data() + 8, "WEBP", 4) == 0) return "webp";
  if (starts_with(b, "BM")) return "bmp";
  return "png";
}

}  // namespace quillon::notes
