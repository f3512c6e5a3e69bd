// The primitives: AES-256-GCM refuses any altered byte, wrapped keys have
// their fixed sizes, base64 is strict, Argon2id matches the published vector
// and the parameters the PHC string states, and held keys stay masked (and
// cannot be kept at all once the masking key failed to lock).
#include <gmock/gmock.h>

#include <string>

#include "app/logger.h"
#include "crypto/aead.h"
#include "crypto/argon2.h"
#include "crypto/base64.h"
#include "crypto/key_protection.h"
#include "support/console_capture.h"
#include "support/temp_dir.h"
#include "support/data_root.h"

namespace quillon::crypto {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

Key32 key_of(uint8_t fill) {
  Key32 k;
  k.fill(fill);
  return k;
}

Bytes hex(std::string_view h) {
  Bytes out;
  for (size_t i = 0; i + 1 < h.size(); i += 3) out.push_back(static_cast<uint8_t>(std::stoul(std::string(h.substr(i, 2)), nullptr, 16)));
  return out;
}

TEST(Aead, AnyAlteredByteWrongKeyOrNonceLengthFailsToOpen) {
  const Key32 key = key_of(7);
  auto sealed = aes_gcm_seal(as_bytes("the entries"), key);
  ASSERT_TRUE(sealed.ok());
  ASSERT_EQ(sealed->nonce.size(), kNonceLen);
  ASSERT_EQ(sealed->ciphertext.size(), 11 + kTagLen);
  auto opened = aes_gcm_open(sealed->ciphertext, sealed->nonce, key);
  ASSERT_TRUE(opened.ok());
  EXPECT_EQ(as_text(*opened), "the entries");

  struct Case {
    const char* what;
    Bytes nonce, ciphertext;
    Key32 key;
  };
  auto flip = [](Bytes b, size_t at) {
    b[at] ^= 0x01;
    return b;
  };
  const Bytes& n = sealed->nonce;
  const Bytes& c = sealed->ciphertext;
  const Case cases[] = {
      {"nonce bit", flip(n, 0), c, key},
      {"last nonce bit", flip(n, 11), c, key},
      {"ciphertext bit", n, flip(c, 0), key},
      {"tag bit", n, flip(c, c.size() - 1), key},
      {"another key", n, c, key_of(8)},
      {"shorter than the tag", n, Bytes(c.begin(), c.begin() + 15), key},
      {"11-byte nonce", Bytes(n.begin(), n.begin() + 11), c, key},
      {"13-byte nonce", [&] { Bytes b = n; b.push_back(0); return b; }(), c, key},
  };
  for (const auto& k : cases) {
    auto r = aes_gcm_open(k.ciphertext, k.nonce, k.key);
    ASSERT_FALSE(r.ok()) << k.what;
    EXPECT_EQ(r.error(), kDecryptionFailed) << k.what;
  }
}

TEST(Aead, EmptyPlaintextIsTheTagAloneAndSealsDifferEachTime) {
  const Key32 key = key_of(1);
  auto a = aes_gcm_seal({}, key);
  auto b = aes_gcm_seal({}, key);
  ASSERT_TRUE(a.ok() && b.ok());
  EXPECT_EQ(a->ciphertext.size(), kTagLen);
  EXPECT_NE(a->nonce, b->nonce);
  EXPECT_NE(a->ciphertext, b->ciphertext);
  auto opened = aes_gcm_open(a->ciphertext, a->nonce, key);
  ASSERT_TRUE(opened.ok());
  EXPECT_TRUE(opened->empty());
}

TEST(Aead, AssociatedDataIsBoundToTheCiphertext) {
  const Key32 key = key_of(3);
  const Bytes nonce(kNonceLen, 9);
  Bytes aad = {'Z', 'C', 'R', 'Y'};
  auto ct = aes_gcm_encrypt_with(as_bytes("payload"), key, nonce, aad);
  ASSERT_TRUE(ct.ok());
  EXPECT_TRUE(aes_gcm_decrypt_with(*ct, key, nonce, aad).ok());
  aad[3] = 'X';
  auto r = aes_gcm_decrypt_with(*ct, key, nonce, aad);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), kDecryptionFailed);
}

