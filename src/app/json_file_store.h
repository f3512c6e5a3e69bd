// JsonFileStore<T>: one JSON file of the data folder kept as a value of type
// T, the pattern every store of the program stands on. It
//   - loads the file on first use (a missing file gives the store's empty
//     value; a file that exists but cannot be read or parsed is set aside as
//     "<name>.invalid-<UTC time>" with an ERROR line, and the store starts
//     empty; should the set-aside fail, saves are refused so the file is never
//     replaced);
//   - publishes its value as a shared read-only snapshot, with a generation
//     that moves on with every change, reload and reset (a cache key); a
//     writer may name the stretch of the value's list it changed, so that a
//     reader keeping something per item redoes only that (stretch_between);
//   - changes through one writer at a time (Writer: a working copy under the
//     store's lock), and saves through one path: the owner stamp, the atomic
//     write through the environment, then the store's after-save step (the
//     sync change) only after a successful write; the owner stamp goes to
//     the file only. A failed save answers its
//     error and keeps the change in memory, published, for the next save;
//   - may keep a change in memory for a while (save_soon: counts that come
//     often), written with whatever else changed in that while one
//     kSaveSoonDelay after the first of them, or at save_pending (sign-out,
//     exit), or by the next save; the hold below writes it first too;
//   - reloads from the file, or forgets its value (reset: the next use loads
//     the file again), which is what sign-out and a user switch ask of every
//     per-user store (user_store_registry.h);
//   - for a file that several devices share, each owning some of its rows
//     (`keep_file_rows`), takes the other devices' rows from the file as it
//     is at each save, so what another device's sync wrote there is kept.
//
// The first load can run on a thread of its own (load_in_background, for
// start-up): until it and its preparation of the value have run, every other
// thread's snapshot, writer, reload and reset waits for it.
//
// Readers never wait for a write: they take the snapshot. Writers hold the
// store's lock across the file write, so saves land in the order of changes.
// Every store is found by its file name (json_store_hold): whoever replaces
// the file from outside (sync applying a download) holds the store's lock
// from its look at the file through the store's reload, so a save lands
// either before (and is seen) or after (on top of the new file). The lock is
// re-entrant for that one thread, so the reload under the hold takes it again.
// Any thread; a thread holds at most one store's writer at a time.
#pragma once

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/deferred_save.h"
#include "app/logger.h"
#include "app/user_store_registry.h"
#include "core/list_stretch.h"
#include "core/result.h"

namespace quillon::app {

template <class T>
struct JsonFileSpec {
  std::string file_name;   // in the data folder: "snippets.json"
  std::string log_target;  // the target of its log lines: "snippets"
  bool per_user = true;    // declared to the per-user registry by its file name
  std::function<core::Result<T>(std::string_view text)> parse;
  std::function<std::string(const T&)> serialize;
  // Used instead of `serialize` when set, for a file form that can fail to
  // build (a store that seals its records on the way out): its error fails
  // the save, which then writes nothing.
  std::function<core::Result<std::string>(const T&)> encode = nullptr;
  // The value of a missing file (default: T{}).
  std::function<T()> empty;
  // Runs on every value read from the file; true when the file should be
  // written back at once (a migrated form).
  std::function<bool(T&)> after_load;
  // Sets the signed-in user's id as the owner before a save.
  std::function<void(T&, const std::string& user_id)> stamp_owner;
  // After a successful save (records the sync change).
  std::function<void()> after_save;
  // Set for a file whose rows belong to several devices: before each save,
  // puts the rows of the file as it is now that are not this device's (and
  // its owner) into the value to save, which keeps this device's own
  // (device_rows_merged does the rows). A missing file counts as empty; an
  // unreadable one is set aside and the value is saved as it stands (the
  // save is refused when it cannot be set aside). The merged value is what
  // the store then holds.
  std::function<void(T& value, T&& file)> keep_file_rows{};
  // When the value read needed writing back (after_load answered true) and
  // that write failed: its error. The value stays held as read.
  std::function<void(const std::string& error)> rewrite_failed{};
};

// Gives every row without a device this device's fingerprint (at loading:
// rows written before devices were recorded); true when one changed.
template <class Row>
bool device_rows_adopt(std::vector<Row>& rows, const std::string& fingerprint) {
  if (fingerprint.empty()) return false;
  bool changed = false;
  for (auto& r : rows)
    if (r.deviceId.empty()) {
      r.deviceId = fingerprint;
      changed = true;
    }
  return changed;
}

// The other devices' rows of the file (in its order), then this device's rows
// of the value: what a save of a shared file writes.
template <class Row, class Mine>
std::vector<Row> device_rows_merged(std::vector<Row> value_rows, std::vector<Row> file_rows, Mine mine) {
  std::vector<Row> out;
  for (auto& r : file_rows)
    if (!mine(r)) out.push_back(std::move(r));
  for (auto& r : value_rows)
    if (mine(r)) out.push_back(std::move(r));
  return out;
}

namespace json_store_detail {

std::filesystem::path path_of(std::string_view file_name);
// The file's text, none when it is missing.
core::Result<std::optional<std::string>> read_text(const std::filesystem::path& p);
// Sets the file aside with its ERROR line; false when it stays in place.
bool set_aside(const std::filesystem::path& p, std::string_view target, const std::string& reason);
core::Status write_text(const std::filesystem::path& p, std::string_view text);
std::optional<std::string> signed_in_user();

using HoldFn = std::function<std::shared_ptr<void>()>;
// The stores by file name (the latest one of a name wins); `owner` tells
// which store a removal is for.
void hold_register(const std::string& file_name, const void* owner, HoldFn hold);
void hold_unregister(const std::string& file_name, const void* owner);

}  // namespace json_store_detail

// The writers' lock of the store that keeps `file_name` in the data folder,
// held while the handle lives; none when no such store exists. A change the
// store keeps unsaved (save_soon) is written first, so the file is the
// store's value.
std::shared_ptr<void> json_store_hold(std::string_view file_name);

// How long a change given to save_soon waits for the ones that follow it.
inline constexpr std::chrono::milliseconds kSaveSoonDelay{1000};

template <class T>
class JsonFileStore {
 public:
  using Snapshot = std::shared_ptr<const T>;

