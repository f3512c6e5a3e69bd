#include "tether/push/push_files.h"

#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <variant>

#include <fmt/format.h>

#include "app/logger.h"
#include "core/clock.h"
#include "core/utf8.h"
#include "crypto/aead.h"
#include "tether/files/sha256_stream.h"
#include "tether/files/receive_rules.h"
#include "tether/files/zip_writer.h"
#include "tether/identity/key_text.h"
#include "tether/push/push_text.h"

namespace quillon::tether {

namespace {

constexpr uint32_t kTempDirMode = 0700;
constexpr uint32_t kArchiveMode = 0666;

void log(app::LogLevel level, const std::string& text) { app::session_log_line(level, "tether", text); }

std::string file_name_of(const core::Path& p) { return core::utf8_lossy(p.filename().string()); }

int64_t ms_since(core::SteadyTime t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(core::clock().now() - t).count();
}

// The failure of one file, in the order the push checks them.
struct NotConnected {};
struct Link {
  std::string text;
};
struct Refused {
  uint8_t status = 0;
};
struct Local {
  std::string text;
};
struct Timeout {};
using SendFailure = std::variant<NotConnected, Link, Refused, Local, Timeout>;

std::string failure_text(const SendFailure& f) {
  if (std::holds_alternative<NotConnected>(f)) return "NotConnected";
  if (auto* l = std::get_if<Link>(&f)) return "Link(\"" + l->text + "\")";
  if (auto* r = std::get_if<Refused>(&f)) return "Refused(" + std::to_string(r->status) + ")";
  if (auto* l = std::get_if<Local>(&f)) return "Local(\"" + l->text + "\")";
  return "Timeout";
}

std::string refusal_reason(uint8_t status) {
  switch (status) {
    case 1: return "over its size limit";
    case 2: return "busy with another file";
    case 3: return "couldn't save it";
    case 4: return "got it corrupted";
    case 5: return "refused it";
    case 6: return "rejected the stream";
    case 255: return "disconnected";
    default: return "failed";
  }
}

struct SendItem {
  core::Path path;
  std::string name;
  bool archive = false;
  bool temporary = false;
};

// "zorva-<local time %Y%m%d-%H%M%S>.zip".
std::string stamped_archive_name() {
  const std::time_t t = std::chrono::system_clock::to_time_t(core::clock().utc_now());
  std::tm local{};
  ::localtime_r(&t, &local);
  char buf[32] = {};
  std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &local);
  return std::string("zorva-") + buf + ".zip";
}

// A name cut to at most `max` bytes at a character boundary.
std::string cut_name(const std::string& name, size_t max) { return std::string(core::utf8_cut(name, max)); }

}  // namespace