TEST(WrappedKeys, HaveFixedSizesAndRefuseAWrongLength) {
  const Key32 wrapping = key_of(2);
  for (uint8_t fill : {0, 0x5a, 0xff}) {
    auto w = key_seal32(key_of(fill), wrapping);
    ASSERT_TRUE(w.ok());
    EXPECT_EQ(w->nonce.size(), 12u);
    EXPECT_EQ(w->ciphertext.size(), 48u);
    EXPECT_EQ(base64_encode(w->nonce).size(), 16u);
    EXPECT_EQ(base64_encode(w->ciphertext).size(), 64u);
    auto back = wrapped_key_open(w->ciphertext, w->nonce, wrapping);
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(*back, key_of(fill));
  }
  auto short_key = aes_gcm_seal(Bytes(31, 4), wrapping);
  ASSERT_TRUE(short_key.ok());
  auto r = wrapped_key_open(short_key->ciphertext, short_key->nonce, wrapping);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Unwrapped key has wrong length");
  auto wrong = wrapped_key_open(short_key->ciphertext, short_key->nonce, key_of(9));
  ASSERT_FALSE(wrong.ok());
  EXPECT_EQ(wrong.error(), kDecryptionFailed);
}

TEST(Base64, DecodesOnlyCanonicalText) {
  const struct {
    const char* text;
    const char* bytes;  // the decoded bytes, or nullptr when refused
    const char* error;
  } cases[] = {
      {"", "", nullptr},
      {"Zg==", "f", nullptr},
      {"Zm8=", "fo", nullptr},
      {"Zm9v", "foo", nullptr},
      {"Zg", nullptr, "Invalid padding"},
      {"Zm8", nullptr, "Invalid padding"},
      {"Zg=", nullptr, "Invalid padding"},
      {"Zm9v=", nullptr, "Invalid padding"},
      {"Zm8==", nullptr, "Invalid padding"},
      {"Z", nullptr, "Invalid input length: 1"},
      {"Z===", nullptr, "Invalid input length: 1"},
      {"Zm9vZ", nullptr, "Invalid input length: 5"},
      {"Zh==", nullptr, "Invalid last symbol 104, offset 1."},
      {"Zm9=", nullptr, "Invalid last symbol 57, offset 2."},
      {"Zm 9v", nullptr, "Invalid symbol 32, offset 2."},
      {"Zm9v\n", nullptr, "Invalid symbol 10, offset 4."},
      {" Zm9v", nullptr, "Invalid symbol 32, offset 0."},
      {"Zm9v\r\nZm9v", nullptr, "Invalid symbol 13, offset 4."},
      {"Z=m9", nullptr, "Invalid symbol 61, offset 1."},
      {"Zm-v", nullptr, "Invalid symbol 45, offset 2."},
      {"Zm\xc3\xa9v", nullptr, "Invalid symbol 195, offset 2."},
  };
  for (const auto& c : cases) {
    auto r = base64_decode(c.text);
    if (c.bytes) {
      ASSERT_TRUE(r.ok()) << c.text << ": " << r.error();
      EXPECT_EQ(as_text(*r), c.bytes);
      EXPECT_EQ(base64_encode(*r), c.text);
    } else {
      ASSERT_FALSE(r.ok()) << c.text;
      EXPECT_EQ(r.error(), std::string("Base64 decode error: ") + c.error) << c.text;
    }
  }
  // A stray byte is named at any offset, in whole groups and in the last one.
  for (size_t n : {30u, 31u, 32u}) {
    const std::string good = base64_encode(random_bytes(n));
    const size_t symbols = good.find('=') == std::string::npos ? good.size() : good.find('=');
    for (size_t at = 0; at < symbols; ++at) {
      std::string text = good;
      text[at] = '*';
      auto r = base64_decode(text);
      ASSERT_FALSE(r.ok()) << text;
      EXPECT_EQ(r.error(), "Base64 decode error: Invalid symbol 42, offset " + std::to_string(at) + ".") << text;
    }
  }
  // Every length round-trips.
  for (size_t n = 0; n < 40; ++n) {
    Bytes b = random_bytes(n);
    auto back = base64_decode(base64_encode(b));
    ASSERT_TRUE(back.ok()) << n;
    EXPECT_EQ(*back, b);
  }
}