  explicit JsonFileStore(JsonFileSpec<T> spec) : spec_(std::move(spec)) {
    if (spec_.per_user) user_store_declare(spec_.file_name);
    json_store_detail::hold_register(spec_.file_name, this, [this]() -> std::shared_ptr<void> {
      auto held = std::make_shared<std::unique_lock<std::recursive_mutex>>(mu_);
      (void)save_pending_locked();  // a failure is logged; the file stays as it was
      return held;
    });
  }
  ~JsonFileStore() { json_store_detail::hold_unregister(spec_.file_name, this); }
  JsonFileStore(const JsonFileStore&) = delete;
  JsonFileStore& operator=(const JsonFileStore&) = delete;

  const JsonFileSpec<T>& spec() const { return spec_; }
  std::filesystem::path path() const { return json_store_detail::path_of(spec_.file_name); }

  // The write lock with a working copy of the value. Dropping it without
  // save() publishes the change unsaved.
  class Writer {
   public:
    Writer(Writer&&) noexcept = default;
    Writer& operator=(Writer&&) noexcept = default;
    ~Writer() { release(); }
    T& data() { return work_; }
    T* operator->() { return &work_; }
    // Says that the change to the value's list (the one a reader of
    // stretch_between keeps something per item of) is this stretch; a
    // second call makes one stretch of both. A writer that names none
    // publishes a change readers must compare for themselves.
    void name_stretch(const core::ListStretch& changed) {
      stretch_ = stretch_ ? core::then_stretch(*stretch_, changed) : changed;
    }
    // Publishes the working copy and unlocks, without saving.
    void release() {
      if (!lock_.owns_lock()) return;
      store_->publish_locked(std::make_shared<const T>(std::move(work_)), true, base_, stretch_);
      lock_.unlock();
    }
    // Drops the working copy and unlocks: the store keeps what it held (a
    // change that failed half-way is never published).
    void discard() {
      if (lock_.owns_lock()) lock_.unlock();
    }

   private:
    friend class JsonFileStore;
    Writer(JsonFileStore* s, std::unique_lock<std::recursive_mutex> lock, Snapshot base)
        : store_(s), lock_(std::move(lock)), work_(*base), base_(std::move(base)) {}
    JsonFileStore* store_;
    std::unique_lock<std::recursive_mutex> lock_;
    T work_;
    Snapshot base_;  // the value the working copy was made from
    std::optional<core::ListStretch> stretch_;
  };

  // The file as it is now: the empty value when missing, an error when it
  // cannot be read or parsed. Leaves the store alone.
  core::Result<T> load_file() const {
    bool rewrite = false;
    return load_file(rewrite);
  }

