#include "sync/content_hash.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>

#include "core/json_writer.h"
#include "core/strict_json.h"
#include "crypto/digest.h"
#include "sync/json_value_text.h"

namespace quillon::sync {

namespace {

// Deeper documents are hashed raw rather than parsed.
constexpr uint32_t kCanonicalMaxDepth = 128;
constexpr size_t kV3DigestBytes = 16;

uint64_t rotl(uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

struct SipState {
  uint64_t v0, v1, v2, v3;
  void round() {
    v0 += v1;
    v1 = rotl(v1, 13);
    v1 ^= v0;
    v0 = rotl(v0, 32);
    v2 += v3;
    v3 = rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = rotl(v1, 17);
    v1 ^= v2;
    v2 = rotl(v2, 32);
  }
};

uint64_t load_le64(const unsigned char* p) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

std::string hex_lower(const unsigned char* p, size_t n) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(n * 2);
  for (size_t i = 0; i < n; ++i) {
    out.push_back(kHex[p[i] >> 4]);
    out.push_back(kHex[p[i] & 0xf]);
  }
  return out;
}

bool kind_strips_use_count(SyncFileType kind) {
  return kind == SyncFileType::Snippets || kind == SyncFileType::GeniusSnippets ||
         kind == SyncFileType::UnprotectedPasswords || kind == SyncFileType::Templates;
}

// The parsed document; none when it does not parse or nests too deep.
std::optional<core::JsonValue> parse_tree(std::string_view bytes) {
  auto doc = core::parse_json(bytes, core::JsonForm::Text);
  if (!doc || doc->max_depth > kCanonicalMaxDepth) return std::nullopt;
  return std::move(doc).value();
}

std::optional<nlohmann::json> parse_bounded(std::string_view bytes) {
  auto doc = parse_tree(bytes);
  if (!doc) return std::nullopt;
  return core::to_nlohmann(*doc);
}

// The v3 hashes of recent counter-kind documents by the SHA-256 of their raw
// bytes. Their hash costs a parse and a canonical write, and a pass hashes the
// same bytes more than once (a file unchanged since the last pass, the merge
// result it wrote and reads back next time); the raw digest names the bytes,
// so an entry answers exactly what hashing them again would.
class V3Memo {
 public:
  using Digest = crypto::Sha256;
  std::optional<std::string> find(const Digest& raw) {
    std::lock_guard g(mu_);
    for (const auto& e : entries_)
      if (!e.hash.empty() && e.raw == raw) return e.hash;
    return std::nullopt;
  }
  void keep(const Digest& raw, const std::string& hash) {
    std::lock_guard g(mu_);
    entries_[next_] = Entry{raw, hash};
    next_ = (next_ + 1) % entries_.size();
  }

 private:
  struct Entry {
    Digest raw{};
    std::string hash;  // empty: unused
  };
  std::mutex mu_;
  std::array<Entry, 8> entries_;
  size_t next_ = 0;
};

V3Memo& v3_memo() {
  static V3Memo memo;
  return memo;
}

// Smaller documents hash quickly enough without the memo, and would only
// push the large ones out of it.
constexpr size_t kV3MemoMinBytes = 16 * 1024;

std::string v3_of_canonical(std::string_view canonical) {
  const auto digest = crypto::sha256(crypto::as_bytes(canonical));
  return "v3:" + hex_lower(digest.data(), kV3DigestBytes);
}

}  // namespace

uint64_t siphash(int c, int d, uint64_t k0, uint64_t k1, std::string_view data) {
  SipState s{k0 ^ 0x736f6d6570736575ULL, k1 ^ 0x646f72616e646f6dULL, k0 ^ 0x6c7967656e657261ULL,
             k1 ^ 0x7465646279746573ULL};
  const auto* p = reinterpret_cast<const unsigned char*>(data.data());
  const size_t n = data.size();
  const size_t whole = n - n % 8;
  auto absorb = [&](uint64_t m) {
    s.v3 ^= m;
    for (int i = 0; i < c; ++i) s.round();
    s.v0 ^= m;
  };
  for (size_t i = 0; i < whole; i += 8) absorb(load_le64(p + i));
  uint64_t last = static_cast<uint64_t>(n & 0xff) << 56;
  for (size_t i = 0; i < n % 8; ++i) last |= static_cast<uint64_t>(p[whole + i]) << (8 * i);
  absorb(last);
  s.v2 ^= 0xff;
  for (int i = 0; i < d; ++i) s.round();
  return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

void json_strip_use_count(nlohmann::json& value) {
  if (value.is_array()) {
    for (auto& item : value) json_strip_use_count(item);
  } else if (value.is_object()) {
    value.erase("useCount");
    for (auto& [key, member] : value.items()) json_strip_use_count(member);
  }
}

std::string canonical_json_text(const nlohmann::json& value) { return core::json_write(value, false); }

std::string content_hash_canonical_bytes(SyncFileType kind, std::string_view bytes) {
  if (!kind_strips_use_count(kind)) return std::string(bytes);
  auto doc = parse_tree(bytes);
  if (!doc) return std::string(bytes);
  return json_value_text(*doc, {.canonical = true, .strip_use_count = true});
}

std::string content_hash_v3(SyncFileType kind, std::string_view bytes) {
  if (!kind_strips_use_count(kind) || bytes.size() < kV3MemoMinBytes)
    return v3_of_canonical(content_hash_canonical_bytes(kind, bytes));
  // Every counter kind has the same canonical bytes for the same raw bytes.
  const auto raw = crypto::sha256(crypto::as_bytes(bytes));
  if (auto known = v3_memo().find(raw)) return std::move(*known);
  std::string hash = v3_of_canonical(content_hash_canonical_bytes(kind, bytes));
  v3_memo().keep(raw, hash);
  return hash;
}

std::string content_hash_legacy(std::string_view bytes) {
  std::string input(8, '\0');
  uint64_t len = bytes.size();
  for (int i = 0; i < 8; ++i) input[i] = static_cast<char>((len >> (8 * i)) & 0xff);
  input.append(bytes);
  const uint64_t h = siphash(1, 3, 0, 0, input);
  unsigned char be[8];
  for (int i = 0; i < 8; ++i) be[i] = static_cast<unsigned char>(h >> (56 - 8 * i));
  return hex_lower(be, 8);
}

bool content_hash_matches(SyncFileType kind, std::string_view stored, std::string_view bytes) {
  if (stored.starts_with("v3:")) return stored == content_hash_v3(kind, bytes);
  if (stored.starts_with("v2:"))
    return stored.substr(3) == content_hash_legacy(content_hash_canonical_bytes(kind, bytes));
  return stored == content_hash_legacy(bytes);
}

std::optional<nlohmann::json> canonical_json_for_hash(std::string_view bytes, bool strip_use_count) {
  auto doc = parse_bounded(bytes);
  if (!doc) return std::nullopt;
  if (strip_use_count) json_strip_use_count(*doc);
  if (doc->is_object()) {
    for (auto& [key, member] : doc->items()) {
      if (!member.is_array() || member.size() < 2) continue;
      std::vector<std::pair<std::string, nlohmann::json>> keyed;
      keyed.reserve(member.size());
      for (auto& item : member) keyed.emplace_back(canonical_json_text(item), std::move(item));
      std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
      nlohmann::json sorted = nlohmann::json::array();
      for (auto& [text, item] : keyed) sorted.push_back(std::move(item));
      member = std::move(sorted);
    }
  }
  return doc;
}

}  // namespace quillon::sync
