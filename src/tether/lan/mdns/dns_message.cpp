#include "tether/lan/mdns/dns_message.h"

#include <map>

namespace quillon::tether::mdns {

namespace {

constexpr size_t kMaxLabel = 63;
constexpr size_t kMaxName = 255;
constexpr uint16_t kClassIn = 1;

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// "a\.b.c." -> {"a.b", "c"}
core::Result<std::vector<std::string>> split_labels(std::string_view name) {
  std::vector<std::string> labels;
  std::string cur;
  for (size_t i = 0; i < name.size(); ++i) {
    char c = name[i];
    if (c == '\\' && i + 1 < name.size()) {
      cur.push_back(name[++i]);
    } else if (c == '.') {
      if (cur.empty()) return core::err("empty label in " + std::string(name));
      labels.push_back(std::move(cur));
      cur.clear();
    } else {
      cur.push_back(c);
    }
  }
  if (!cur.empty()) labels.push_back(std::move(cur));
  for (const auto& l : labels)
    if (l.size() > kMaxLabel) return core::err("label over 63 bytes");
  return labels;
}

std::string join_labels(const std::vector<std::string>& labels, size_t from) {
  std::string out;
  for (size_t i = from; i < labels.size(); ++i) {
    for (char c : labels[i]) {
      if (c == '.' || c == '\\') out.push_back('\\');
      out.push_back(c);
    }
    out.push_back('.');
  }
  return out;
}

std::string lower_text(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = lower(c);
  return out;
}

class Writer {
 public:
  void u8(uint8_t v) { out_.push_back(static_cast<char>(v)); }
  void u16(uint16_t v) {
    u8(static_cast<uint8_t>(v >> 8));
    u8(static_cast<uint8_t>(v & 0xff));
  }
  void u32(uint32_t v) {
    u16(static_cast<uint16_t>(v >> 16));
    u16(static_cast<uint16_t>(v & 0xffff));
  }
  core::Status name(std::string_view text) {
    auto labels = split_labels(text);
    if (!labels) return core::err(labels.error());
    for (size_t i = 0; i < labels->size(); ++i) {
      const std::string suffix = lower_text(join_labels(*labels, i));
      if (auto it = seen_.find(suffix); it != seen_.end()) {
        u16(static_cast<uint16_t>(0xc000 | it->second));
        return core::ok_status();
      }
      if (out_.size() < 0x3fff) seen_[suffix] = static_cast<uint16_t>(out_.size());
      u8(static_cast<uint8_t>((*labels)[i].size()));
      out_ += (*labels)[i];
    }
    u8(0);
    return core::ok_status();
  }
  size_t size() const { return out_.size(); }
  void patch_u16(size_t at, uint16_t v) {
    out_[at] = static_cast<char>(v >> 8);
    out_[at + 1] = static_cast<char>(v & 0xff);
  }
  std::string take() { return std::move(out_); }

