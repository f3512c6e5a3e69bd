#include "crypto/argon2.h"

#include <argon2.h>

#include <cctype>
#include <charconv>
#include <vector>

#include "crypto/aead.h"

namespace quillon::crypto {

namespace {

constexpr size_t kPhcSaltLen = 16;
constexpr size_t kPhcMinHashLen = 10;
constexpr size_t kPhcMaxHashLen = 64;

std::string reason(int rc) {
  switch (rc) {
    case ARGON2_SALT_TOO_SHORT: return "salt is too short";
    case ARGON2_SALT_TOO_LONG: return "salt is too long";
    case ARGON2_PWD_TOO_LONG: return "password is too long";
    case ARGON2_MEMORY_ALLOCATION_ERROR: return "memory allocation failed";
    default: break;
  }
  std::string m = argon2_error_message(rc);
  if (!m.empty()) m[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(m[0])));
  return m;
}

core::Error derivation_failed(int rc) { return core::err("Key derivation failed: " + reason(rc)); }

// A decimal u32 at the front of `s`, advancing it.
std::optional<uint32_t> take_u32(std::string_view& s) {
  uint32_t v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || p == s.data()) return std::nullopt;
  s.remove_prefix(static_cast<size_t>(p - s.data()));
  return v;
}

bool take(std::string_view& s, std::string_view prefix) {
  if (!s.starts_with(prefix)) return false;
  s.remove_prefix(prefix.size());
  return true;
}

bool b64_symbol(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

// Decoded length of unpadded base64 text; none when the text is not.
std::optional<size_t> unpadded_len(std::string_view t) {
  for (char c : t)
    if (!b64_symbol(c)) return std::nullopt;
  if (t.size() % 4 == 1) return std::nullopt;
  return t.size() / 4 * 3 + (t.size() % 4 ? t.size() % 4 - 1 : 0);
}

}  // namespace

core::Result<Bytes> argon2id_raw(ByteView password, ByteView salt, const Argon2Params& params, size_t out_len,
                                 ByteView secret, ByteView associated) {
  Bytes out(out_len);
  argon2_context ctx{};
  ctx.out = out.data();
  ctx.outlen = static_cast<uint32_t>(out.size());
  ctx.pwd = const_cast<uint8_t*>(password.data());
  ctx.pwdlen = static_cast<uint32_t>(password.size());
  ctx.salt = const_cast<uint8_t*>(salt.data());
  ctx.saltlen = static_cast<uint32_t>(salt.size());
  ctx.secret = const_cast<uint8_t*>(secret.data());
  ctx.secretlen = static_cast<uint32_t>(secret.size());
  ctx.ad = const_cast<uint8_t*>(associated.data());
  ctx.adlen = static_cast<uint32_t>(associated.size());
  ctx.t_cost = params.iterations;
  ctx.m_cost = params.memory_kib;
  ctx.lanes = params.lanes;
  ctx.threads = params.lanes;
  ctx.version = ARGON2_VERSION_13;
  if (int rc = argon2id_ctx(&ctx); rc != ARGON2_OK) {
    wipe(out);
    return derivation_failed(rc);
  }
  return out;
}

core::Result<Key32> argon2id_derive_key(ByteView secret, ByteView salt) {
  auto raw = argon2id_raw(secret, salt, kStrongArgon2, kKeyLen);
  if (!raw) return core::err(raw.error());
  Key32 key;
  std::copy(raw->begin(), raw->end(), key.begin());
  wipe(*raw);
  return key;
}

core::Result<std::string> argon2id_phc_hash_with_salt(std::string_view password, ByteView salt,
                                                      const Argon2Params& p) {
  constexpr uint32_t kHashLen = 32;
  size_t len = argon2_encodedlen(p.iterations, p.memory_kib, p.lanes, static_cast<uint32_t>(salt.size()), kHashLen,
                                 Argon2_id);
  std::vector<char> encoded(len);
  int rc = argon2id_hash_encoded(p.iterations, p.memory_kib, p.lanes, password.data(), password.size(), salt.data(),
                                 salt.size(), kHashLen, encoded.data(), encoded.size());
  if (rc != ARGON2_OK) return derivation_failed(rc);
  return std::string(encoded.data());
}

core::Result<std::string> argon2id_phc_hash(std::string_view password, const Argon2Params& params) {
  Bytes salt = random_bytes(kPhcSaltLen);
  return argon2id_phc_hash_with_salt(password, salt, params);
}

std::optional<PhcInfo> argon2_phc_parse(std::string_view s) {
  PhcInfo info;
  if (!take(s, "$")) return std::nullopt;
  for (const char* alg : {"argon2id", "argon2i", "argon2d"}) {
    std::string_view a = alg;
    if (s.starts_with(a) && s.size() > a.size() && s[a.size()] == '$') {
      info.algorithm = a;
      s.remove_prefix(a.size());
      break;
    }
  }
  if (info.algorithm.empty()) return std::nullopt;
  info.version = 16;
  if (take(s, "$v=")) {
    auto v = take_u32(s);
    if (!v) return std::nullopt;
    info.version = *v;
  }
  if (info.version != 16 && info.version != 19) return std::nullopt;
  if (!take(s, "$m=")) return std::nullopt;
  auto m = take_u32(s);
  if (!m || !take(s, ",t=")) return std::nullopt;
  auto t = take_u32(s);
  if (!t || !take(s, ",p=")) return std::nullopt;
  auto p = take_u32(s);
  if (!p || !take(s, "$")) return std::nullopt;
  info.params = {*m, *t, *p};
  size_t dollar = s.find('$');
  if (dollar == std::string_view::npos) return std::nullopt;
  auto salt = unpadded_len(s.substr(0, dollar));
  auto hash = unpadded_len(s.substr(dollar + 1));
  if (!salt || !hash) return std::nullopt;
  info.salt_len = *salt;
  info.hash_len = *hash;
  return info;
}

bool argon2_phc_verify(std::string_view password, std::string_view phc) {
  auto info = argon2_phc_parse(phc);
  if (!info || info->hash_len < kPhcMinHashLen || info->hash_len > kPhcMaxHashLen) return false;
  argon2_type type = info->algorithm == "argon2id" ? Argon2_id : info->algorithm == "argon2i" ? Argon2_i : Argon2_d;
  std::string encoded(phc);  // the library wants a terminated string
  return argon2_verify(encoded.c_str(), password.data(), password.size(), type) == ARGON2_OK;
}

}  // namespace quillon::crypto
