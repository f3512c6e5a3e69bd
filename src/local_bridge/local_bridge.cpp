#include "local_bridge/local_bridge.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>

#include <fmt/chrono.h>
#include <fmt/format.h>

#include "app/data_folder.h"
#include "app/logger.h"
#include "auth/auth_session.h"
#include "core/clock.h"
#include "core/console.h"
#include "core/env.h"
#include "core/rfc3339.h"
#include "core/utf8.h"
#include "crypto/uuid.h"

namespace quillon::local_bridge {

namespace fs = std::filesystem;

namespace {

constexpr const char* kNotAuthenticated = "Not authenticated";

std::mutex g_state_mu;
BridgeState g_state;

std::mutex g_messages_mu;
std::vector<BridgeMessage> g_messages;

// Buffers only a running server fills; emptied at every stop.
std::mutex g_incoming_text_mu;
std::string g_incoming_text;
std::mutex g_clipboard_text_mu;
std::string g_clipboard_text;

// The local-network announcement of a running server (never made here).
std::mutex g_announcement_mu;
std::optional<std::string> g_announcement;

bool signed_in() { return auth::session_verified_recently(); }

std::string now_rfc3339() { return core::format_rfc3339(core::clock().utc_now(), core::Fraction::Nanos); }

void append_message(BridgeMessage m) {
  std::lock_guard g(g_messages_mu);
  g_messages.push_back(std::move(m));
}

template <class T>
nlohmann::json opt(const std::optional<T>& v) {
  return v ? nlohmann::json(*v) : nlohmann::json(nullptr);
}

}  // namespace

nlohmann::ordered_json bridge_status_json(const BridgeStatus& s) {
  nlohmann::ordered_json j;
  j["running"] = s.running;
  j["url"] = opt(s.url);
  j["port"] = s.port;
  j["name"] = opt(s.name);
  j["qr_svg"] = opt(s.qr_svg);
  return j;
}

nlohmann::ordered_json bridge_message_json(const BridgeMessage& m) {
  nlohmann::ordered_json j;
  j["id"] = m.id;
  j["text"] = m.text;
  j["direction"] = m.direction;
  j["timestamp"] = m.timestamp;
  if (m.file) {
    nlohmann::ordered_json f;
    f["file_id"] = m.file->file_id;
    f["original_name"] = m.file->original_name;
    f["mime_type"] = m.file->mime_type;
    f["size"] = m.file->size;
    j["file"] = f;
  } else {
    j["file"] = nullptr;
  }
  return j;
}

core::Status local_bridge_start(uint16_t) {
  app::session_log_line(
      app::LogLevel::Warn, "bridge",
      "start refused: Local Bridge is disabled by the security kill switch (unauthenticated LAN-exposed server)");
  return core::err(kBridgeRefusal);
}

BridgeState local_bridge_state() {
  std::lock_guard g(g_state_mu);
  return g_state;
}

void local_bridge_state_set_for_testing(BridgeState state) {
  std::lock_guard g(g_state_mu);
  g_state = state;
}

fs::path bridge_files_dir() { return app::app_data_dir() / "bridge_files"; }

void local_bridge_stop() {
  uint16_t port = local_bridge_state().port;
  if (port != 0) {
    // Wakes a listener blocked in accept.
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0) {
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_port = htons(port);
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      (void)::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
      ::close(fd);
    }
  }
  {
    std::lock_guard g(g_messages_mu);
    g_messages.clear();
  }
  (void)core::env().remove_tree(bridge_files_dir());
  {
    std::lock_guard g(g_incoming_text_mu);
    g_incoming_text.clear();
  }
  {
    std::lock_guard g(g_clipboard_text_mu);
    g_clipboard_text.clear();
  }
  std::optional<std::string> announcement;
  {
    std::lock_guard g(g_announcement_mu);
    announcement.swap(g_announcement);
  }
  if (announcement) core::print_out("[LocalBridge] mDNS unregistered");
  core::print_out("[LocalBridge] Server stopped");
}