 private:
  std::string out_;
  std::map<std::string, uint16_t> seen_;
};

core::Status write_record(Writer& w, const Record& r) {
  if (auto st = w.name(r.name); !st) return st;
  w.u16(r.type);
  w.u16(static_cast<uint16_t>(kClassIn | (r.cache_flush ? 0x8000 : 0)));
  w.u32(r.ttl);
  const size_t len_at = w.size();
  w.u16(0);
  const size_t start = w.size();
  switch (r.type) {
    case kTypePtr:
      if (auto st = w.name(r.target); !st) return st;
      break;
    case kTypeSrv:
      w.u16(r.priority);
      w.u16(r.weight);
      w.u16(r.port);
      if (auto st = w.name(r.target); !st) return st;
      break;
    case kTypeTxt:
      if (r.txt.empty()) w.u8(0);  // an empty TXT record holds one empty string
      for (const auto& s : r.txt) {
        if (s.size() > 255) return core::err("TXT string over 255 bytes");
        w.u8(static_cast<uint8_t>(s.size()));
        for (char c : s) w.u8(static_cast<uint8_t>(c));
      }
      break;
    case kTypeA:
      for (uint8_t b : r.address) w.u8(b);
      break;
    default:
      return core::err("record type " + std::to_string(r.type) + " not written");
  }
  w.patch_u16(len_at, static_cast<uint16_t>(w.size() - start));
  return core::ok_status();
}

class Reader {
 public:
  explicit Reader(std::string_view b) : b_(b) {}
  bool has(size_t n) const { return at_ + n <= b_.size(); }
  size_t at() const { return at_; }
  void seek(size_t at) { at_ = at; }
  core::Result<uint8_t> u8() {
    if (!has(1)) return core::err("truncated message");
    return static_cast<uint8_t>(b_[at_++]);
  }
  core::Result<uint16_t> u16() {
    if (!has(2)) return core::err("truncated message");
    uint16_t v = static_cast<uint16_t>((static_cast<uint8_t>(b_[at_]) << 8) | static_cast<uint8_t>(b_[at_ + 1]));
    at_ += 2;
    return v;
  }
  core::Result<uint32_t> u32() {
    auto hi = u16();
    if (!hi) return core::err(hi.error());
    auto lo = u16();
    if (!lo) return core::err(lo.error());
    return (static_cast<uint32_t>(*hi) << 16) | *lo;
  }
  // A name at the current position; the position moves past its first
  // pointer or its end byte.
  core::Result<std::string> name() {
    std::vector<std::string> labels;
    size_t pos = at_, resume = 0, total = 0;
    bool jumped = false;
    while (true) {
      if (pos >= b_.size()) return core::err("truncated name");
      const uint8_t len = static_cast<uint8_t>(b_[pos]);
      if ((len & 0xc0) == 0xc0) {
        if (pos + 1 >= b_.size()) return core::err("truncated name");
        const size_t target = static_cast<size_t>(((len & 0x3f) << 8) | static_cast<uint8_t>(b_[pos + 1]));
        if (target >= pos) return core::err("name pointer does not point back");
        if (!jumped) resume = pos + 2;
        jumped = true;
        pos = target;
        continue;
      }
      if (len & 0xc0) return core::err("bad label type");
      if (len == 0) {
        if (!jumped) resume = pos + 1;
        break;
      }
      if (pos + 1 + len > b_.size()) return core::err("truncated name");
      total += len + 1;
      if (total > kMaxName) return core::err("name over 255 bytes");
      labels.emplace_back(b_.substr(pos + 1, len));
      pos += 1 + len;
    }
    at_ = resume;
    return join_labels(labels, 0);
  }
  std::string_view bytes(size_t n) {
    auto v = b_.substr(at_, n);
    at_ += n;
    return v;
  }

