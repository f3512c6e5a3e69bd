// The Local Bridge: text and file exchange with a phone on the local network.
// Its server is switched off in this system: every start request is refused
// with a warning, so it never listens or announces itself. What remains is
// the command surface: status, stop, a local message list and the file
// staging folder "bridge_files" in the data folder.
//
// The commands require a recently verified sign-in
// (auth::session_verified_recently); without one they answer
// "Not authenticated".
//
// Any thread; each list and holder has its own lock, never two held at once.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/result.h"

namespace quillon::local_bridge {

inline constexpr const char* kBridgeRefusal =
    "Local Bridge is disabled pending a security rework (the server had no authentication and "
    "was reachable from the whole network).";
inline constexpr uint64_t kBridgeMaxFileBytes = 52428800;  // 50 MiB

struct BridgeFileInfo {
  std::string file_id;
  std::string original_name;
  std::string mime_type;
  uint64_t size = 0;
};

struct BridgeMessage {
  std::string id;
  std::string text;
  std::string direction;
  std::string timestamp;  // RFC 3339
  std::optional<BridgeFileInfo> file;
};

struct BridgeStatus {
  bool running = false;
  std::optional<std::string> url;
  uint16_t port = 0;
  std::optional<std::string> name;
  std::optional<std::string> qr_svg;
};

// The bridge state (the port of a running server; 0 while none runs).
struct BridgeState {
  uint16_t port = 0;
};

nlohmann::ordered_json bridge_status_json(const BridgeStatus& s);
nlohmann::ordered_json bridge_message_json(const BridgeMessage& m);

// A start request (from the command, the start-up thread or the settings
// update): always refused, with a WARN line (target "bridge").
core::Status local_bridge_start(uint16_t port);
// Stops whatever runs and clears the bridge's data: the message list, the
// staging folder and the buffers. Never fails.
void local_bridge_stop();
BridgeState local_bridge_state();
// Sets the state as a running server would (tests of the file staging).
void local_bridge_state_set_for_testing(BridgeState state);

std::filesystem::path bridge_files_dir();
// The MIME type of an extension (compared in lower case).
std::string bridge_mime_type(std::string_view extension);

// Command bodies, each behind the sign-in gate ("Not authenticated").
namespace bridge_cmd {
core::Result<nlohmann::ordered_json> local_bridge_start(uint16_t port);
core::Status local_bridge_stop();
core::Result<nlohmann::ordered_json> local_bridge_status();
core::Status local_bridge_send(const std::string& text);
core::Result<nlohmann::ordered_json> local_bridge_get_messages();
core::Status local_bridge_clear_messages();
core::Status local_bridge_send_file(const std::string& file_path);
core::Status local_bridge_save_file(const std::string& file_id, const std::string& destination);
}  // namespace bridge_cmd

}  // namespace quillon::local_bridge
