#include "sync/updated_at.h"

#include <vector>

#include "core/env.h"
#include "core/utf8.h"
#include "core/rfc3339.h"
#include "sync/utc_stamp.h"

namespace quillon::sync {

namespace {

// How a kind's content gives its time: up to two top-level slots (list keys,
// or the settings' one text) and whether items need "updatedAt".
struct Slot {
  std::string_view key;
  bool required = false;
};
struct Rule {
  Slot slots[2];
  size_t count = 1;
  bool strict = false;
  bool text_slot = false;  // the slot holds the time itself ("Settings")
};

Rule rule_for(SyncFileType kind) {
  using enum SyncFileType;
  auto strict = [](std::string_view k) { return Rule{{{k, true}, {}}, 1, true, false}; };
  auto tolerant = [](std::string_view k) { return Rule{{{k, false}, {}}, 1, false, false}; };
  switch (kind) {
    case Snippets:
    case GeniusSnippets: return strict("snippets");
    case UnprotectedPasswords: return strict("passwords");
    case Templates: return strict("templates");
    case WorkspaceProfiles:
    case MonitorProfiles:
    case FocusProfiles: return strict("profiles");
    case QuickLaunchApps: return strict("apps");
    case MouseMenu: return strict("items");
    case Notes: return Rule{{{"notes", true}, {"folders", false}}, 2, true, false};
    case EmpoweredAltProfiles: return tolerant("profiles");
    case KeyboardLayers: return tolerant("layers");
    case Chords: return tolerant("chords");
    case DidivovuvHotswaps: return tolerant("hotswaps");
    case Chains: return tolerant("chains");
    case Autorun: return Rule{{{"sequences", false}, {"assignments", false}}, 2, false, false};
    case MouseGestures: return tolerant("gestures");
    case OsSettings: return tolerant("items");
    case Papers: return tolerant("papers");
    case ReferenceFolders: return tolerant("folders");
    case Settings: return Rule{{{"settingsUpdatedAt", false}, {}}, 1, false, true};
    case Vault:
    case VaultConfig: break;
  }
  return Rule{};
}

// Keeps only the greatest item time while the reader below walks the text.
// Any rule break stops the walk (returns false), which makes the content
// unreadable.
class Scanner {
 public:
  explicit Scanner(const Rule& rule) : rule_(rule) {}

  std::optional<std::string> result() const {
    for (size_t i = 0; i < rule_.count; ++i)
      if (rule_.slots[i].required && !seen_[i]) return std::nullopt;
    if (!any_) return std::nullopt;
    return best_;
  }

  // A number, true, false or null.
  bool other_scalar() { return scalar(false, {}); }
  bool string(std::string_view s) { return scalar(true, s); }
  bool start_object() { return open(false); }
  bool start_array() { return open(true); }
  bool end_container() { return close(); }
  bool key(std::string_view k) {
    Frame& f = stack_.back();
    f.pending = kSkip;
    if (f.role == Role::Top) {
      for (size_t i = 0; i < rule_.count; ++i)
        if (k == rule_.slots[i].key) {
          if (seen_[i]) return false;  // a read key given twice
          seen_[i] = true;
          f.pending = static_cast<int>(i);
        }
    } else if (f.role == Role::Item && k == "updatedAt") {
      if (f.has_time) return false;
      f.pending = kTime;
    }
    return true;
  }

 private:
  enum class Role { Top, List, Item, Skip };
  static constexpr int kSkip = -1;
  static constexpr int kTime = -2;
  struct Frame {
    Role role;
    bool is_array;
    size_t pos = 0;
    int pending = kSkip;  // what the next value of an object stands for
    bool has_time = false;
  };

  // What the next value in the innermost frame stands for: a slot index,
  // kTime or kSkip; an array past its known positions is an error (nullopt).
  std::optional<int> next_meaning() {
    Frame& f = stack_.back();
    if (!f.is_array) return f.pending;
    size_t pos = f.pos++;
    if (f.role == Role::Top) {
      if (pos >= rule_.count) return std::nullopt;
      seen_[pos] = true;
      return static_cast<int>(pos);
    }
    if (f.role == Role::Item) {
      if (pos >= 1) return std::nullopt;
      return kTime;
    }
    return kSkip;
  }

