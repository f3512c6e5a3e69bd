#include "sync/updated_at.h"

#include <vector>

#include <nlohmann/json.hpp>

#include "core/env.h"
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

// A SAX scan that keeps only the greatest item time. Any rule break stops
// the parse (returns false), which makes the content unreadable.
class Scanner {
 public:
  using json = nlohmann::json;
  explicit Scanner(const Rule& rule) : rule_(rule) {}

  std::optional<std::string> result() const {
    for (size_t i = 0; i < rule_.count; ++i)
      if (rule_.slots[i].required && !seen_[i]) return std::nullopt;
    if (!any_) return std::nullopt;
    return best_;
  }

  bool null() { return scalar(false, {}); }
  bool boolean(bool) { return scalar(false, {}); }
  bool number_integer(json::number_integer_t) { return scalar(false, {}); }
  bool number_unsigned(json::number_unsigned_t) { return scalar(false, {}); }
  bool number_float(json::number_float_t, const std::string&) { return scalar(false, {}); }
  bool string(std::string& s) { return scalar(true, s); }
  bool binary(json::binary_t&) { return false; }
  bool start_object(size_t) { return open(false); }
  bool start_array(size_t) { return open(true); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }
  bool key(std::string& k) {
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
  bool parse_error(size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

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

std::optional<std::string> file_time(SyncFileType kind) {
  auto info = core::env().stat(sync_kind_folder(kind) / std::string(sync_file_type_file_name(kind)));
  if (!info || !info->exists) return std::nullopt;
  return format_utc_stamp(info->modified);
}

}  // namespace

bool updated_at_is_newer(std::string_view a, std::string_view b) { return a > b; }

std::optional<std::string> sync_latest_updated_at(SyncFileType kind, std::string_view content) {
  if (kind == SyncFileType::Vault || kind == SyncFileType::VaultConfig) return file_time(kind);
  const Rule rule = rule_for(kind);
  Scanner scanner(rule);
  if (!nlohmann::json::sax_parse(content, &scanner, nlohmann::json::input_format_t::json, true)) return std::nullopt;
  return scanner.result();
}

}  // namespace quillon::sync
