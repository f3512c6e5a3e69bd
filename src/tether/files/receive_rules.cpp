#include "tether/files/receive_rules.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>

#include <fmt/format.h>

#include "core/env.h"
#include "core/utf8.h"
#include "settings/store/settings_store.h"
#include "tether/bidi.h"

namespace quillon::tether {

namespace {

constexpr std::string_view kRefused = "\"*:<>?|";
constexpr std::array<std::string_view, 22> kReserved = {
    "CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7",
    "COM8", "COM9", "LPT1", "LPT2", "LPT3", "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9"};

// The byte length of the white space character that ends s, or 0.
size_t trailing_space(std::string_view s) {
  if (s.empty()) return 0;
  const size_t start = core::utf8_char_start(s, s.size() - 1);
  const size_t n = core::utf8_space_at(s, start);
  return n == s.size() - start ? n : 0;
}

std::string_view trim_space(std::string_view s) {
  while (!s.empty()) {
    const size_t n = core::utf8_space_at(s, 0);
    if (n == 0) break;
    s.remove_prefix(n);
  }
  while (size_t n = trailing_space(s)) s.remove_suffix(n);
  return s;
}

std::string upper_ascii(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

std::string tether_sanitize_name(std::string_view name) {
  if (size_t cut = name.find_last_of("/\\"); cut != std::string_view::npos) name.remove_prefix(cut + 1);
  std::string replaced;
  for (size_t i = 0; i < name.size();) {
    const auto c = core::utf8_decode(name, i);
    const bool control = c.cp < 0x20 || (c.cp >= 0x7F && c.cp <= 0x9F);
    if (c.valid && tether_bidi_control(c.cp)) {
      // Dropped, not replaced: the name then shows in the order it is stored.
      i += c.len;
      continue;
    }
    if (!c.valid || control || (c.cp < 0x80 && kRefused.find(static_cast<char>(c.cp)) != std::string_view::npos))
      replaced += '_';
    else
      replaced.append(name.substr(i, c.len));
    i += c.len;
  }
  std::string_view s = trim_space(replaced);
  while (!s.empty() && (s.back() == ' ' || s.back() == '.')) s.remove_suffix(1);
  while (!s.empty() && s.front() == '.') s.remove_prefix(1);
  std::string out = s.empty() ? std::string("file") : std::string(s);
  const std::string head = upper_ascii(out.substr(0, out.find('.')));
  if (std::find(kReserved.begin(), kReserved.end(), head) != kReserved.end()) out = "_" + out;
  if (out.size() > kMaxSavedNameBytes) {
    const size_t dot = out.rfind('.');
    if (dot != std::string::npos && dot != 0 && out.size() - dot <= kMaxKeptExtensionBytes) {
      const std::string ext = out.substr(dot);
      out = std::string(core::utf8_cut(std::string_view(out).substr(0, dot), kMaxSavedNameBytes - ext.size())) + ext;
    } else {
      out = std::string(core::utf8_cut(out, kMaxSavedNameBytes));
    }
  }
  return out;
}

std::string tether_numbered_name(const std::string& name, uint64_t n) {
  const size_t dot = name.rfind('.');
  const bool has_ext = dot != std::string::npos && dot != 0;
  const std::string stem = has_ext ? name.substr(0, dot) : name;
  const std::string ext = has_ext ? name.substr(dot) : std::string();
  return stem + " (" + std::to_string(n) + ")" + ext;
}

std::string tether_human_size(uint64_t bytes) {
  if (bytes < 1024) return std::to_string(bytes) + " B";
  static constexpr std::array<const char*, 4> kUnits = {"KB", "MB", "GB", "TB"};
  double v = static_cast<double>(bytes);
  size_t unit = 0;
  v /= 1024;
  while (v >= 1024 && unit + 1 < kUnits.size()) {
    v /= 1024;
    ++unit;
  }
  return v < 10 ? fmt::format("{:.1f} {}", v, kUnits[unit]) : fmt::format("{:.0f} {}", v, kUnits[unit]);
}

uint64_t tether_max_file_bytes_for(uint64_t mb) {
  if (mb == 0) return kMiB;
  return std::min(mb, kMaxFileMbCap) * kMiB;
}

uint64_t tether_max_file_bytes() {
  auto s = settings::settings_snapshot();
  return tether_max_file_bytes_for(s ? (*s)->tetherMaxFileMb : kDefaultMaxFileMb);
}

core::Path tether_receive_dir() {
  if (auto s = settings::settings_snapshot()) {
    const std::string_view folder = trim_space((*s)->tetherFileFolder);
    if (!folder.empty()) return core::Path(std::string(folder));
  }
  if (auto home = core::env().home_dir()) return *home / "Downloads" / "Zorva";
  std::error_code ec;
  core::Path tmp = std::filesystem::temp_directory_path(ec);
  return (ec ? core::Path("/tmp") : tmp) / "Zorva";
}

std::string tether_quarantine_value(int64_t unix_seconds) {
  return fmt::format("0081;{:08x};Zorva;", static_cast<uint64_t>(unix_seconds));
}

}  // namespace quillon::tether
