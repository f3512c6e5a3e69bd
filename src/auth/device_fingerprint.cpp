#include "auth/device_fingerprint.h"

#include <openssl/sha.h>

#include <cstdlib>

#include <unicode/utf8.h>

#include "auth/auth_session.h"
#include "core/env.h"
#include "platform/macos/system/computer_name.h"

namespace quillon::auth {

namespace {

constexpr const char* kOsName = "macos";
constexpr const char* kArchName = "x86_64";

bool valid_utf8(std::string_view s) {
  int32_t i = 0, n = static_cast<int32_t>(s.size());
  while (i < n) {
    UChar32 c;
    U8_NEXT(reinterpret_cast<const uint8_t*>(s.data()), i, n, c);
    if (c < 0) return false;
  }
  return true;
}

std::string lossy_utf8(std::string_view s) {
  std::string out;
  int32_t i = 0, n = static_cast<int32_t>(s.size());
  while (i < n) {
    int32_t start = i;
    UChar32 c;
    U8_NEXT(reinterpret_cast<const uint8_t*>(s.data()), i, n, c);
    if (c < 0) out += "\xEF\xBF\xBD";
    else out.append(s.substr(static_cast<size_t>(start), static_cast<size_t>(i - start)));
  }
  return out;
}

std::optional<std::string> host_name_raw() { return core::env().host_name(); }

std::string user_name() {
  auto name = core::env().user_name();
  if (!name || name->empty() || !valid_utf8(*name)) return "unknown";
  return *name;
}

bool trim_char(char c) { return c == '"' || c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

}  // namespace

std::optional<std::string> machine_id_from_text(std::string_view text) {
  std::string_view line = text.substr(0, text.find('\n'));
  while (!line.empty() && trim_char(line.front())) line.remove_prefix(1);
  while (!line.empty() && trim_char(line.back())) line.remove_suffix(1);
  if (line.empty()) return std::nullopt;
  return lossy_utf8(line);
}

std::string machine_id_read() {
  if (auto text = core::env().machine_id_text())
    if (auto id = machine_id_from_text(*text)) return *id;
  auto host = host_name_raw();
  return (host ? lossy_utf8(*host) : std::string("unknown")) + ":" + user_name();
}

std::string device_name_compute() {
  if (auto name = platform::macos::computer_name()) return *name;
  auto host = host_name_raw();
  if (host && !host->empty() && valid_utf8(*host)) return *host;
  return "LocalHost";
}

std::string device_fingerprint_source(std::string_view machine_id, std::string_view device_name) {
  std::string text = std::string(machine_id) + ":" + kOsName + ":" + kArchName + ":" + std::string(device_name);
  if (const char* root = std::getenv("ZORVA_DATA_ROOT"); root && *root) text += ":root=" + lossy_utf8(root);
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
