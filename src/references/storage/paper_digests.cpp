#include "references/storage/paper_digests.h"

#include <cstring>

#include "crypto/aead.h"

namespace quillon::references {

namespace {

using u128 = unsigned __int128;
constexpr uint64_t kPrime = (uint64_t{1} << 61) - 1;
constexpr uint64_t kLow56 = (uint64_t{1} << 56) - 1;

// A value below 2^125 reduced to one below 2^61 + 2 that is the same modulo
// the prime.
uint64_t fold(u128 x) {
  const u128 r = (x & kPrime) + (x >> 61);
  const uint64_t s = static_cast<uint64_t>(r & kPrime) + static_cast<uint64_t>(r >> 61);
  return (s & kPrime) + (s >> 61);
}

uint64_t canonical(uint64_t x) {
  x = (x & kPrime) + (x >> 61);
  return x >= kPrime ? x - kPrime : x;
}

// Seven bytes from `p` (eight are read) as a number below 2^56, so below the
// prime: the text's words.
uint64_t word(const char* p) {
  uint64_t w;
  std::memcpy(&w, p, sizeof w);
  return w & kLow56;
}

constexpr size_t kWords = 8;                // words per step
constexpr size_t kStep = 7 * kWords;        // bytes per step
constexpr size_t kStepRead = kStep + 1;     // bytes a step reads

}  // namespace

PaperDigests::Key PaperDigests::new_key() {
  Key key;
  for (auto* powers : {&key.a, &key.b}) {
    uint64_t point = 0;
    while (point == 0 || point >= kPrime) {
      const crypto::Bytes r = crypto::random_bytes(sizeof point);
      std::memcpy(&point, r.data(), sizeof point);
      point &= (uint64_t{1} << 61) - 1;
    }
    (*powers)[0] = point;
    for (size_t i = 1; i < powers->size(); ++i) (*powers)[i] = canonical(fold(u128((*powers)[i - 1]) * point));
  }
  return key;
}

// h = w1 x^n + w2 x^(n-1) + ... + wn x + length, for the words of the text
// (its last step padded with zeros) at each point, by Horner's rule eight
// words at a time. Different texts give different polynomials (the length
// tells apart a text from its padding), which agree at no more than n of
// the 2^61 - 1 points.
PaperDigests::Digest PaperDigests::digest(const Key& key, std::string_view bytes) {
  uint64_t ha = 0, hb = 0;
  auto step = [&](const char* c) {
    u128 sa = u128(ha) * key.a[kWords - 1], sb = u128(hb) * key.b[kWords - 1];
    for (size_t i = 0; i + 1 < kWords; ++i) {
      const uint64_t w = word(c + 7 * i);
      sa += u128(w) * key.a[kWords - 2 - i];
      sb += u128(w) * key.b[kWords - 2 - i];
    }
    const uint64_t last = word(c + 7 * (kWords - 1));
    ha = fold(sa + last);
    hb = fold(sb + last);
  };
  const char* p = bytes.data();
  size_t left = bytes.size();
  for (; left >= kStepRead; p += kStep, left -= kStep) step(p);
  char tail[2 * kStep] = {};
  std::memcpy(tail, p, left);
  for (const char* t = tail; left > 0; t += kStep, left = left > kStep ? left - kStep : 0) step(t);
  ha = fold(u128(ha) * key.a[0] + bytes.size());
  hb = fold(u128(hb) * key.b[0] + bytes.size());
  return {canonical(ha), canonical(hb)};
}

PaperDigests::PaperDigests(const Key& key, size_t expected) : key_(key) {
  size_t slots = 16;
  while (slots < expected * 2) slots *= 2;
  slots_.assign(slots, 0);
  entries_.reserve(expected);
}

// The slot holding `digest`, or the free one where it would go.
size_t PaperDigests::slot_of(const Digest& digest) const {
  const size_t mask = slots_.size() - 1;
  for (size_t s = (digest[0] ^ (digest[1] << 17)) & mask;; s = (s + 1) & mask) {
    const uint32_t e = slots_[s];
    if (e == 0 || entries_[e - 1].digest == digest) return s;
  }
}

void PaperDigests::grow() {
  slots_.assign(slots_.size() * 2, 0);
  for (size_t i = 0; i < entries_.size(); ++i) slots_[slot_of(entries_[i].digest)] = static_cast<uint32_t>(i + 1);
}

void PaperDigests::add(const Digest& digest, std::string_view id, int64_t updated_at, bool names_file) {
  if ((entries_.size() + 1) * 2 > slots_.size()) grow();
  const size_t s = slot_of(digest);
  if (slots_[s] != 0) return;
  entries_.push_back({digest, ids_.size(), id.size(), updated_at, names_file});
  ids_.append(id);
  slots_[s] = static_cast<uint32_t>(entries_.size());
}

std::optional<PaperDigests::Known> PaperDigests::find(const Digest& digest) const {
  const uint32_t e = slots_[slot_of(digest)];
  if (e == 0) return std::nullopt;
  const Entry& entry = entries_[e - 1];
  return Known{std::string_view(ids_).substr(entry.id_at, entry.id_size), entry.updated_at, entry.names_file};
}

}  // namespace quillon::references