std::string bridge_mime_type(std::string_view extension) {
  static const std::map<std::string, std::string, std::less<>> kTypes = {
      {"jpg", "image/jpeg"}, {"jpeg", "image/jpeg"}, {"png", "image/png"}, {"gif", "image/gif"},
      {"webp", "image/webp"}, {"svg", "image/svg+xml"}, {"bmp", "image/bmp"}, {"pdf", "application/pdf"},
      {"txt", "text/plain"}, {"html", "text/html"}, {"htm", "text/html"}, {"css", "text/css"},
      {"js", "application/javascript"}, {"json", "application/json"}, {"xml", "application/xml"},
      {"zip", "application/zip"}, {"rar", "application/x-rar-compressed"},
      {"7z", "application/x-7z-compressed"}, {"gz", "application/gzip"}, {"mp4", "video/mp4"},
      {"webm", "video/webm"}, {"avi", "video/x-msvideo"}, {"mov", "video/quicktime"},
      {"mp3", "audio/mpeg"}, {"wav", "audio/wav"}, {"ogg", "audio/ogg"}, {"doc", "application/msword"},
      {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
      {"xls", "application/vnd.ms-excel"},
      {"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
      {"ppt", "application/vnd.ms-powerpoint"},
      {"pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
      {"csv", "text/csv"}};
  std::string lower(extension);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  auto it = kTypes.find(lower);
  return it == kTypes.end() ? "application/octet-stream" : it->second;
}

namespace bridge_cmd {

core::Result<nlohmann::ordered_json> local_bridge_start(uint16_t port) {
  if (!signed_in()) return core::err(kNotAuthenticated);
  auto st = local_bridge::local_bridge_start(port);
  if (!st) return std::move(st).take_error();
  return bridge_status_json(BridgeStatus{});
}

core::Status local_bridge_stop() {
  if (!signed_in()) return core::err(kNotAuthenticated);
  local_bridge::local_bridge_stop();
  return core::ok_status();
}

core::Result<nlohmann::ordered_json> local_bridge_status() {
  if (!signed_in()) return core::err(kNotAuthenticated);
  return bridge_status_json(BridgeStatus{});
}

core::Status local_bridge_send(const std::string& text) {
  if (!signed_in()) return core::err(kNotAuthenticated);
  append_message(BridgeMessage{crypto::new_uuid_v4(), text, "to_phone", now_rfc3339(), std::nullopt});
  return core::ok_status();
}

core::Result<nlohmann::ordered_json> local_bridge_get_messages() {
  if (!signed_in()) return core::err(kNotAuthenticated);
  nlohmann::ordered_json arr = nlohmann::ordered_json::array();
  std::lock_guard g(g_messages_mu);
  for (const auto& m : g_messages) arr.push_back(bridge_message_json(m));
  return arr;
}

core::Status local_bridge_clear_messages() {
  if (!signed_in()) return core::err(kNotAuthenticated);
  {
    std::lock_guard g(g_messages_mu);
    g_messages.clear();
  }
  (void)core::env().remove_tree(bridge_files_dir());
  return core::ok_status();
}

core::Status local_bridge_send_file(const std::string& file_path) {
  if (!signed_in()) return core::err(kNotAuthenticated);
  // Nothing is staged for a phone while no server runs (and none can start
  // here): a switched-off bridge copies no file into the data folder.
  if (local_bridge::local_bridge_state().port == 0) return core::err(kBridgeRefusal);
  fs::path src(file_path);
  core::Env& e = core::env();
  auto info = e.stat(src);
  if (!info) return core::err(info.error());
  if (!info->exists) return core::err("File not found");
  uint64_t size = info->size;
  if (size > kBridgeMaxFileBytes) return core::err("File too large (max 50 MB)");
  std::string name = core::utf8_lossy(src.filename().string());
  if (name.empty()) name = "file";
  std::string ext = src.has_extension() ? src.extension().string().substr(1) : "bin";
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::string file_id = crypto::new_uuid_v4();
  fs::path dir = bridge_files_dir();
  if (auto made = e.create_dirs(dir, core::kPrivateDirMode); !made) return made;
  (void)e.set_permissions(dir, core::kPrivateDirMode);
  fs::path dest = dir / (file_id + "." + ext);
  if (auto copied = e.copy_file(src, dest, core::kPrivateFileMode); !copied) return copied;
  (void)e.set_permissions(dest, core::kPrivateFileMode);
  append_message(BridgeMessage{crypto::new_uuid_v4(), name, "to_phone", now_rfc3339(),
                               BridgeFileInfo{file_id, name, bridge_mime_type(ext), size}});
  return core::ok_status();
}

core::Status local_bridge_save_file(const std::string& file_id, const std::string& destination) {
  if (!signed_in()) return core::err(kNotAuthenticated);
  core::Env& e = core::env();
  auto entries = e.list_dir(bridge_files_dir());
  if (!entries) return core::err(entries.error());
  // An empty id would match whichever staged file comes first.
  if (file_id.empty()) return core::err("File not found");
  std::sort(entries->begin(), entries->end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  for (const auto& entry : *entries) {
    if (!core::utf8_lossy(entry.name).starts_with(file_id)) continue;
    return e.copy_file(bridge_files_dir() / entry.name, destination, core::kPrivateFileMode);
  }
  return core::err("File not found");
}

}  // namespace bridge_cmd

}  // namespace quillon::local_bridge