  void take(std::string_view t) {
    if (!any_ || updated_at_is_newer(t, best_)) best_.assign(t);
    any_ = true;
  }

  bool scalar(bool is_string, std::string_view text) {
    if (stack_.empty()) return false;  // a top level that is no container
    Frame& f = stack_.back();
    if (f.role == Role::Skip) return true;
    if (f.role == Role::List) return false;  // an item must be a container
    auto m = next_meaning();
    if (!m) return false;
    if (*m == kSkip) return true;
    if (!is_string) return false;
    if (*m == kTime) {
      f.has_time = true;
      take(text);
      return true;
    }
    if (!rule_.text_slot) return false;  // a list key with a text
    if (!text.empty()) take(text);
    return true;
  }

  bool open(bool is_array) {
    if (stack_.empty()) {
      if (done_) return false;
      stack_.push_back({Role::Top, is_array});
      return true;
    }
    Frame& f = stack_.back();
    Role role = Role::Skip;
    if (f.role == Role::List) {
      role = Role::Item;
    } else if (f.role != Role::Skip) {
      auto m = next_meaning();
      if (!m) return false;
      if (*m == kTime) return false;  // "updatedAt" must be a text
      if (*m >= 0) {
        if (rule_.text_slot || !is_array) return false;
        role = Role::List;
      }
    }
    stack_.push_back({role, is_array});
    return true;
  }

  bool close() {
    Frame f = stack_.back();
    stack_.pop_back();
    if (f.role == Role::Item && !f.has_time) {
      if (rule_.strict) return false;
      take("");
    }
    if (stack_.empty()) done_ = true;
    return true;
  }

  const Rule& rule_;
  std::vector<Frame> stack_;
  bool seen_[2] = {false, false};
  bool any_ = false;
  bool done_ = false;
  std::string best_;
};

// A strict JSON reader over the bytes that drives the scanner. Strings reach
// it as views into the text (decoded into a scratch buffer only when they
// hold escapes) and numbers are checked but never converted, so a large
// file is walked without copying its string bodies.
class ByteReader {
 public:
  explicit ByteReader(std::string_view text) : s_(text) {}

  bool run(Scanner& sc) {
    enum class Next { Value, Key, AfterValue };
    std::vector<bool> open;  // the open containers, true for arrays
    Next next = Next::Value;
    for (;;) {
      skip_space();
      if (next == Next::Key) {
        std::string_view k;
        if (!string(k) || !sc.key(k)) return false;
        skip_space();
        if (!eat(':')) return false;
        next = Next::Value;
        continue;
      }
      if (next == Next::AfterValue) {
        if (open.empty()) return i_ == s_.size();
        if (eat(',')) {
          next = open.back() ? Next::Value : Next::Key;
          continue;
        }
        if (!eat(open.back() ? ']' : '}') || !sc.end_container()) return false;
        open.pop_back();
        continue;
      }
      if (i_ >= s_.size()) return false;
      const char c = s_[i_];
      if (c == '{' || c == '[') {
        ++i_;
        const bool array = c == '[';
        if (!(array ? sc.start_array() : sc.start_object())) return false;
        open.push_back(array);
        skip_space();
        if (eat(array ? ']' : '}')) {
          if (!sc.end_container()) return false;
          open.pop_back();
          next = Next::AfterValue;
        } else {
          next = array ? Next::Value : Next::Key;
        }
        continue;
      }
      if (c == '"') {
        std::string_view v;
        if (!string(v) || !sc.string(v)) return false;
      } else if (!(literal("true") || literal("false") || literal("null") || number()) || !sc.other_scalar()) {
        return false;
      }
      next = Next::AfterValue;
    }
  }

