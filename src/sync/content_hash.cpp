#include "sync/content_hash.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstring>
#include <mutex>
#include <optional>

#include "core/json_writer.h"
#include "core/strict_json.h"
#include "core/thread.h"
#include "core/utf8.h"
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

// The canonical bytes written straight from the text, without building the
// document tree (about half the time of a parse and a write), for the
// documents the stores write: containers, strings whose escapes the writer
// writes the same way (\" \\ \b \f \n \r \t, and \/ written as /), keys
// without escapes, numbers the reader reads in range, true, false, null.
// Anything else (a \u escape, an escaped key, a number out of range, nesting
// past the limit, text that does not parse) answers false and is taken
// through the tree, so the bytes are those of parse_tree and json_value_text
// in every case.
//
// The items of a long array (the list of a large document) are written in
// parts side by side. The array's bytes are cut where a line starts with the
// first item's indentation and its first byte: a raw line break is never
// inside a string, so such a place may start an item. Each part is written
// from its cut as the array's items, and a part counts only when the one
// before it ends exactly at its cut (so the cut is an item of this array, and
// the part was read from the state the whole pass would have there); any
// other outcome writes the array again in one pass, as without parts.
class DirectCanonical {
 public:
  // `stop`, when given, ends the pass early (document() is false) once set.
  DirectCanonical(std::string_view text, std::string& out, const std::atomic<bool>* stop = nullptr)
      : s_(text), out_(out), stop_(stop) {}

  bool document() {
    out_.reserve(s_.size());
    skip_ws();
    if (!value(0)) return false;
    skip_ws();
    return pos_ == s_.size();
  }

 private:
  struct Member {
    std::string_view key;  // raw bytes, no escapes
    size_t begin, end;     // ",\"key\":value" in out_
  };

  void skip_ws() {
    while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\t' || s_[pos_] == '\n' || s_[pos_] == '\r')) ++pos_;
  }

  bool literal(std::string_view word) {
    if (s_.substr(pos_, word.size()) != word) return false;
    pos_ += word.size();
    out_.append(word);
    return true;
  }

  bool value(uint32_t level) {
    if (pos_ >= s_.size()) return false;
    switch (s_[pos_]) {
      case 'n': return literal("null");
      case 't': return literal("true");
      case 'f': return literal("false");
      case '"': return string(false).has_value();
      case '[': return array(level + 1);
      case '{': return object(level + 1);
      default: return number();
    }
  }

  // A number read as the reader reads it and written as the writer writes
  // that value: an integer of up to 18 digits is its own text, any other
  // number goes through the writer.
  bool number() {
    const size_t start = pos_;
    const bool negative = s_[pos_] == '-';
    if (negative) ++pos_;
    const size_t digits = pos_;
    while (digit_at(pos_)) ++pos_;
    const size_t n = pos_ - digits;
    if (n == 0 || (n > 1 && s_[digits] == '0')) return false;
    bool is_float = false;
    if (pos_ < s_.size() && s_[pos_] == '.') {
      is_float = true;
      if (!digit_at(++pos_)) return false;
      while (digit_at(pos_)) ++pos_;
    }
    if (pos_ < s_.size() && (s_[pos_] == 'e' || s_[pos_] == 'E')) {
      is_float = true;
      ++pos_;
      if (pos_ < s_.size() && (s_[pos_] == '+' || s_[pos_] == '-')) ++pos_;
      if (!digit_at(pos_)) return false;
      while (digit_at(pos_)) ++pos_;
    }
    const std::string_view text = s_.substr(start, pos_ - start);
    if (!is_float && n <= 18 && !(negative && n == 1 && s_[digits] == '0')) {
      out_.append(text);
      return true;
    }
    // Integers past 18 digits, -0, fractions and exponents: the value the
    // reader keeps, written by the writer; a number out of range goes
    // through the tree.
    core::JsonWriter w(out_, false);
    if (!is_float) {
      uint64_t mag = 0;
      auto res = std::from_chars(s_.data() + digits, s_.data() + pos_, mag);
      if (res.ec == std::errc() && res.ptr == s_.data() + pos_) {
        if (!negative) {
          w.uint(mag);
          return true;
        }
        if (mag != 0 && mag <= (uint64_t{1} << 63)) {
          w.sint(mag == (uint64_t{1} << 63) ? INT64_MIN : -static_cast<int64_t>(mag));
          return true;
        }
      }
    }
    double d = 0;
    auto res = std::from_chars(text.data(), text.data() + text.size(), d);
    if (res.ec != std::errc() || std::isinf(d)) return false;
    w.f64(d);
    return true;
  }

