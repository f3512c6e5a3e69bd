#include "lib/session_banner.h"

#include "source_revision.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>

#include <sys/utsname.h>

#include <fmt/format.h>

#include "app/logger.h"
#include "commands/app_commands.h"
#include "context/generated_context.h"
#include "core/console.h"
#include "core/env.h"
#include "settings/settings_write.h"

namespace quillon::lib {

const char* source_revision() { return QUILLON_SOURCE_REVISION; }


namespace {

std::mutex g_sources_mu;
SessionBannerSources g_sources;

uint64_t rotl(uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

void sip_round(uint64_t& v0, uint64_t& v1, uint64_t& v2, uint64_t& v3) {
  v0 += v1; v1 = rotl(v1, 13); v1 ^= v0; v0 = rotl(v0, 32);
  v2 += v3; v3 = rotl(v3, 16); v3 ^= v2;
  v0 += v3; v3 = rotl(v3, 21); v3 ^= v0;
  v2 += v1; v1 = rotl(v1, 17); v1 ^= v2; v2 = rotl(v2, 32);
}

// SipHash-1-3 with a zero key.
uint64_t siphash13(std::string_view data) {
  uint64_t v0 = 0x736f6d6570736575ULL, v1 = 0x646f72616e646f6dULL;
  uint64_t v2 = 0x6c7967656e657261ULL, v3 = 0x7465646279746573ULL;
  size_t n = data.size();
  size_t i = 0;
  auto byte = [&](size_t k) { return static_cast<uint64_t>(static_cast<uint8_t>(data[k])); };
  for (; i + 8 <= n; i += 8) {
    uint64_t m = 0;
    for (int k = 0; k < 8; ++k) m |= byte(i + static_cast<size_t>(k)) << (8 * k);
    v3 ^= m;
    sip_round(v0, v1, v2, v3);
    v0 ^= m;
  }
  uint64_t b = static_cast<uint64_t>(n) << 56;
  for (size_t k = 0; i + k < n; ++k) b |= byte(i + k) << (8 * k);
  v3 ^= b;
  sip_round(v0, v1, v2, v3);
  v0 ^= b;
  v2 ^= 0xff;
  for (int r = 0; r < 3; ++r) sip_round(v0, v1, v2, v3);
  return v0 ^ v1 ^ v2 ^ v3;
}

}  // namespace

const OsVersion& windows_version_probe() {
  // The platform kind is the command interface's one probe (it prints the
  // detection line on its first use); this build never reads a build number.
  static const OsVersion probe = [] {
    switch (commands::platform_kind()) {
      case commands::PlatformKind::Windows10: return OsVersion{"Windows10", std::nullopt};
      case commands::PlatformKind::Windows11: return OsVersion{"Windows11", std::nullopt};
      case commands::PlatformKind::Unknown: break;
    }
    return OsVersion{"Unknown", std::nullopt};
  }();
  return probe;
}

std::string build_debug_text(const std::optional<uint32_t>& build) {
  return build ? fmt::format("Some({})", *build) : "None";
}

std::string running_on_name() {
  // The probe knows Windows versions only; this line names the system the
  // program really runs on ("Linux 6.1.0-18-amd64"), the probe's name when
  // the kernel does not say.
  const OsVersion& v = windows_version_probe();
  struct utsname u {};
  if (v.name != "Unknown" || uname(&u) != 0 || u.sysname[0] == '\0') return v.name;
  return u.release[0] ? fmt::format("{} {}", u.sysname, u.release) : std::string(u.sysname);
}

void startup_running_on_line() {
  const OsVersion& v = windows_version_probe();
  core::print_out("[Startup] Running on {}, build: {}", running_on_name(), build_debug_text(v.build));
}

void session_banner_set_sources(SessionBannerSources sources) {
  std::lock_guard g(g_sources_mu);
  g_sources = std::move(sources);
}

std::string email_hash(std::string_view email) {
  std::string data(email);
  data += '\xff';
  return fmt::format("{:08x}", static_cast<uint32_t>(siphash13(data)));
}

std::string features_line(const std::optional<nlohmann::json>& value) {
  if (!value || !value->is_object()) return "features_on=<unavailable>";
  std::vector<std::string> names;
  constexpr std::string_view kSuffix = "Enabled";
  for (const auto& [key, v] : value->items()) {
    if (v.is_boolean() && v.get<bool>() && key.size() >= kSuffix.size() && key.ends_with(kSuffix))
      names.push_back(key.substr(0, key.size() - kSuffix.size()));
  }
  std::sort(names.begin(), names.end());
  if (names.empty()) return "features_on=<none>";
  std::string joined;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) joined += ',';
    joined += names[i];
  }
  return "features_on=" + joined;
}

std::string preferred_locale() {
  // The first entry of LANGUAGE, else the messages locale.
  std::string value;
  if (auto l = core::env().variable_text("LANGUAGE")) value = l->substr(0, l->find(':'));
  for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    if (!value.empty()) break;
    if (auto l = core::env().variable_text(var)) value = *l;
  }
  value = value.substr(0, value.find_first_of(".@"));
  if (value.empty() || value == "C" || value == "POSIX") return "unknown";
  std::replace(value.begin(), value.end(), '_', '-');
  return value;
}

std::vector<std::string> session_banner_lines(const BannerInputs& in) {
  const OsVersion& os = windows_version_probe();
  std::vector<std::string> lines;
  lines.push_back("===== SESSION START =====");
  lines.push_back(fmt::format("app_version={} git={} variant={}", context::kVersion, source_revision(), kBuildVariant));
  lines.push_back(fmt::format("os={} build={} arch={} locale={}", os.name, build_debug_text(os.build), kArchitecture,
                              in.locale.empty() ? "unknown" : in.locale));
  lines.push_back(fmt::format("monitors={}", in.display_count.value_or(0)));
  lines.push_back(fmt::format("authenticated={} offline={} email_hash={}", in.account.authenticated,
                              in.account.offline, in.account.email ? email_hash(*in.account.email) : "none"));
  if (in.settings_readable) lines.push_back(features_line(in.settings_value));
  return lines;
}

void session_banner() {
  SessionBannerSources sources;
  {
    std::lock_guard g(g_sources_mu);
    sources = g_sources;
  }
  BannerInputs in;
  if (sources.display_count) in.display_count = sources.display_count();
  if (sources.account) in.account = sources.account();
  if (sources.settings) {
    if (auto s = sources.settings()) {
      in.settings_readable = true;
      in.settings_value = settings::settings_to_json_value(*s);
    }
  }
  in.locale = preferred_locale();
  for (const auto& line : session_banner_lines(in)) app::session_log_line(app::LogLevel::Info, "session", line);
}

}  // namespace quillon::lib
