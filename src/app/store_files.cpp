#include "app/store_files.h"

#include <sys/random.h>

#include <cerrno>
#include <mutex>
#include <set>

#include <unicode/uchar.h>

#include "app/current_user.h"
#include "app/logger.h"
#include "core/panic.h"
#include "core/utf8.h"

namespace quillon::app {

namespace {

bool is_reserved_device_name(std::u32string_view name) {
  static const char* const kReserved[] = {
      "CON", "PRN", "AUX", "NUL", "COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7",
      "COM8", "COM9", "LPT1", "LPT2", "LPT3", "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9"};
  for (const char* r : kReserved) {
    std::string_view rv(r);
    if (rv.size() != name.size()) continue;
    bool same = true;
    for (size_t i = 0; i < rv.size() && same; ++i) {
      char32_t c = name[i];
      if (c >= 'a' && c <= 'z') c -= 32;
      same = c == static_cast<unsigned char>(rv[i]);
    }
    if (same) return true;
  }
  return false;
}

std::mutex g_owner_mu;
std::set<std::string, std::less<>> g_owner_warned;

}  // namespace

std::string sanitize_file_name(std::string_view title) {
  std::u32string cps = core::utf8_to_u32(title);
  for (char32_t& c : cps) {
    switch (c) {
      case '"': case '*': case '/': case ':': case '<': case '>': case '?': case '\\': case '|':
        c = '_';
        break;
      default:
        if (c <= 0x1F || (c >= 0x7F && c <= 0x9F)) c = ' ';
    }
  }
  // Collapse white space runs, which also trims both ends.
  std::u32string joined;
  bool pending_space = false;
  for (char32_t c : cps) {
    if (u_isUWhiteSpace(c)) {
      pending_space = !joined.empty();
      continue;
    }
    if (pending_space) joined.push_back(' ');
    pending_space = false;
    joined.push_back(c);
  }
  if (joined.size() > 80) joined.resize(80);
  while (!joined.empty() && (joined.back() == '.' || joined.back() == ' ')) joined.pop_back();
  while (!joined.empty() && u_isUWhiteSpace(joined.back())) joined.pop_back();
  size_t lead = 0;
  while (lead < joined.size() && u_isUWhiteSpace(joined[lead])) ++lead;
  joined.erase(joined.begin(), joined.begin() + static_cast<long>(lead));
  if (joined.empty()) return "Untitled";
  std::string out = core::u32_to_utf8(joined);
  if (is_reserved_device_name(joined)) out += '_';
  return out;
}

std::vector<uint8_t> random_bytes_32() {
  std::vector<uint8_t> out(32);
  size_t got = 0;
  while (got < out.size()) {
    ssize_t n = ::getrandom(out.data() + got, out.size() - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      core::panic("the system's random source failed");
    }
    got += static_cast<size_t>(n);
  }
  return out;
}

bool keep_for_device(std::string_view device_id, std::string_view fingerprint) {
  return device_id.empty() || device_id == fingerprint;
}

void ownership_check_foreign(std::string_view label, const std::optional<std::string>& owner_id) {
  auto current = current_user_id();
  if (!current) return;
  if (!owner_id || *owner_id == *current) return;
  {
    std::lock_guard g(g_owner_mu);
    if (g_owner_warned.count(label)) return;
    g_owner_warned.emplace(label);
  }
  session_log_line(LogLevel::Warn, "ownership",
                   std::string(label) + " carries another account's ownerId (file=" + *owner_id +
                       " current=" + *current +
                       ") \u2014 loading anyway; the next save re-stamps it");
}

void ownership_registry_clear() {
  std::lock_guard g(g_owner_mu);
  g_owner_warned.clear();
}

}  // namespace quillon::app