  bool digit_at(size_t i) const { return i < s_.size() && s_[i] >= '0' && s_[i] <= '9'; }

  // A string at pos_, written to out_ in the writer's form; the raw bytes
  // between the quotes when it has no escape. None when the string is not
  // taken here. A key must have no escape, since keys are ordered by their
  // unescaped bytes.
  std::optional<std::string_view> string(bool key) {
    const size_t body = ++pos_;
    const size_t out_body = out_.size() + 1;
    out_.push_back('"');
    size_t run = pos_;
    bool high = false, escaped = false;
    for (;;) {
      pos_ = core::json_skip_plain_string_bytes(s_, pos_, high);
      if (pos_ >= s_.size()) return std::nullopt;
      const auto c = static_cast<unsigned char>(s_[pos_]);
      if (c == '"') break;
      if (c < 0x20) return std::nullopt;
      if (c >= 0x80) high = true;
      if (c != '\\') {
        ++pos_;
        continue;
      }
      if (key || pos_ + 1 >= s_.size()) return std::nullopt;
      const char e = s_[pos_ + 1];
      if (e == '/') {
        out_.append(s_.substr(run, pos_ - run));
        out_.push_back('/');
        pos_ += 2;
        run = pos_;
      } else if (e == '"' || e == '\\' || e == 'b' || e == 'f' || e == 'n' || e == 'r' || e == 't') {
        pos_ += 2;
      } else {
        return std::nullopt;
      }
      escaped = true;
    }
    out_.append(s_.substr(run, pos_ - run));
    ++pos_;
    // The escapes are ASCII on both sides, so the text between the quotes
    // holds the unescaped string's non-ASCII bytes in the same runs.
    if (high && !core::utf8_valid(std::string_view(out_).substr(out_body))) return std::nullopt;
    out_.push_back('"');
    if (escaped) return std::string_view();
    return s_.substr(body, pos_ - 1 - body);
  }

  bool enter(uint32_t level) {
    if (level > kCanonicalMaxDepth) return false;
    out_.push_back(s_[pos_++]);
    skip_ws();
    return pos_ < s_.size();
  }

  bool array(uint32_t level) {
    if (!enter(level)) return false;
    if (s_[pos_] != ']') {
      const size_t from = pos_;
      for (bool first = true;; first = false) {
        if (!first) out_.push_back(',');
        if (!value(level)) return false;
        skip_ws();
        if (pos_ >= s_.size()) return false;
        if (s_[pos_] == ']') break;
        if (s_[pos_] != ',') return false;
        ++pos_;
        skip_ws();
        if (whole_ && pos_ - from >= kLongArrayBytes && rest_in_parts(level)) break;
        if (stop_ && stop_->load(std::memory_order_relaxed)) return false;
      }
    }
    ++pos_;
    out_.push_back(']');
    return true;
  }

  bool object(uint32_t level) {
    const size_t open = out_.size();
    if (!enter(level)) return false;
    const size_t base = members_.size();
    if (s_[pos_] != '}') {
      for (;;) {
        if (s_[pos_] != '"') return false;
        const size_t begin = out_.size();
        out_.push_back(',');
        auto key = string(true);
        if (!key) return false;
        out_.push_back(':');
        skip_ws();
        if (pos_ >= s_.size() || s_[pos_] != ':') return false;
        ++pos_;
        skip_ws();
        if (!value(level)) return false;
        if (*key == "useCount")
          out_.resize(begin);
        else
          members_.push_back({*key, begin, out_.size()});
        skip_ws();
        if (pos_ >= s_.size()) return false;
        if (s_[pos_] == '}') break;
        if (s_[pos_] != ',') return false;
        ++pos_;
        skip_ws();
        if (pos_ >= s_.size() || s_[pos_] != '"') return false;
      }
    }
    ++pos_;
    finish_object(open, base);
    members_.resize(base);
    out_.push_back('}');
    return true;
  }

