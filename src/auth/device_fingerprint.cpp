#include "auth/device_fingerprint.h"

#include <openssl/sha.h>

#include <cstdlib>

#include "auth/auth_session.h"
#include "core/env.h"
#include "core/utf8.h"
#include "platform/macos/system/computer_name.h"

namespace quillon::auth {

namespace {

constexpr const char* kOsName = "macos";
constexpr const char* kArchName = "x86_64";

std::optional<std::string> host_name_raw() { return core::env().host_name(); }

std::string user_name() {
  auto name = core::env().user_name();
  if (!name || name->empty() || !core::utf8_valid(*name)) return "unknown";
  return *name;
}

bool trim_char(char c) { return c == '"' || c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

}  // namespace

std::optional<std::string> machine_id_from_text(std::string_view text) {
  std::string_view line = text.substr(0, text.find('\n'));
  while (!line.empty() && trim_char(line.front())) line.remove_prefix(1);
  while (!line.empty() && trim_char(line.back())) line.remove_suffix(1);
  if (line.empty()) return std::nullopt;
  return core::utf8_lossy(line);
}

std::string machine_id_read() {
  if (auto text = core::env().machine_id_text())
    if (auto id = machine_id_from_text(*text)) return *id;
  auto host = host_name_raw();
  return (host ? core::utf8_lossy(*host) : std::string("unknown")) + ":" + user_name();
}

std::string device_name_compute() {
  if (auto name = platform::macos::computer_name()) return *name;
  auto host = host_name_raw();
  if (host && !host->empty() && core::utf8_valid(*host)) return *host;
  return "LocalHost";
}

std::string device_fingerprint_source(std::string_view machine_id, std::string_view device_name) {
  std::string text = std::string(machine_id) + ":" + kOsName + ":" + kArchName + ":" + std::string(device_name);
  if (auto root = core::env().data_root().named) text += ":root=" + core::utf8_lossy(root->native());
  return text;
}

std::string device_fingerprint_compute() {
  std::string text = device_fingerprint_source(machine_id_read(), device_name_compute());
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(64);
  for (unsigned char b : digest) {
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

std::string device_fingerprint() {
  if (auto s = auth_session_get()) return s->device_fingerprint;
  return device_fingerprint_compute();
}

}  // namespace quillon::auth
