// The push of files to one paired device over its direct session: plain
// files go one after another; a selection with a folder goes as one stored
// ZIP made in "tether-out" of the data folder (named "<folder>.zip" for a
// single folder, else "zorva-<local time>.zip"). Each file is an Offer,
// Chunks of 61440 bytes and a Done with its SHA-256, delivered only when the
// receiver answers Result 0 within 60 s. The first failure ends the push;
// progress goes to the transfer indicator and the outcome to one feedback.
// Nothing is retried and files never take the relay.
//
// One push at a time (a second one is refused with feedback); a push runs to
// its end on the calling thread. Log target "tether". Any thread.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/env.h"
#include "core/result.h"
#include "tether/files/message.h"
#include "tether/files/result_waiters.h"
#include "tether/inbox/transfer_indicator.h"
#include "tether/prompt/prompt.h"

namespace quillon::tether {

class ZipWriter;

inline constexpr size_t kFileChunkBytes = 61440;
inline constexpr std::chrono::seconds kResultWait{60};
inline constexpr uint8_t kCapsFiles = 0x01;
inline constexpr char kTetherOutDir[] = "tether-out";

// What one send over the device's session gave.
struct LinkSend {
  enum class Kind : uint8_t { Sent, NotConnected, Link };
  Kind kind = Kind::Sent;
  uint64_t serial = 0;  // Sent: the session's serial
  std::string text;     // Link: what failed
};

// What the push uses of the rest of tether. Every member is required.
struct FilePushOps {
  // The capability byte of the device's open direct session; none without one.
  std::function<std::optional<uint8_t>(const std::string& fingerprint)> session_caps;
  // `tether_link_check`: sends one message to the device, when
  // `expected_serial` is given only on that session.
  std::function<LinkSend(const std::string& fingerprint, std::optional<uint64_t> expected_serial,
                         const TetherMessage& m)>
      send;
  // Where the receiver's Results arrive.
  ResultWaiters* waiters = nullptr;
  std::function<uint64_t()> max_bytes;
  // The temporary folder for archives ("tether-out" in the data folder).
  std::function<core::Path()> temp_dir;
  // The action-feedback popup ("ok" or "fail").
  std::function<void(std::string_view style, const std::string& text)> feedback;
  std::function<void(TransferDir)> begin;
  std::function<void(TransferDir, uint64_t done, uint64_t total)> progress;
  std::function<void(TransferDir, bool success)> finish;
};

// Adds one selected item (a folder with everything in it) to the archive:
// names relative to `base`, joined with "/"; symbolic links left out; the
// running byte total of files checked against `limit`.
core::Status tether_zip_selection(ZipWriter& zip, const core::Path& item, const core::Path& base, uint64_t& total,
                                  uint64_t limit);

// Transfer ids name the receiver's part files ("<name>.<id>.part"), which a
// crash can leave behind; a counter restarting at 1 would give the next
// run's first file the name of that leftover and be refused. So the counter
// starts at a random value: ids stay unique within a run and, but for a
// chance of 2^-64, across runs.
class FilePusher {
 public:
  explicit FilePusher(FilePushOps ops);

  // `tether_push_files_lan`: pushes `paths` (absolute) to the target.
  void push(const PickTarget& target, const std::vector<std::string>& paths);
  bool running() const { return running_.load(); }

 private:
  uint64_t next_id() { return ++counter_; }

  FilePushOps ops_;
  std::atomic<bool> running_{false};
  std::atomic<uint64_t> counter_{0};
};

}  // namespace quillon::tether