 private:
  std::string_view b_;
  size_t at_ = 0;
};

// A record, or none when its type is not one this module reads.
core::Result<std::optional<Record>> read_record(Reader& r) {
  Record rec;
  auto name = r.name();
  if (!name) return core::err(name.error());
  rec.name = std::move(*name);
  auto type = r.u16();
  auto klass = r.u16();
  auto ttl = r.u32();
  auto len = r.u16();
  if (!type || !klass || !ttl || !len) return core::err("truncated record");
  if (!r.has(*len)) return core::err("truncated record data");
  rec.type = *type;
  rec.cache_flush = (*klass & 0x8000) != 0;
  rec.ttl = *ttl;
  const size_t end = r.at() + *len;
  switch (rec.type) {
    case kTypePtr: {
      auto t = r.name();
      if (!t) return core::err(t.error());
      rec.target = std::move(*t);
      break;
    }
    case kTypeSrv: {
      auto p = r.u16(), w = r.u16(), port = r.u16();
      if (!p || !w || !port) return core::err("truncated SRV");
      rec.priority = *p;
      rec.weight = *w;
      rec.port = *port;
      auto t = r.name();
      if (!t) return core::err(t.error());
      rec.target = std::move(*t);
      break;
    }
    case kTypeTxt:
      while (r.at() < end) {
        auto n = r.u8();
        if (!n) return core::err(n.error());
        if (r.at() + *n > end) return core::err("TXT string past its record");
        std::string s(r.bytes(*n));
        if (!s.empty()) rec.txt.push_back(std::move(s));
      }
      break;
    case kTypeA:
      if (*len != 4) return core::err("A record of " + std::to_string(*len) + " bytes");
      for (auto& b : rec.address) b = *r.u8();
      break;
    default:
      r.seek(end);
      return std::optional<Record>();
  }
  if (r.at() > end) return core::err("record data past its length");
  r.seek(end);
  return std::optional<Record>(std::move(rec));
}

}  // namespace

bool names_equal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

bool Record::same_data(const Record& o) const {
  if (type != o.type || !names_equal(name, o.name)) return false;
  switch (type) {
    case kTypePtr:
      return names_equal(target, o.target);
    case kTypeSrv:
      return priority == o.priority && weight == o.weight && port == o.port && names_equal(target, o.target);
    case kTypeTxt:
      return txt == o.txt;
    case kTypeA:
      return address == o.address;
    default:
      return false;
  }
}

std::string ipv4_text(const Ipv4& a) {
  return std::to_string(a[0]) + "." + std::to_string(a[1]) + "." + std::to_string(a[2]) + "." + std::to_string(a[3]);
}

std::optional<std::string> txt_value(const std::vector<std::string>& txt, std::string_view key) {
  for (const auto& s : txt) {
    auto eq = s.find('=');
    std::string_view k = std::string_view(s).substr(0, eq);
    if (names_equal(k, key)) return eq == std::string::npos ? std::string() : s.substr(eq + 1);
  }
  return std::nullopt;
}

core::Result<std::string> dns_encode(const DnsMessage& m) {
  Writer w;
  w.u16(m.id);
  w.u16(m.response ? 0x8400 : 0);
  w.u16(static_cast<uint16_t>(m.questions.size()));
  w.u16(static_cast<uint16_t>(m.answers.size()));
  w.u16(static_cast<uint16_t>(m.authorities.size()));
  w.u16(static_cast<uint16_t>(m.additionals.size()));
  for (const auto& q : m.questions) {
    if (auto st = w.name(q.name); !st) return core::err(st.error());
    w.u16(q.type);
    w.u16(static_cast<uint16_t>(kClassIn | (q.unicast_response ? 0x8000 : 0)));
  }
  for (const auto* section : {&m.answers, &m.authorities, &m.additionals})
    for (const auto& r : *section)
      if (auto st = write_record(w, r); !st) return core::err(st.error());
  return w.take();
}

core::Result<DnsMessage> dns_decode(std::string_view bytes) {
  Reader r(bytes);
  DnsMessage m;
  auto id = r.u16(), flags = r.u16(), qd = r.u16(), an = r.u16(), ns = r.u16(), ar = r.u16();
  if (!id || !flags || !qd || !an || !ns || !ar) return core::err("short header");
  m.id = *id;
  m.response = (*flags & 0x8000) != 0;
  for (uint16_t i = 0; i < *qd; ++i) {
    auto name = r.name();
    if (!name) return core::err(name.error());
    auto type = r.u16(), klass = r.u16();
    if (!type || !klass) return core::err("truncated question");
    m.questions.push_back({std::move(*name), *type, (*klass & 0x8000) != 0});
  }
  std::vector<Record>* sections[] = {&m.answers, &m.authorities, &m.additionals};
  const uint16_t counts[] = {*an, *ns, *ar};
  for (int s = 0; s < 3; ++s)
    for (uint16_t i = 0; i < counts[s]; ++i) {
      auto rec = read_record(r);
      if (!rec) return core::err(rec.error());
      if (*rec) sections[s]->push_back(std::move(**rec));
    }
  return m;
}

}  // namespace quillon::tether::mdns
