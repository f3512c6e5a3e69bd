#include "context/generated_context.h"

#include <charconv>

#include "core/panic.h"

namespace quillon::context {

namespace {

// The public half of the update-signing key pair: a minisign public-key file
// in base64. updater.json in the data folder can replace it.
constexpr const char* kUpdaterPubkey =
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgQzI1OTFBNjFDQkIyNDc3MwpSV1J6UjdMTFlScFp3Z1"
    "ZDYmR2dGY2Ukp6UGtpOGlGNTRENnhSbkhsbFNicU9uanF1OFZkai9CSg==";
constexpr const char* kMakerApiHost = "https://api.zorva.app";
constexpr const char* kBackendStorageHost = "https://storage.zorva.app";

bool parse_number(const std::string& s, uint64_t& out) {
  if (s.empty() || (s.size() > 1 && s[0] == '0')) return false;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && p == s.data() + s.size();
}

std::vector<uint8_t> default_icon() {
  // A filled circle: transparent corners, opaque middle.
  std::vector<uint8_t> px(32 * 32 * 4, 0);
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      double dx = x - 15.5, dy = y - 15.5;
      if (dx * dx + dy * dy <= 15.0 * 15.0) {
        uint8_t* p = &px[static_cast<size_t>((y * 32 + x) * 4)];
        p[0] = 0x3b; p[1] = 0x82; p[2] = 0xf6; p[3] = 0xff;
      }
    }
  }
  return px;
}

}  // namespace

bool parse_semver(const std::string& text, SemVer& out) {
  std::string core = text, pre, build;
  if (auto plus = core.find('+'); plus != std::string::npos) {
    build = core.substr(plus + 1);
    core = core.substr(0, plus);
    if (build.empty()) return false;
  }
  if (auto dash = core.find('-'); dash != std::string::npos) {
    pre = core.substr(dash + 1);
    core = core.substr(0, dash);
    if (pre.empty()) return false;
  }
  size_t a = core.find('.');
  size_t b = a == std::string::npos ? a : core.find('.', a + 1);
  if (a == std::string::npos || b == std::string::npos) return false;
  SemVer v;
  if (!parse_number(core.substr(0, a), v.major) || !parse_number(core.substr(a + 1, b - a - 1), v.minor) ||
      !parse_number(core.substr(b + 1), v.patch))
    return false;
  v.pre = pre;
  v.build = build;
  out = v;
  return true;
}

bool parse_dev_url(const std::string& text, DevUrl& out) {
  auto sep = text.find("://");
  if (sep == std::string::npos || sep == 0) return false;
  DevUrl u;
  u.scheme = text.substr(0, sep);
  std::string rest = text.substr(sep + 3);
  auto slash = rest.find('/');
  std::string authority = rest.substr(0, slash);
  u.path = slash == std::string::npos ? "/" : rest.substr(slash);
  auto colon = authority.rfind(':');
  if (colon != std::string::npos) {
    uint64_t port = 0;
    if (!parse_number(authority.substr(colon + 1), port) || port > 65535) return false;
    u.port = static_cast<uint16_t>(port);
    authority = authority.substr(0, colon);
  }
  if (authority.empty()) return false;
  u.host = authority;
  out = u;
  return true;
}

core::Result<GeneratedContext> generated_context_assemble(const ContextConstants& constants) {
  GeneratedContext c;
  c.product_name = kProductName;
  c.version = constants.version;
  c.identifier = kIdentifier;

  WindowConfig popup;
  popup.label = "popup";
  popup.url = "popup.html";
  popup.title = "SmartComplete";
  popup.width = 340;
  popup.height = 330;
  popup.resizable = false;
  popup.focus = false;
  popup.transparent = true;
  popup.visible = false;
  popup.decorations = false;
  popup.always_on_top = true;
  popup.skip_taskbar = true;
  popup.accept_first_mouse = true;
  popup.shadow = false;
  c.windows.push_back(popup);

  if (!parse_dev_url(constants.dev_url, c.dev_url)) return core::err("invalid development server address");
  c.frontend_dist = "../dist";
  c.bundle.icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
                    "icons/icon.ico"};
  c.bundle.macos_minimum_system_version = "10.13";
  c.bundle.ios_minimum_system_version = "14.0";

  c.plugins = {{"updater",
                {{"endpoints",
                  {std::string(kMakerApiHost) + kUpdateManifestPath,
                   std::string(kBackendStorageHost) + kUpdateManifestPath}},
                 {"pubkey", kUpdaterPubkey},
                 {"windows", {{"installMode", "passive"}}}}}};

  c.package.name = kProductName;
  c.package.authors = "";
  c.package.description = "Text expansion with SmartComplete";
  c.package.package_name = "quillon";
  if (!parse_semver(constants.version, c.package.version)) return core::err("invalid version text");

  c.default_icon = default_icon();
  c.global_scripts = {"core", "autostart", "clipboard-manager", "dialog", "fs",
                      "notification", "process", "shell", "updater"};
  return c;
}

GeneratedContext generated_context_build() {
  auto c = generated_context_assemble();
  if (!c) core::panic(c.error());
  return std::move(c).value();
}

}  // namespace quillon::context
