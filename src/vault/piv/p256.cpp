#include "vault/piv/p256.h"

#include <memory>
#include <string>

#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/obj_mac.h>

namespace quillon::vault::piv {
namespace {

struct Free {
  void operator()(EC_GROUP* g) const { EC_GROUP_free(g); }
  void operator()(EC_POINT* p) const { EC_POINT_clear_free(p); }
  void operator()(BIGNUM* b) const { BN_clear_free(b); }
  void operator()(BN_CTX* c) const { BN_CTX_free(c); }
};
template <class T>
using Owned = std::unique_ptr<T, Free>;

Owned<EC_GROUP> curve() { return Owned<EC_GROUP>(EC_GROUP_new_by_curve_name(NID_X9_62_prime256v1)); }

core::Result<Owned<EC_POINT>> decode(const EC_GROUP* g, crypto::ByteView point, std::string_view name, BN_CTX* ctx) {
  if (point.size() != 65 || point[0] != 0x04)
    return core::err(std::string(name) + " is not an uncompressed P-256 point");
  Owned<EC_POINT> p(EC_POINT_new(g));
  if (!p || EC_POINT_oct2point(g, p.get(), point.data(), point.size(), ctx) != 1 ||
      EC_POINT_is_on_curve(g, p.get(), ctx) != 1 || EC_POINT_is_at_infinity(g, p.get()))
    return core::err(std::string(name) + " is not a valid P-256 point");
  return p;
}

crypto::Bytes encode(const EC_GROUP* g, const EC_POINT* p, BN_CTX* ctx) {
  crypto::Bytes out(65);
  EC_POINT_point2oct(g, p, POINT_CONVERSION_UNCOMPRESSED, out.data(), out.size(), ctx);
  return out;
}

}  // namespace

core::Status p256_point_check(crypto::ByteView point, std::string_view name) {
  auto g = curve();
  Owned<BN_CTX> ctx(BN_CTX_new());
  auto p = decode(g.get(), point, name, ctx.get());
  if (!p) return core::err(p.error());
  return core::ok_status();
}

core::Result<P256KeyPair> p256_generate() {
  auto g = curve();
  Owned<BN_CTX> ctx(BN_CTX_new());
  Owned<BIGNUM> k(BN_new());
  Owned<EC_POINT> pub(EC_POINT_new(g.get()));
  const BIGNUM* n = EC_GROUP_get0_order(g.get());
  // Uniform in [1, n-1]: a draw in [0, n-1], redrawn while zero.
  do {
    if (!k || BN_priv_rand_range(k.get(), n) != 1) return core::err("P-256 key generation failed");
  } while (BN_is_zero(k.get()));
  if (!pub || EC_POINT_mul(g.get(), pub.get(), k.get(), nullptr, nullptr, ctx.get()) != 1)
    return core::err("P-256 key generation failed");
  P256KeyPair out;
  out.private_scalar.resize(32);
  BN_bn2binpad(k.get(), out.private_scalar.data(), 32);
  out.public_point = encode(g.get(), pub.get(), ctx.get());
  return out;
}

core::Result<crypto::Bytes> p256_ecdh(crypto::ByteView private_scalar, crypto::ByteView point) {
  auto g = curve();
  Owned<BN_CTX> ctx(BN_CTX_new());
  auto peer = decode(g.get(), point, "Peer key", ctx.get());
  if (!peer) return core::err(peer.error());
  Owned<BIGNUM> k(BN_bin2bn(private_scalar.data(), static_cast<int>(private_scalar.size()), nullptr));
  Owned<EC_POINT> shared(EC_POINT_new(g.get()));
  Owned<BIGNUM> x(BN_new());
  if (!k || !shared || !x || EC_POINT_mul(g.get(), shared.get(), nullptr, peer.value().get(), k.get(), ctx.get()) != 1 ||
      EC_POINT_is_at_infinity(g.get(), shared.get()) ||
      EC_POINT_get_affine_coordinates(g.get(), shared.get(), x.get(), nullptr, ctx.get()) != 1)
    return core::err("P-256 key agreement failed");
  crypto::Bytes out(32);
  BN_bn2binpad(x.get(), out.data(), 32);
  return out;
}

}  // namespace quillon::vault::piv
