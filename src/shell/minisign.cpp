#include "shell/minisign.h"

#include <algorithm>
#include <memory>
#include <vector>

#include <openssl/evp.h>

#include "clipboard/base64.h"

namespace quillon::shell {

namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.remove_suffix(1);
  while (!s.empty() && (s.front() == '\n' || s.front() == '\r' || s.front() == ' ')) s.remove_prefix(1);
  return s;
}

std::vector<std::string> lines_of(std::string_view text) {
  std::vector<std::string> out;
  size_t pos = 0;
  while (pos <= text.size()) {
    size_t nl = text.find('\n', pos);
    std::string_view line = text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    out.emplace_back(line);
    if (nl == std::string_view::npos) break;
    pos = nl + 1;
  }
  while (!out.empty() && out.back().empty()) out.pop_back();
  return out;
}

// The text itself when it is already a minisign file, else its base64 decoding.
std::string unwrap_file(std::string_view text) {
  text = trim(text);
  if (text.starts_with("untrusted comment:")) return std::string(text);
  if (auto decoded = clipboard::base64_decode(text)) {
    std::string s(decoded->begin(), decoded->end());
    if (std::string_view(s).starts_with("untrusted comment:")) return s;
  }
  return std::string(text);
}

bool ed25519_verify(const uint8_t* key, const uint8_t* sig, std::string_view message) {
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pkey(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key, 32), EVP_PKEY_free);
  if (!pkey) return false;
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1) return false;
  return EVP_DigestVerify(ctx.get(), sig, 64, reinterpret_cast<const unsigned char*>(message.data()),
                          message.size()) == 1;
}

bool blake2b512(std::string_view message, std::array<uint8_t, 64>& out) {
  unsigned int len = 0;
  return EVP_Digest(message.data(), message.size(), out.data(), &len, EVP_blake2b512(), nullptr) == 1 && len == 64;
}

}  // namespace

core::Result<MinisignPublicKey> minisign_public_key_parse(std::string_view text) {
  std::string file = unwrap_file(text);
  auto lines = lines_of(file);
  std::string key_line = lines.empty() ? "" : lines.back();
  if (lines.size() > 2 || (lines.size() == 2 && !lines[0].starts_with("untrusted comment:")))
    return core::err("the public key is not in the minisign format");
  auto raw = clipboard::base64_decode(trim(key_line));
  if (!raw || raw->size() != 42 || (*raw)[0] != 'E' || (*raw)[1] != 'd')
    return core::err("the public key is not in the minisign format");
  MinisignPublicKey k;
  std::copy(raw->begin() + 2, raw->begin() + 10, k.key_id.begin());
  std::copy(raw->begin() + 10, raw->end(), k.key.begin());
  return k;
}

core::Status minisign_verify(const MinisignPublicKey& key, std::string_view signature, std::string_view message) {
  static constexpr const char* kFormat = "the signature is not in the minisign format";
  auto lines = lines_of(unwrap_file(signature));
  if (lines.size() != 4 || !lines[0].starts_with("untrusted comment:") || !lines[2].starts_with("trusted comment: "))
    return core::err(kFormat);
  auto sig = clipboard::base64_decode(trim(lines[1]));
  auto global = clipboard::base64_decode(trim(lines[3]));
  if (!sig || sig->size() != 74 || !global || global->size() != 64) return core::err(kFormat);
  const uint8_t alg0 = (*sig)[0], alg1 = (*sig)[1];
  if (alg0 != 'E' || (alg1 != 'd' && alg1 != 'D')) return core::err(kFormat);
  if (!std::equal(key.key_id.begin(), key.key_id.end(), sig->begin() + 2))
    return core::err("the update was signed with another key");
  const uint8_t* sig_bytes = sig->data() + 10;
  bool ok = false;
  if (alg1 == 'd') {
    ok = ed25519_verify(key.key.data(), sig_bytes, message);
  } else {
    std::array<uint8_t, 64> digest{};
    ok = blake2b512(message, digest) &&
         ed25519_verify(key.key.data(), sig_bytes,
                        std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size()));
  }
  if (!ok) return core::err("the signature does not match the file");
  // The trusted comment is covered by the global signature.
  std::string signed_comment(reinterpret_cast<const char*>(sig_bytes), 64);
  signed_comment += lines[2].substr(std::string_view("trusted comment: ").size());
  if (!ed25519_verify(key.key.data(), global->data(), signed_comment))
    return core::err("the trusted comment of the signature does not verify");
  return {};
}

}  // namespace quillon::shell
