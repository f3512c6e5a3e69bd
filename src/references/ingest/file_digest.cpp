#include "references/ingest/file_digest.h"

#include <openssl/evp.h>

#include <fmt/format.h>

#include "core/env.h"

namespace quillon::references {

Sha256::Sha256() : ctx_(EVP_MD_CTX_new()) {
  EVP_DigestInit_ex(static_cast<EVP_MD_CTX*>(ctx_), EVP_sha256(), nullptr);
}

Sha256::~Sha256() { EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(ctx_)); }

void Sha256::update(std::string_view bytes) {
  EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(ctx_), bytes.data(), bytes.size());
}

std::string Sha256::hex() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  EVP_DigestFinal_ex(static_cast<EVP_MD_CTX*>(ctx_), digest, &n);
  std::string out;
  out.reserve(2 * n);
  for (unsigned int i = 0; i < n; ++i) out += fmt::format("{:02x}", digest[i]);
  return out;
}

core::Result<std::string> sha256_file_hex(const std::filesystem::path& path) {
  auto file = core::env().open_readable(path);
  if (!file) return core::err("Open PDF: " + file.error());
  if (!*file) return core::err("Open PDF: No such file or directory");
  Sha256 sha;
  std::string buf(kDigestChunkBytes, '\0');
  for (;;) {
    auto n = (*file)->read(buf.data(), buf.size());
    if (!n) return core::err("Read PDF: " + n.error());
    if (*n == 0) break;
    sha.update(std::string_view(buf.data(), *n));
  }
  return sha.hex();
}

}  // namespace quillon::references