  // The current value, loaded on first use; never null.
  Snapshot snapshot() {
    wait_first_load();
    for (;;) {
      if (!loaded_.load(std::memory_order_acquire)) {
        std::lock_guard g(mu_);
        ensure_loaded_locked();
      }
      std::lock_guard g(pub_mu_);
      if (published_) return published_;  // else a reset came between: load again
    }
  }

  uint64_t generation() const { return generation_.load(std::memory_order_acquire); }

  Writer write() {
    wait_first_load();
    std::unique_lock lk(mu_);
    ensure_loaded_locked();
    return Writer(this, std::move(lk), current_locked());
  }

  // The one stretch of the list that the changes from `older` to `newer`
  // (two values this store published, or views into them such as a list
  // they hold) replaced, when each change between them named its stretch and
  // they lie no more than kStretchHistory changes apart; none otherwise.
  template <class A, class B>
  std::optional<core::ListStretch> stretch_between(const std::weak_ptr<A>& older, const std::shared_ptr<B>& newer) {
    auto same = [](const auto& a, const auto& b) { return !a.owner_before(b) && !b.owner_before(a); };
    std::lock_guard p(pub_mu_);
    // The change that published `newer`, then back towards `older`.
    size_t k = history_.size();
    while (k > 0 && !same(history_[k - 1].after, newer)) --k;
    std::optional<core::ListStretch> stretch;
    for (; k > 0; --k) {
      const Published& e = history_[k - 1];
      if (!e.stretch || (k < history_.size() && stretch && !same(e.after, history_[k].before))) return std::nullopt;
      stretch = stretch ? core::then_stretch(*e.stretch, *stretch) : *e.stretch;
      if (same(e.before, older)) return stretch;
    }
    return std::nullopt;
  }

  // Publishes the writer's value and saves it (see above); releases the writer.
  core::Status save(Writer w) {
    if (!w.lock_.owns_lock()) return core::err("the store's writer was already released");
    core::Status merged = spec_.keep_file_rows ? keep_file_rows_locked(w.work_) : core::Status();
    auto value = std::make_shared<const T>(std::move(w.work_));
    // Other devices' rows may have come in: no stretch names that.
    publish_locked(value, true, w.base_, spec_.keep_file_rows ? std::nullopt : w.stretch_);
    if (!merged) {
      w.lock_.unlock();
      return merged;
    }
    core::Status st;
    if (auto user = json_store_detail::signed_in_user(); user && spec_.stamp_owner) {
      // The stamp goes to the file only; the store keeps what it holds.
      T stamped = *value;
      spec_.stamp_owner(stamped, *user);
      st = write_locked(stamped, true);
    } else {
      st = write_locked(*value, true);
    }
    w.lock_.unlock();
    return st;
  }

  // Publishes the writer's value and releases it; the file is written within
  // kSaveSoonDelay (see above). For changes that come often and may be
  // lost to a crash (a use count): nothing is written on the caller's path.
  void save_soon(Writer w) {
    if (!w.lock_.owns_lock()) return;
    unsaved_ = true;
    w.release();
    soon_.arm();
  }

  // Writes a change that save_soon kept, now; nothing when none waits. A
  // failed write keeps it for the next save.
  core::Status save_pending() {
    wait_first_load();
    std::lock_guard g(mu_);
    return save_pending_locked();
  }

  // Runs `change` on a writer and saves when it answers true.
  template <class F>
  core::Status update(F&& change) {
    Writer w = write();
    if (!change(w.data())) return {};
    return save(std::move(w));
  }

  // Under the writer's lock: its working copy becomes `value`, which the
  // caller read from the file (so the file reads again and saves are no
  // longer refused). The caller then saves or releases the writer; a reload
  // that must not let a change slip in between the read and the swap.
  void install_loaded(Writer& w, T value) {
    save_blocked_ = false;
    stands_in_.store(false);
    loaded_.store(true, std::memory_order_release);
    w.work_ = std::move(value);
    w.base_ = nullptr;  // not a change of what the store held
    w.stretch_.reset();
  }

  // What reload does with a file that exists but cannot be read: leave it
  // (a downloaded copy the caller logs), or set it aside as the first load
  // does (saves are then refused should that fail).
  enum class Unreadable { Keep, SetAside };