// Long texts are decoded many symbols at a time: every byte value in every
// place of a text of several such blocks either is named as stray or decodes
// as the alphabet says, and every length round-trips.
TEST(Base64, EveryByteInEveryPlaceOfALongText) {
  const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  auto by_alphabet = [&](const std::string& text) {
    Bytes out;
    uint32_t acc = 0;
    int bits = 0;
    for (char c : text) {
      acc = (acc << 6) | static_cast<uint32_t>(alphabet.find(c));
      if ((bits += 6) >= 8) out.push_back(static_cast<uint8_t>(acc >> (bits -= 8)));
    }
    return out;
  };
  const std::string good = base64_encode(random_bytes(75));  // 100 symbols, no padding
  for (size_t at = 0; at + 1 < good.size(); ++at)
    for (int b = 0; b < 256; ++b) {
      std::string text = good;
      text[at] = static_cast<char>(b);
      auto r = base64_decode(text);
      if (alphabet.find(static_cast<char>(b)) == std::string::npos) {
        ASSERT_FALSE(r.ok()) << at << " " << b;
        ASSERT_EQ(r.error(), "Base64 decode error: Invalid symbol " + std::to_string(b) + ", offset " +
                                 std::to_string(at) + ".");
      } else {
        ASSERT_TRUE(r.ok()) << at << " " << b << ": " << r.error();
        ASSERT_EQ(*r, by_alphabet(text)) << at << " " << b;
      }
    }
  for (size_t n = 0; n < 400; ++n) {
    Bytes b = random_bytes(n);
    auto back = base64_decode(base64_encode(b));
    ASSERT_TRUE(back.ok()) << n;
    ASSERT_EQ(*back, b) << n;
  }
}

TEST(Argon2, MatchesThePublishedArgon2idVector) {
  // RFC 9106, section 5.3.
  auto tag = argon2id_raw(Bytes(32, 0x01), Bytes(16, 0x02), {32, 3, 4}, 32, Bytes(8, 0x03), Bytes(12, 0x04));
  ASSERT_TRUE(tag.ok()) << tag.error();
  EXPECT_EQ(*tag, hex("0d 64 0d f5 8d 78 76 6c 08 c0 37 a3 4a 8b 53 c9 d0 1e f0 45 2d 75 b6 5e b5 25 20 e9 6b 01 e6 59 "));
}

TEST(Argon2, DerivedKeyUsesTheStatedParametersAndRefusesAShortSalt) {
  const Bytes salt(16, 0x2a);
  auto key = argon2id_derive_key(as_bytes("master"), salt);
  ASSERT_TRUE(key.ok()) << key.error();
  EXPECT_EQ(*argon2id_derive_key(as_bytes("master"), salt), *key);
  // The PHC string of the same password and salt states its parameters and
  // carries the same 32 bytes.
  auto phc = argon2id_phc_hash_with_salt("master", salt, kStrongArgon2);
  ASSERT_TRUE(phc.ok());
  std::string b64 = base64_encode(*key);
  while (!b64.empty() && b64.back() == '=') b64.pop_back();
  EXPECT_EQ(*phc, "$argon2id$v=19$m=65536,t=4,p=4$KioqKioqKioqKioqKioqKg$" + b64);

  EXPECT_TRUE(argon2id_derive_key({}, salt).ok()) << "the empty password is accepted";
  auto short_salt = argon2id_derive_key(as_bytes("master"), Bytes(7, 1));
  ASSERT_FALSE(short_salt.ok());
  EXPECT_EQ(short_salt.error(), "Key derivation failed: salt is too short");
}

TEST(Argon2, PhcStringsVerifyByTheirOwnParameters) {
  auto strong = argon2id_phc_hash("pw");
  auto weak = argon2id_phc_hash("pw", {19456, 2, 1});
  ASSERT_TRUE(strong.ok() && weak.ok());
  EXPECT_THAT(*strong, StartsWith("$argon2id$v=19$m=65536,t=4,p=4$"));
  EXPECT_THAT(*weak, StartsWith("$argon2id$v=19$m=19456,t=2,p=1$"));
  EXPECT_TRUE(argon2_phc_verify("pw", *strong));
  EXPECT_TRUE(argon2_phc_verify("pw", *weak));
  EXPECT_FALSE(argon2_phc_verify("pW", *strong));
  auto info = argon2_phc_parse(*weak);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->algorithm, "argon2id");
  EXPECT_EQ(info->version, 19u);
  EXPECT_EQ(info->params.memory_kib, 19456u);
  EXPECT_EQ(info->params.iterations, 2u);
  EXPECT_EQ(info->salt_len, 16u);
  EXPECT_EQ(info->hash_len, 32u);

  std::string tail = weak->substr(weak->find("$m="));
  for (const std::string& bad : {std::string("$argon2x$v=19") + tail, "$argon2id$v=18" + tail, std::string("garbage"),
                                std::string(""), weak->substr(0, weak->size() - 43) + "AAAAAAAAAA"}) {
    EXPECT_FALSE(argon2_phc_verify("pw", bad)) << bad;
  }
}

