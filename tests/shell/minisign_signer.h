// Test support: a fresh Ed25519 key pair and minisign-format public keys and
// signatures made with it, so tests can sign update archives the way a
// release is signed.
#pragma once

#include <openssl/evp.h>

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "clipboard/base64.h"

namespace quillon::shell::signing {

class MinisignSigner {
 public:
  explicit MinisignSigner(std::array<uint8_t, 8> key_id = {1, 2, 3, 4, 5, 6, 7, 8}) : key_id_(key_id) {
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
    EVP_PKEY_keygen_init(ctx);
    EVP_PKEY* k = nullptr;
    EVP_PKEY_keygen(ctx, &k);
    EVP_PKEY_CTX_free(ctx);
    key_.reset(k);
  }

  // The public-key file in base64, as the configuration and updater.json carry it.
  std::string public_key_b64() const {
    std::array<uint8_t, 32> pk{};
    size_t len = pk.size();
    EVP_PKEY_get_raw_public_key(key_.get(), pk.data(), &len);
    clipboard::Bytes line{'E', 'd'};
    line.insert(line.end(), key_id_.begin(), key_id_.end());
    line.insert(line.end(), pk.begin(), pk.end());
    std::string file = "untrusted comment: minisign public key\n" + clipboard::base64_encode(line) + "\n";
    return clipboard::base64_encode(clipboard::Bytes(file.begin(), file.end()));
  }

  // The signature file of `message` in base64, as a manifest carries it.
  std::string sign_b64(std::string_view message, std::string trusted = "timestamp:1700000000\tfile:update.tar.gz") const {
    auto sig = raw_sign(message);
    clipboard::Bytes line{'E', 'd'};
    line.insert(line.end(), key_id_.begin(), key_id_.end());
    line.insert(line.end(), sig.begin(), sig.end());
    std::string global_msg(sig.begin(), sig.end());
    global_msg += trusted;
    auto global = raw_sign(global_msg);
    std::string file = "untrusted comment: signature from minisign secret key\n" + clipboard::base64_encode(line) +
                       "\ntrusted comment: " + trusted + "\n" + clipboard::base64_encode(clipboard::Bytes(global.begin(), global.end())) + "\n";
    return clipboard::base64_encode(clipboard::Bytes(file.begin(), file.end()));
  }

 private:
  std::vector<uint8_t> raw_sign(std::string_view message) const {
    std::vector<uint8_t> sig(64);
    size_t len = sig.size();
    EVP_MD_CTX* md = EVP_MD_CTX_new();
    EVP_DigestSignInit(md, nullptr, nullptr, nullptr, key_.get());
    EVP_DigestSign(md, sig.data(), &len, reinterpret_cast<const unsigned char*>(message.data()), message.size());
    EVP_MD_CTX_free(md);
    return sig;
  }

  struct Free {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
  };
  std::array<uint8_t, 8> key_id_;
  std::unique_ptr<EVP_PKEY, Free> key_;
};

}  // namespace quillon::shell::signing