  // Replaces the value with the file's; on an error keeps it. The file is
  // read under the writers' lock, so a save cannot land between the read
  // and the replacement (and be lost from memory).
  core::Status reload(Unreadable unreadable = Unreadable::Keep) {
    wait_first_load();
    std::lock_guard g(mu_);
    bool rewrite = false;
    auto loaded = load_file(rewrite);
    if (!loaded) {
      if (unreadable == Unreadable::SetAside)
        save_blocked_ = !json_store_detail::set_aside(path(), spec_.log_target, loaded.error());
      return core::err(loaded.error());
    }
    save_blocked_ = false;  // the file is readable again
    stands_in_.store(false);
    forget_unsaved_locked();
    auto value = std::make_shared<const T>(std::move(*loaded));
    publish_locked(value);
    loaded_.store(true, std::memory_order_release);
    if (rewrite) rewrite_locked(*value);
    return {};
  }

  // True while the value stands in for a file that could not be read at the
  // first load (until the next successful save or reload). Safe to ask while
  // holding the writer.
  bool stands_in() const { return stands_in_.load(); }

  // The first load on a thread of its own: `spawn` starts the body it is
  // given on a new thread (its error is answered, and the store then loads
  // on first use as ever). There the file is loaded as on first use and
  // `prepare` may change the value read before anyone else sees it (true:
  // it changed); until then every other thread's snapshot, writer, reload
  // and reset waits. Then `after` runs on that thread with prepare's answer,
  // the store open to all (a save of the prepared value belongs there).
  // Returns once the thread holds the store. A store that is loaded already
  // is only prepared.
  core::Status load_in_background(const std::function<core::Status(std::function<void()>)>& spawn,
                                  std::function<bool(T&)> prepare, std::function<void(bool)> after) {
    {
      std::lock_guard g(gate_mu_);
      loader_holds_ = false;
      gated_.store(true, std::memory_order_release);
    }
    auto body = [this, prepare = std::move(prepare), after = std::move(after)] {
      bool changed = false;
      {
        std::lock_guard lk(mu_);
        {
          std::lock_guard g(gate_mu_);
          loader_ = std::this_thread::get_id();
          loader_holds_ = true;
        }
        gate_cv_.notify_all();
        changed = first_load_locked(prepare);
      }
      open_gate();
      if (after) after(changed);
    };
    if (auto st = spawn(std::move(body)); !st) {
      open_gate();
      return st;
    }
    std::unique_lock g(gate_mu_);
    gate_cv_.wait(g, [&] { return loader_holds_ || !gated_.load(std::memory_order_acquire); });
    return {};
  }

  // Forgets the value: the next use loads the file again.
  void reset() {
    wait_first_load();
    std::lock_guard g(mu_);
    save_blocked_ = false;
    stands_in_.store(false);
    forget_unsaved_locked();  // the account that counted stopped first (it saved then)
    loaded_.store(false, std::memory_order_release);
    {
      std::lock_guard p(pub_mu_);
      published_.reset();
    }
    generation_.fetch_add(1, std::memory_order_acq_rel);
  }

 private:
  T empty_value() const { return spec_.empty ? spec_.empty() : T{}; }

  core::Result<T> load_file(bool& rewrite) const {
    auto text = json_store_detail::read_text(path());
    if (!text) return core::err(text.error());
    if (!*text) return empty_value();
    auto value = spec_.parse(**text);
    if (!value) return value;
    if (spec_.after_load) rewrite = spec_.after_load(*value);
    return value;
  }

  core::Status keep_file_rows_locked(T& value) {
    auto text = json_store_detail::read_text(path());
    std::optional<T> file;
    std::string reason;
    if (!text) {
      reason = text.error();
    } else if (*text) {
      if (auto parsed = spec_.parse(**text)) file = std::move(*parsed);
      else reason = parsed.error();
    } else {
      file = empty_value();
    }
    if (file) {
      spec_.keep_file_rows(value, std::move(*file));
      return {};
    }
    if (!json_store_detail::set_aside(path(), spec_.log_target, reason)) return not_replacing();
    return {};
  }

  core::Status save_pending_locked() {
    if (!unsaved_) return {};
    soon_.disarm();
    auto st = save(Writer(this, std::unique_lock<std::recursive_mutex>(mu_), current_locked()));
    if (!st) session_log_line(LogLevel::Error, spec_.log_target, "Save error: " + st.error());
    return st;
  }

  void forget_unsaved_locked() {
    unsaved_ = false;
    soon_.disarm();
  }

  core::Error not_replacing() const {
    return core::err(spec_.file_name + " could not be read and was not set aside; not replacing it");
  }