  // Puts the members written since `base` in byte order of their keys, a
  // repeated key keeping its last value, and drops the first one's comma.
  void finish_object(size_t open, size_t base) {
    Member* m = members_.data() + base;
    const size_t n = members_.size() - base;
    if (n == 0) return;
    bool ordered = true;
    for (size_t i = 1; i < n && ordered; ++i) ordered = m[i - 1].key < m[i].key;
    if (ordered) {
      out_.erase(open + 1, 1);
      return;
    }
    order_.resize(n);
    for (size_t i = 0; i < n; ++i) order_[i] = i;
    std::stable_sort(order_.begin(), order_.end(), [m](size_t a, size_t b) { return m[a].key < m[b].key; });
    scratch_.clear();
    for (size_t i = 0; i < n; ++i) {
      if (i + 1 < n && m[order_[i + 1]].key == m[order_[i]].key) continue;
      const Member& kept = m[order_[i]];
      const size_t comma = scratch_.empty() ? 1 : 0;  // the first member has none
      scratch_.append(out_, kept.begin + comma, kept.end - kept.begin - comma);
    }
    out_.replace(open + 1, out_.size() - open - 1, scratch_);
  }

  // The rest of a long array's items, from pos_ (the first byte of an item
  // after the first), written in parts up to the closing bracket, with pos_
  // left on it; false with out_ and pos_ as they were when the rest is too
  // short for parts, no cut is found, or the parts do not join up. Tried
  // once per document.
  bool rest_in_parts(uint32_t level) {
    whole_ = false;
    const size_t first = pos_, rest = s_.size() - first;
    const size_t parts = std::min(kMostParts, rest / kPartBytes);
    if (parts < 2) return false;
    size_t line = first;
    while (line > 0 && (s_[line - 1] == ' ' || s_[line - 1] == '\t')) --line;
    if (line == 0 || s_[line - 1] != '\n') return false;
    const std::string start = std::string(s_.substr(line - 1, first - line + 1)) + s_[first];
    std::vector<size_t> cuts = {first};
    for (size_t k = 1; k < parts; ++k) {
      const size_t found = s_.find(start, std::max(first + rest * k / parts, cuts.back() + 1));
      if (found == std::string_view::npos) break;
      cuts.push_back(found + start.size() - 1);
    }
    if (cuts.size() < 2) return false;
    cuts.push_back(std::string_view::npos);  // the last part runs to the bracket

    std::atomic<bool> given_up = false;
    std::vector<std::string> texts(cuts.size() - 1);
    std::vector<char> ok(texts.size(), 0);
    std::vector<size_t> ends(texts.size(), 0);
    auto run = [&](size_t k) {
      // A part's text is its own string until it is done: the strings side
      // by side in `texts` share cache lines, and each append writes the size.
      std::string text;
      std::string& out = k == 0 ? out_ : text;
      if (k != 0) out.reserve(std::min(s_.size(), cuts[k + 1]) - cuts[k]);
      DirectCanonical part(s_, out, stop_);
      part.whole_ = false;
      part.pos_ = cuts[k];
      ok[k] = part.items_until(level, cuts[k + 1], given_up);
      ends[k] = part.pos_;
      if (!ok[k]) given_up = true;
      if (k != 0) texts[k] = std::move(text);
    };
    const size_t out_at = out_.size();
    out_.push_back(',');
    core::run_parts(texts.size(), "sync-hash-part", run);
    const bool joined = std::all_of(ok.begin(), ok.end(), [](char c) { return c != 0; });
    if (!joined) {
      out_.resize(out_at);
      pos_ = first;
      return false;
    }
    for (size_t k = 1; k < texts.size(); ++k) {
      out_.push_back(',');
      out_.append(texts[k]);
    }
    pos_ = ends.back();
    return true;
  }