 private:
  void skip_space() {
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\n' || s_[i_] == '\r' || s_[i_] == '\t')) ++i_;
  }
  bool eat(char c) {
    if (i_ >= s_.size() || s_[i_] != c) return false;
    ++i_;
    return true;
  }
  bool literal(std::string_view word) {
    if (s_.substr(i_, word.size()) != word) return false;
    i_ += word.size();
    return true;
  }
  size_t digits() {
    const size_t from = i_;
    while (i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '9') ++i_;
    return i_ - from;
  }
  bool number() {
    eat('-');
    if (!eat('0') && digits() == 0) return false;
    if (eat('.') && digits() == 0) return false;
    if (i_ < s_.size() && (s_[i_] == 'e' || s_[i_] == 'E')) {
      ++i_;
      if (!eat('+')) eat('-');
      if (digits() == 0) return false;
    }
    return true;
  }
  static int hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }
  // Four hex digits at `p` of `raw`, or -1.
  static long hex4(std::string_view raw, size_t p) {
    if (p + 4 > raw.size()) return -1;
    long v = 0;
    for (size_t k = 0; k < 4; ++k) {
      const int h = hex(raw[p + k]);
      if (h < 0) return -1;
      v = v * 16 + h;
    }
    return v;
  }
  // The string at the cursor (which is on its opening quote).
  bool string(std::string_view& out) {
    if (!eat('"')) return false;
    const size_t from = i_;
    bool escaped = false, high = false;
    for (;;) {
      if (i_ >= s_.size()) return false;
      const auto c = static_cast<unsigned char>(s_[i_]);
      if (c == '"') break;
      if (c == '\\') {
        escaped = true;
        i_ += 2;
        continue;
      }
      if (c < 0x20) return false;
      high = high || c >= 0x80;
      ++i_;
    }
    const std::string_view raw = s_.substr(from, i_ - from);
    ++i_;
    if (high && !core::utf8_valid(raw)) return false;
    if (!escaped) {
      out = raw;
      return true;
    }
    scratch_.clear();
    for (size_t p = 0; p < raw.size(); ++p) {
      if (raw[p] != '\\') {
        scratch_ += raw[p];
        continue;
      }
      const char e = raw[++p];
      switch (e) {
        case '"': case '\\': case '/': scratch_ += e; break;
        case 'b': scratch_ += '\b'; break;
        case 'f': scratch_ += '\f'; break;
        case 'n': scratch_ += '\n'; break;
        case 'r': scratch_ += '\r'; break;
        case 't': scratch_ += '\t'; break;
        case 'u': {
          long cp = hex4(raw, p + 1);
          if (cp < 0) return false;
          p += 4;
          if (cp >= 0xDC00 && cp <= 0xDFFF) return false;  // a low half alone
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (raw.substr(p + 1, 2) != "\\u") return false;
            const long low = hex4(raw, p + 3);
            if (low < 0xDC00 || low > 0xDFFF) return false;
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
            p += 6;
          }
          core::append_utf8(scratch_, static_cast<uint32_t>(cp));
          break;
        }
        default: return false;
      }
    }
    out = scratch_;
    return true;
  }

  std::string_view s_;
  size_t i_ = 0;
  std::string scratch_;
};

std::optional<std::string> file_time(SyncFileType kind) {
  auto info = core::env().stat(sync_kind_folder(kind) / std::string(sync_file_type_file_name(kind)));
  if (!info || !info->exists) return std::nullopt;
  return core::format_rfc3339(info->modified);
}

}  // namespace

bool updated_at_is_newer(std::string_view a, std::string_view b) { return a > b; }

std::optional<std::string> sync_latest_updated_at(SyncFileType kind, std::string_view content) {
  if (kind == SyncFileType::Vault || kind == SyncFileType::VaultConfig) return file_time(kind);
  const Rule rule = rule_for(kind);
  Scanner scanner(rule);
  if (!ByteReader(content).run(scanner)) return std::nullopt;
  return scanner.result();
}

}  // namespace quillon::sync