  void ensure_loaded_locked() { (void)first_load_locked(nullptr); }

  // The first load, with `prepare` run on the value before it is published
  // (a store loaded already is prepared in place: only the loader sees it
  // then). True when prepare changed it.
  bool first_load_locked(const std::function<bool(T&)>& prepare) {
    if (loaded_.load(std::memory_order_acquire)) {
      if (!prepare) return false;
      T value = *current_locked();
      if (!prepare(value)) return false;
      publish_locked(std::make_shared<const T>(std::move(value)));
      return true;
    }
    bool rewrite = false;
    auto loaded = load_file(rewrite);
    T value;
    if (loaded) {
      value = std::move(*loaded);
    } else {
      value = empty_value();
      save_blocked_ = !json_store_detail::set_aside(path(), spec_.log_target, loaded.error());
      stands_in_.store(true);
    }
    const bool changed = prepare && prepare(value);
    auto published = std::make_shared<const T>(std::move(value));
    // The first load is no change: caches keyed by the generation stay valid.
    publish_locked(published, changed);
    loaded_.store(true, std::memory_order_release);
    if (rewrite) rewrite_locked(*published);
    return changed;
  }

  // Waits while a first load runs on another thread (load_in_background).
  void wait_first_load() {
    if (!gated_.load(std::memory_order_acquire)) return;
    std::unique_lock g(gate_mu_);
    if (loader_ == std::this_thread::get_id()) return;
    gate_cv_.wait(g, [&] { return !gated_.load(std::memory_order_acquire); });
  }

  void open_gate() {
    {
      std::lock_guard g(gate_mu_);
      gated_.store(false, std::memory_order_release);
      loader_ = std::thread::id();
    }
    gate_cv_.notify_all();
  }

  Snapshot current_locked() {
    std::lock_guard p(pub_mu_);
    return published_;
  }

  // `base` and `stretch`: the value a writer's change was made from and the
  // stretch it named (see stretch_between).
  void publish_locked(Snapshot value, bool changed = true, const Snapshot& base = nullptr,
                      std::optional<core::ListStretch> stretch = std::nullopt) {
    {
      std::lock_guard p(pub_mu_);
      if (history_.size() == kStretchHistory) history_.erase(history_.begin());
      history_.push_back(Published{base, value, base ? stretch : std::nullopt});
      published_ = std::move(value);
    }
    if (changed) generation_.fetch_add(1, std::memory_order_acq_rel);
  }

  // The write-back of a value that after_load changed (no sync change).
  void rewrite_locked(const T& value) {
    if (auto st = write_locked(value, false); !st && spec_.rewrite_failed) spec_.rewrite_failed(st.error());
  }

  core::Status write_locked(const T& value, bool record) {
    if (save_blocked_) return not_replacing();
    std::string text;
    if (spec_.encode) {
      auto encoded = spec_.encode(value);
      if (!encoded) return core::err(encoded.error());
      text = std::move(*encoded);
    } else {
      text = spec_.serialize(value);
    }
    if (auto st = json_store_detail::write_text(path(), text); !st) return st;
    stands_in_.store(false);
    if (record) forget_unsaved_locked();  // the file holds the value now
    if (record && spec_.after_save) spec_.after_save();
    return {};
  }

  JsonFileSpec<T> spec_;
  std::recursive_mutex mu_;  // one writer; loading, reload and reset (re-entrant: see the hold)
  bool save_blocked_ = false;
  std::atomic<bool> stands_in_{false};
  std::atomic<bool> loaded_{false};
  std::mutex pub_mu_;
  Snapshot published_;
  // The last publishes: each value beside the one its writer started from
  // and the stretch it named (watched, not kept alive).
  struct Published {
    std::weak_ptr<const T> before, after;
    std::optional<core::ListStretch> stretch;
  };
  static constexpr size_t kStretchHistory = 16;
  std::vector<Published> history_;
  std::atomic<uint64_t> generation_{0};
  // The first load on a thread of its own: gated_ while it runs.
  std::atomic<bool> gated_{false};
  std::mutex gate_mu_;
  std::condition_variable gate_cv_;
  std::thread::id loader_;     // the loading thread
  bool loader_holds_ = false;  // it holds the writers' lock
  // A change published by save_soon and not written yet (under mu_).
  bool unsaved_ = false;
  // Last, so that it ends before the members its save uses.
  DeferredSave soon_{kSaveSoonDelay, [this] { (void)save_pending(); }};
};

}  // namespace quillon::app