  // Items of the array at `level` from pos_, each after the first preceded
  // by a comma in out_, until the next item would start at `stop` (true, with
  // pos_ there), or, without a stop, until the closing bracket (true, with
  // pos_ on it). Anything else is false: the text does not read, the array
  // ends before `stop`, an item runs over it, or another part gave up.
  bool items_until(uint32_t level, size_t stop, const std::atomic<bool>& given_up) {
    for (bool first = true;; first = false) {
      if (given_up.load(std::memory_order_relaxed) || (stop_ && stop_->load(std::memory_order_relaxed))) return false;
      if (!first) out_.push_back(',');
      if (!value(level)) return false;
      skip_ws();
      if (pos_ >= s_.size()) return false;
      if (s_[pos_] == ']') return stop == std::string_view::npos;
      if (s_[pos_] != ',') return false;
      ++pos_;
      skip_ws();
      if (pos_ == stop) return true;
      if (pos_ > stop) return false;
    }
  }

  // An array is long once its items so far take this many bytes; then each
  // part of the rest is at least kPartBytes.
  static constexpr size_t kLongArrayBytes = 16 * 1024;
  static constexpr size_t kPartBytes = 128 * 1024;
  static constexpr size_t kMostParts = 4;

  std::string_view s_;
  std::string& out_;
  const std::atomic<bool>* stop_;
  size_t pos_ = 0;
  bool whole_ = true;  // this pass reads the whole document (not a part of an array)
  std::vector<Member> members_;
  std::vector<size_t> order_;
  std::string scratch_;
};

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
  void keep(const Digest& raw, size_t size, const std::string& hash) {
    std::lock_guard g(mu_);
    entries_[next_] = Entry{raw, size, hash};
    next_ = (next_ + 1) % entries_.size();
  }
  // Whether an entry is of bytes of this length (else no bytes of this
  // length are known).
  bool holds_size(size_t size) {
    std::lock_guard g(mu_);
    for (const auto& e : entries_)
      if (!e.hash.empty() && e.size == size) return true;
    return false;
  }

 private:
  struct Entry {
    Digest raw{};
    size_t size = 0;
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

namespace {

// The canonical bytes; none only when `stop` was set before they were done.
std::optional<std::string> canonical_bytes(SyncFileType kind, std::string_view bytes, const std::atomic<bool>* stop) {
  if (!kind_strips_use_count(kind)) return std::string(bytes);
  std::string direct;
  if (DirectCanonical(bytes, direct, stop).document()) return direct;
  if (stop && stop->load()) return std::nullopt;
  auto doc = parse_tree(bytes);
  if (!doc) return std::string(bytes);
  return json_value_text(*doc, {.canonical = true, .strip_use_count = true});
}

// From this size on the digest of the raw bytes is taken beside the
// canonical bytes rather than before them.
constexpr size_t kV3DigestBesideBytes = 256 * 1024;

}  // namespace

std::string content_hash_canonical_bytes(SyncFileType kind, std::string_view bytes) {
  return *canonical_bytes(kind, bytes, nullptr);
}

std::string content_hash_v3(SyncFileType kind, std::string_view bytes) {
  if (!kind_strips_use_count(kind) || bytes.size() < kV3MemoMinBytes)
    return v3_of_canonical(content_hash_canonical_bytes(kind, bytes));
  // Every counter kind has the same canonical bytes for the same raw bytes.
  // The raw digest is taken first, and the memo may answer. Only a large
  // document of a length the memo holds none of (so certainly new bytes) has
  // its digest taken on a thread of its own while this one writes the
  // canonical bytes; those stop should the memo know the bytes after all
  // (here, the digest first, when the thread cannot start).
  crypto::Sha256 raw{};
  std::optional<std::string> known;
  std::atomic<bool> found = false;
  auto look_up = [&] {
    raw = crypto::sha256(crypto::as_bytes(bytes));
    known = v3_memo().find(raw);
    if (known) found = true;
  };
  core::Result<core::NamedThread> digest = core::err("small");
  if (bytes.size() >= kV3DigestBesideBytes && !v3_memo().holds_size(bytes.size()))
    digest = core::spawn_thread("sync-hash-raw", core::kDefaultThreadStack, look_up);
  if (!digest) {
    look_up();
    if (known) return std::move(*known);
  }
  auto canonical = canonical_bytes(kind, bytes, &found);
  if (digest) digest->join();
  if (known) return std::move(*known);
  std::string hash = v3_of_canonical(*canonical);
  v3_memo().keep(raw, bytes.size(), hash);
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
