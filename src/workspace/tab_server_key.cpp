#include "workspace/tab_server_key.h"

#include "app/data_folder.h"
#include "core/env.h"
#include "crypto/aead.h"

namespace quillon::workspace {

namespace {

constexpr size_t kKeyBytes = 32;

bool is_key(std::string_view s) {
  if (s.size() != kKeyBytes * 2) return false;
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

std::string hex(const crypto::Bytes& b) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (uint8_t v : b) {
    out.push_back(kDigits[v >> 4]);
    out.push_back(kDigits[v & 15]);
  }
  return out;
}

}  // namespace

std::filesystem::path tab_server_key_path() { return app::app_data_dir() / kTabServerKeyFile; }

core::Result<std::string> tab_server_key_load_or_create() {
  const auto path = tab_server_key_path();
  auto text = core::env().read_file_if_exists(path);
  if (!text) return core::err("Read tab server key: " + text.error());
  if (*text) {
    std::string k = **text;
    while (!k.empty() && (k.back() == '\n' || k.back() == '\r' || k.back() == ' ')) k.pop_back();
    if (is_key(k)) return k;
  }
  if (auto made = app::ensure_app_data_dir(); !made) return core::err(made.error());
  std::string key = hex(crypto::random_bytes(kKeyBytes));
  if (auto st = core::env().write_file_atomic(path, key); !st) return core::err("Write tab server key: " + st.error());
  return key;
}

}  // namespace quillon::workspace
