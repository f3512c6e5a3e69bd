#include "tether/files/file_receiver.h"

#include <utility>

#include <fmt/format.h>

#include "app/logger.h"
#include "core/clock.h"
#include "crypto/digest.h"
#include "tether/files/sha256_stream.h"
#include "tether/files/receive_rules.h"
#include "tether/identity/key_text.h"

namespace quillon::tether {

namespace {

constexpr uint32_t kReceiveDirMode = 0755;
constexpr uint32_t kPartFileMode = 0666;

void log(app::LogLevel level, const std::string& text) { app::session_log_line(level, "tether", text); }

std::string hex(uint64_t v) { return fmt::format("{:x}", v); }

int64_t ms_since(core::SteadyTime t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(core::clock().now() - t).count();
}

void answer(const SessionPeer& to, uint64_t id, TransferStatus status) {
  // A broken link is handled by the session itself.
  (void)to.send(ResultMsg{id, static_cast<uint8_t>(status)});
}

}  // namespace

struct FileReceiver::Incoming {
  std::string name;
  core::Path dir;
  core::Path part;
  core::SteadyTime started{};
  uint64_t id = 0;
  uint64_t serial = 0;
  uint64_t size = 0;
  uint64_t received = 0;
  Sha256Pipe digest;
  std::unique_ptr<core::WritableFile> file;
};

FileReceiver::FileReceiver(ReceiveOps ops) : ops_(std::move(ops)) {}

FileReceiver::~FileReceiver() {
  std::lock_guard g(mu_);
  for (auto& [fp, t] : table_) drop_part(*t);
}

size_t FileReceiver::running() {
  std::lock_guard g(mu_);
  return table_.size();
}

void FileReceiver::drop_part(Incoming& t) {
  if (t.file) (void)t.file->close();
  t.file.reset();
  (void)core::env().remove_file(t.part);
}

void FileReceiver::refuse(const SessionPeer& from, uint64_t id, uint8_t status, const std::string& reason) {
  (void)from.send(ResultMsg{id, status});
  log(app::LogLevel::Info, "incoming file from " + tether_short_id(from.fingerprint) + " refused: " + reason);
}

std::shared_ptr<FileReceiver::Incoming> FileReceiver::take_if(const std::string& fingerprint, uint64_t id) {
  std::lock_guard g(mu_);
  auto it = table_.find(fingerprint);
  if (it == table_.end() || it->second->id != id) return nullptr;
  auto t = std::move(it->second);
  table_.erase(it);
  return t;
}

void FileReceiver::fail(const SessionPeer& from, const std::shared_ptr<Incoming>& t, uint8_t status,
                        const std::string& reason) {
  drop_part(*t);
  refuse(from, t->id, status, reason);
  ops_.finish(TransferDir::Receive, false);
  ops_.feedback("fail", "✗ Incoming file failed");
}

void FileReceiver::offer(const SessionPeer& from, const OfferMsg& m) {
  const std::string s = tether_short_id(from.fingerprint);
  if (!ops_.available()) return refuse(from, m.id, static_cast<uint8_t>(TransferStatus::TetherOff), "Tether is off");
  if (m.size > ops_.max_bytes()) {
    ops_.feedback("fail", "✗ " + ops_.sender_label(from.fingerprint) + " · " + tether_human_size(m.size) +
                              " over the limit");
    return refuse(from, m.id, static_cast<uint8_t>(TransferStatus::OverLimit), "over the size limit");
  }
  bool busy = false;
  {
    std::lock_guard g(mu_);
    busy = table_.count(from.fingerprint) > 0;
  }
  if (busy) return refuse(from, m.id, static_cast<uint8_t>(TransferStatus::Busy), "a transfer is already running");
  const core::Path dir = ops_.receive_dir();
  if (auto st = core::env().create_dirs(dir, kReceiveDirMode); !st) {
    log(app::LogLevel::Warn, "receive folder unavailable: " + st.error());
    ops_.feedback("fail", "✗ Receive folder unavailable");
    return refuse(from, m.id, static_cast<uint8_t>(TransferStatus::CouldNotSave), "receive folder unavailable");
  }
  auto t = std::make_shared<Incoming>();
  t->name = tether_sanitize_name(m.name);
  t->dir = dir;
  t->part = dir / (t->name + "." + hex(m.id) + ".part");
  auto file = core::env().open_writable(t->part, core::OpenMode::CreateNew, kPartFileMode);
  if (!file) {
    log(app::LogLevel::Warn, "part file not created: " + file.error());
    ops_.feedback("fail", "✗ Couldn't save the file");
    return refuse(from, m.id, static_cast<uint8_t>(TransferStatus::CouldNotSave), "part file not created");
  }
  t->file = std::move(*file);
  t->started = core::clock().now();
  t->id = m.id;
  t->serial = from.serial;
  t->size = m.size;
  log(app::LogLevel::Info, "incoming file from " + s + ": " + std::to_string(m.size) + " bytes" +
                               ((m.flags & kOfferFlagArchive) ? " (zip)" : ""));
  std::shared_ptr<Incoming> replaced;
  {
    std::lock_guard g(mu_);
    auto& slot = table_[from.fingerprint];
    replaced = std::exchange(slot, t);
  }
  if (replaced) drop_part(*replaced);
  ops_.begin(TransferDir::Receive);
}

void FileReceiver::chunk(const SessionPeer& from, ChunkMsg m) {
  std::shared_ptr<Incoming> failed;
  TransferStatus status = TransferStatus::Saved;
  std::string reason;
  uint64_t received = 0, size = 0;
  {
    std::lock_guard g(mu_);
    auto it = table_.find(from.fingerprint);
    if (it == table_.end() || it->second->id != m.id) return;
    Incoming& t = *it->second;
    if (m.data.size() > t.size - t.received) {
      status = TransferStatus::StreamPastSize;
      reason = "stream past its size";
    } else if (auto st = t.file->append(m.data); !st) {
      log(app::LogLevel::Warn, "write failed: " + st.error());
      status = TransferStatus::CouldNotSave;
      reason = "disk write failed";
    } else {
      t.received += m.data.size();
      t.digest.update_taking(m.data);
      received = t.received;
      size = t.size;
    }
    if (!reason.empty()) {
      failed = std::move(it->second);
      table_.erase(it);
    }
  }
  if (failed) return fail(from, failed, static_cast<uint8_t>(status), reason);
  ops_.progress(TransferDir::Receive, received, size);
}

void FileReceiver::done(const SessionPeer& from, const DoneMsg& m) {
  auto t = take_if(from.fingerprint, m.id);
  if (!t) return;
  const std::string s = tether_short_id(from.fingerprint);
  const std::array<uint8_t, 32> digest = t->digest.finish();
  const bool hash_ok = crypto::equal_in_constant_time(digest, m.digest);
  if (t->received != t->size || !hash_ok) {
    log(app::LogLevel::Warn, "incoming file from " + s + " corrupt (" + std::to_string(t->received) + " of " +
                                 std::to_string(t->size) + " bytes, hash " + (hash_ok ? "ok" : "mismatch") + ")");
    drop_part(*t);
    answer(from, t->id, TransferStatus::Corrupt);
    ops_.finish(TransferDir::Receive, false);
    ops_.feedback("fail", "✗ Incoming file corrupt");
    return;
  }
  auto save_failed = [&](const std::string& error) {
    log(app::LogLevel::Warn, "saving the received file failed: " + error);
    drop_part(*t);
    answer(from, t->id, TransferStatus::CouldNotSave);
    ops_.finish(TransferDir::Receive, false);
    ops_.feedback("fail", "✗ Couldn't save the file");
  };
  if (auto st = t->file->sync(); !st) return save_failed(st.error());
  auto closed = t->file->close();
  t->file.reset();
  if (!closed) return save_failed(closed.error());
  // The first free name, taken by a rename that never replaces: a file that
  // appears under a name between two tries is never overwritten.
  std::string final_name;
  for (uint64_t n = 1; n <= kLastNumberedName + 1 && final_name.empty(); ++n) {
    std::string candidate;
    if (n == 1) {
      candidate = t->name;
    } else if (n <= kLastNumberedName) {
      candidate = tether_numbered_name(t->name, n);
    } else {
      const auto seconds =
          std::chrono::duration_cast<std::chrono::seconds>(core::clock().utc_now().time_since_epoch()).count();
      candidate = tether_numbered_name(t->name, static_cast<uint64_t>(seconds));
    }
    auto renamed = core::env().rename_no_replace(t->part, t->dir / candidate);
    if (!renamed) return save_failed(renamed.error());
    if (*renamed) final_name = candidate;
  }
  if (final_name.empty()) return save_failed("no free name");
  (void)core::env().sync_dir(t->dir);
  const core::Path target = t->dir / final_name;
  const int64_t now_s = std::chrono::duration_cast<std::chrono::seconds>(core::clock().utc_now().time_since_epoch())
                            .count();
  if (auto st = core::env().set_xattr(target, kQuarantineAttr, tether_quarantine_value(now_s)); !st)
    log(app::LogLevel::Debug, "quarantine xattr not written (" + st.error() + ")");
  answer(from, t->id, TransferStatus::Saved);
  log(app::LogLevel::Info, "received file from " + s + ": " + std::to_string(t->received) + " bytes in " +
                               std::to_string(ms_since(t->started)) + " ms");
  ops_.finish(TransferDir::Receive, true);
  ops_.feedback("ok", "← " + ops_.sender_label(from.fingerprint) + " · " + final_name + " · " +
                          tether_human_size(t->received));
}

void FileReceiver::cancel(const SessionPeer& from, const CancelMsg& m) {
  auto t = take_if(from.fingerprint, m.id);
  if (!t) return;
  log(app::LogLevel::Info, "incoming file from " + tether_short_id(from.fingerprint) + " cancelled by the sender");
  drop_part(*t);
  ops_.finish(TransferDir::Receive, false);
}

size_t FileReceiver::clear() {
  std::map<std::string, std::shared_ptr<Incoming>, std::less<>> dropped;
  {
    std::lock_guard g(mu_);
    dropped.swap(table_);
  }
  for (auto& [fp, t] : dropped) drop_part(*t);
  return dropped.size();
}

void FileReceiver::connection_ended(const std::string& fingerprint, uint64_t serial) {
  std::shared_ptr<Incoming> t;
  {
    std::lock_guard g(mu_);
    auto it = table_.find(fingerprint);
    if (it == table_.end() || it->second->serial != serial) return;
    t = std::move(it->second);
    table_.erase(it);
  }
  log(app::LogLevel::Warn, "incoming file from " + tether_short_id(fingerprint) + " interrupted at " +
                               std::to_string(t->received) + " of " + std::to_string(t->size) + " bytes");
  drop_part(*t);
  ops_.finish(TransferDir::Receive, false);
  ops_.feedback("fail", "✗ Incoming file interrupted");
}

}  // namespace quillon::tether