class KeyProtection : public ::testing::Test {
 protected:
  void SetUp() override {
    key_protection_reset_for_testing();
    app::session_log_reset_for_testing();
  }
  void TearDown() override {
    key_protection_reset_for_testing();
    app::session_log_reset_for_testing();
  }
};

TEST_F(KeyProtection, HeldKeysAreMaskedBlobsThatGiveTheKeyBack) {
  ASSERT_TRUE(memory_protection_key_cell());
  Key32 key = key_of(0x42);
  auto blob = memory_protection_key(key);
  ASSERT_TRUE(blob.ok());
  EXPECT_EQ(blob->size(), kProtectedKeyLen);
  EXPECT_EQ(std::search(blob->begin(), blob->end(), key.begin(), key.end()), blob->end()) << "the key is not in clear";
  auto back = memory_unprotect(*blob);
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(*back, Bytes(key.begin(), key.end()));
  EXPECT_EQ(key32_from_held_bytes(*blob), key);
  EXPECT_EQ(key32_from_held_bytes(key), key) << "32 held bytes are the key itself";

  Key32 handed = key;
  auto held = held_key_protect(handed);
  ASSERT_TRUE(held.ok());
  EXPECT_EQ(handed, Key32{}) << "the caller's copy is zeroed";
  EXPECT_EQ(key32_from_held_bytes(*held), key);

  testing::ConsoleCapture console;
  EXPECT_FALSE(key32_from_held_bytes({}));
  EXPECT_FALSE(key32_from_held_bytes(Bytes(12, 0)));
  EXPECT_FALSE(key32_from_held_bytes(Bytes(20, 0)));
  Bytes altered = *blob;
  altered[30] ^= 1;
  EXPECT_FALSE(key32_from_held_bytes(altered));
  EXPECT_EQ(console.err_lines(), (std::vector<std::string>{
                                     "[Vault] DPAPI unprotect failed: protected blob too short",
                                     "[Vault] DPAPI unprotect failed: protected blob too short",
                                     std::string("[Vault] DPAPI unprotect failed: ") + std::string(kDecryptionFailed),
                                     std::string("[Vault] DPAPI unprotect failed: ") + std::string(kDecryptionFailed),
                                 }));
}

TEST_F(KeyProtection, AFailedPageLockDisablesEveryProtectionForTheProcess) {
  quillon::testing::TempDir root;
  quillon::testing::TestDataRoot data(root.path());
  app::session_log_init();
  int lock_calls = 0;
  key_protection_reset_for_testing([&](void*, size_t) -> core::Status {
    ++lock_calls;
    return core::err("Cannot allocate memory");
  });
  EXPECT_FALSE(memory_protection_key_cell());
  Key32 key = key_of(5);
  auto p = memory_protection_key(key);
  ASSERT_FALSE(p.ok());
  EXPECT_EQ(p.error(), "in-memory key protection unavailable");
  auto held = held_key_protect(key);
  ASSERT_FALSE(held.ok());
  EXPECT_EQ(held.error(), "in-memory key protection unavailable");
  EXPECT_EQ(key, Key32{});
  auto u = memory_unprotect(Bytes(60, 1));
  ASSERT_FALSE(u.ok());
  EXPECT_EQ(u.error(), "in-memory key protection unavailable");
  EXPECT_FALSE(memory_protection_key_cell());
  EXPECT_EQ(lock_calls, 1) << "no second attempt";

  std::string log = quillon::testing::read_file(*app::session_log_path());
  EXPECT_THAT(log, HasSubstr("ERROR [pid="));
  EXPECT_THAT(log, HasSubstr("[vault] mlock failed for the in-memory masking key; key protection disabled"));
  EXPECT_THAT(log, HasSubstr("[vault] key not kept, vault stays locked: in-memory key protection unavailable"));
}

}  // namespace
}  // namespace quillon::crypto