core::Status tether_zip_selection(ZipWriter& zip, const core::Path& item, const core::Path& base, uint64_t& total,
                                  uint64_t limit) {
  auto info = core::env().stat(item);
  if (!info) return core::err("Can't read an item (" + info.error() + ")");
  if (!info->exists) return core::err("Can't read an item (No such file or directory)");
  if (info->is_symlink) return core::ok_status();
  std::string name;
  for (const auto& part : item.lexically_relative(base)) {
    if (!name.empty()) name += '/';
    name += part.string();
  }
  if (info->is_dir) {
    if (auto st = zip.add_dir(name); !st) return core::err("Zip failed (" + st.error() + ")");
    auto entries = core::env().list_dir(item);
    if (!entries) return core::err("Can't read a folder (" + entries.error() + ")");
    std::sort(entries->begin(), entries->end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    for (const auto& e : *entries)
      if (auto st = tether_zip_selection(zip, item / e.name, base, total, limit); !st) return st;
    return core::ok_status();
  }
  total += info->size;
  if (total > limit) return core::err("The selection is over the " + tether_human_size(limit) + " limit");
  auto in = core::env().open_readable(item);
  if (!in) return core::err("Can't read a file (" + in.error() + ")");
  if (!*in) return core::err("Can't read a file (No such file or directory)");
  if (auto st = zip.add_file(name, **in); !st) return core::err("Zip failed (" + st.error() + ")");
  return core::ok_status();
}

FilePusher::FilePusher(FilePushOps ops) : ops_(std::move(ops)) {
  uint64_t start = 0;
  for (uint8_t b : crypto::random_bytes(sizeof start)) start = (start << 8) | b;
  counter_ = start;
}

void FilePusher::push(const PickTarget& target, const std::vector<std::string>& paths) {
  const std::string fp = target.device_fingerprint;
  const std::string s = tether_short_id(fp);
  const std::string label = tether_display_label(target.label);
  auto fail_feedback = [&](const std::string& text) { ops_.feedback("fail", text); };
  if (running_.exchange(true)) return fail_feedback("✗ A file transfer is already running");
  struct Clear {
    std::atomic<bool>& flag;
    ~Clear() { flag = false; }
  } clear{running_};

  if (auto caps = ops_.session_caps(fp); caps && !(*caps & kCapsFiles)) {
    log(app::LogLevel::Info, "file push to " + s + ": peer build can't receive files");
    return fail_feedback("✗ Update Zorva on " + label + " to receive files");
  }
  struct Kept {
    core::Path path;
    core::FileInfo info;
  };
  std::vector<Kept> kept;
  for (const auto& p : paths) {
    auto info = core::env().stat(p);
    if (info && info->exists && !info->is_symlink) kept.push_back({p, *info});
  }
  if (kept.empty()) return fail_feedback("✗ Nothing to send");
  const uint64_t limit = ops_.max_bytes();
  const bool any_dir = std::any_of(kept.begin(), kept.end(), [](const Kept& k) { return k.info.is_dir; });

  std::vector<SendItem> items;
  if (!any_dir) {
    for (const auto& k : kept) {
      SendItem item{k.path, file_name_of(k.path), false, false};
      if (k.info.size > limit)
        return fail_feedback("✗ " + item.name + " is over the " + tether_human_size(limit) + " limit");
      items.push_back(std::move(item));
    }
  } else {
    ops_.begin(TransferDir::Send);
    const auto began = core::clock().now();
    const core::Path dir = ops_.temp_dir();
    const core::Path archive =
        dir / (fmt::format("{:x}", static_cast<uint64_t>(::getpid()) ^ next_id()) + ".zip");
    auto made = [&]() -> core::Result<uint64_t> {
      if (auto st = core::env().create_dirs(dir, kTempDirMode); !st)
        return core::err("Can't create a temp folder (" + st.error() + ")");
      auto out = core::env().open_writable(archive, core::OpenMode::Truncate, kArchiveMode);
      if (!out) return core::err("Can't create the zip (" + out.error() + ")");
      ZipWriter zip(**out);
      uint64_t total = 0;
      for (const auto& k : kept)
        if (auto st = tether_zip_selection(zip, k.path, k.path.parent_path(), total, limit); !st)
          return core::err(st.error());
      if (auto st = zip.finish(); !st) return core::err("Zip failed (" + st.error() + ")");
      if (auto st = (*out)->close(); !st) return core::err("Zip failed (" + st.error() + ")");
      log(app::LogLevel::Info, "zipped " + std::to_string(kept.size()) + " item(s) into " +
                                   std::to_string(zip.size()) + " bytes in " + std::to_string(ms_since(began)) +
                                   " ms");
      if (zip.size() > limit) return core::err("The zip is over the " + tether_human_size(limit) + " limit");
      return zip.size();
    }();
    if (!made) {
      log(app::LogLevel::Warn, "zip failed: " + made.error());
      ops_.finish(TransferDir::Send, false);
      (void)core::env().remove_file(archive);
      return fail_feedback("✗ " + made.error());
    }
    const bool one_folder = kept.size() == 1 && !file_name_of(kept.front().path).empty();
    items.push_back({archive, one_folder ? file_name_of(kept.front().path) + ".zip" : stamped_archive_name(), true,
                     true});
  }

  uint64_t total = 0;
  for (const auto& item : items)
    if (auto info = core::env().stat(item.path)) total += info->size;
  size_t delivered = 0;
  std::optional<SendFailure> failure;
  for (size_t i = 0; i < items.size() && !failure; ++i) {
    const SendItem& item = items[i];
    ops_.begin(TransferDir::Send);
    std::shared_ptr<ResultWaiter> waiter;
    uint64_t id = 0;
    failure = [&]() -> std::optional<SendFailure> {
      auto info = core::env().stat(item.path);
      if (!info) return Local{"Can't read the file (" + info.error() + ")"};
      auto in = core::env().open_readable(item.path);
      if (!in) return Local{"Can't read the file (" + in.error() + ")"};
      if (!*in) return Local{"Can't read the file (No such file or directory)"};
      const uint64_t size = info->size;
      id = next_id();
      waiter = ops_.waiters->add(fp, id);
      const std::string name = cut_name(item.name, kMaxOfferNameBytes);
      auto offered = ops_.send(fp, std::nullopt,
                               OfferMsg{id, size, static_cast<uint8_t>(item.archive ? kOfferFlagArchive : 0), name});
      if (offered.kind == LinkSend::Kind::NotConnected) return NotConnected{};
      if (offered.kind == LinkSend::Kind::Link) return Link{offered.text};
      const uint64_t serial = offered.serial;
      const auto started = core::clock().now();
      Sha256Pipe digest;
      // One message whose data the file is read into, chunk after chunk.
      TetherMessage message = ChunkMsg{id, std::string(kFileChunkBytes, '\0')};
      std::string& buf = std::get<ChunkMsg>(message).data;
      uint64_t sent = 0;
      auto changed = [&]() -> SendFailure {
        (void)ops_.send(fp, serial, CancelMsg{id});
        return Local{"The file changed while sending"};
      };
      while (true) {
        if (auto early = waiter->peek()) {
          if (*early == static_cast<uint8_t>(TransferStatus::Disconnected)) return Link{"closed"};
          return Refused{*early};
        }
        buf.resize(kFileChunkBytes);
        auto got = (*in)->read(buf.data(), buf.size());
        if (!got) return Local{"Read failed (" + got.error() + ")"};
        if (*got == 0) break;
        sent += *got;
        if (sent > size) return changed();
        buf.resize(*got);
        auto r = ops_.send(fp, serial, message);
        if (r.kind == LinkSend::Kind::NotConnected) return NotConnected{};
        if (r.kind == LinkSend::Kind::Link) return Link{r.text};
        // Hashed while the next chunk is read and sent.
        digest.update_taking(buf);
        ops_.progress(TransferDir::Send, sent, size);
      }
      if (sent != size) return changed();
      auto r = ops_.send(fp, serial, DoneMsg{id, digest.finish()});
      if (r.kind == LinkSend::Kind::NotConnected) return NotConnected{};
      if (r.kind == LinkSend::Kind::Link) return Link{r.text};
      auto status = waiter->wait_until(core::clock().now() + kResultWait);
      if (!status) return Timeout{};
      if (*status == static_cast<uint8_t>(TransferStatus::Disconnected)) return Link{"closed"};
      if (*status != static_cast<uint8_t>(TransferStatus::Saved)) return Refused{*status};
      const int64_t ms = std::max<int64_t>(1, ms_since(started));
      log(app::LogLevel::Info, s + " confirmed " + std::to_string(size) + " bytes in " + std::to_string(ms) +
                                   " ms (" + std::to_string(size * 1000 / 1024 / static_cast<uint64_t>(ms)) +
                                   " KB/s)");
      return std::nullopt;
    }();
    if (waiter) ops_.waiters->remove(fp, id);
    if (item.temporary) (void)core::env().remove_file(item.path);
    if (!failure) ++delivered;
  }
  if (!failure) {
    ops_.finish(TransferDir::Send, true);
    log(app::LogLevel::Info, "sent " + std::to_string(items.size()) + " file(s), " + std::to_string(total) +
                                 " bytes to " + s);
    const std::string what = items.size() == 1 ? items.front().name : std::to_string(items.size()) + " files";
    ops_.feedback("ok", "→ " + label + " · " + what + " · " + tether_human_size(total));
    return;
  }
  ops_.finish(TransferDir::Send, false);
  for (const auto& item : items)
    if (item.temporary) (void)core::env().remove_file(item.path);
  log(app::LogLevel::Warn, "file send to " + s + " failed after " + std::to_string(delivered) + "/" +
                               std::to_string(items.size()) + ": " + failure_text(*failure));
  if (std::holds_alternative<NotConnected>(*failure)) return fail_feedback("✗ Files need " + label + " on this network");
  if (auto* l = std::get_if<Link>(&*failure)) {
    log(app::LogLevel::Debug, "file link lost: " + l->text);
    return fail_feedback("✗ Lost " + label + " mid-transfer");
  }
  if (auto* r = std::get_if<Refused>(&*failure)) return fail_feedback("✗ " + label + " " + refusal_reason(r->status));
  if (auto* l = std::get_if<Local>(&*failure)) return fail_feedback("✗ " + l->text);
  fail_feedback("✗ " + label + " didn't confirm the file");
}

}  // namespace quillon::tether
