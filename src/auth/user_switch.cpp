#include "auth/user_switch.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <map>
#include <set>

#include "account/account_context.h"
#include "app/data_folder.h"
#include "app/logger.h"
#include "app/store_files.h"
#include "auth/account_reactions.h"
#include "auth/device_accounts.h"
#include "core/clock.h"
#include "core/console.h"
#include "core/env.h"

#include <nlohmann/json.hpp>

namespace quillon::auth {

namespace fs = std::filesystem;

namespace {

constexpr int kMoveAttempts = 3;
constexpr std::chrono::milliseconds kMovePause{200};
constexpr size_t kUserIdMaxLength = 128;
// Names tried for one kept entry before the keep gives up on it.
constexpr int kMaxKeptCopies = 1000;

void log(app::LogLevel level, std::string_view target, const std::string& msg) {
  app::session_log_line(level, target, msg);
}

// Moves `from` to `to` with up to three attempts 200 ms apart.
core::Status move_with_retries(const fs::path& from, const fs::path& to) {
  std::string last;
  for (int attempt = 1; attempt <= kMoveAttempts; ++attempt) {
    core::Status st = core::env().rename(from, to);
    if (st) return {};
    last = st.error();
    if (attempt < kMoveAttempts) core::clock().sleep_for(kMovePause);
  }
  return core::err(last);
}

// Crash leftovers, set-aside copies and backups of a store file
// ("<name>.tmp-*", "<name>.invalid-*", "<name>.pre-rekey-<time>.bak") and a
// database's companions ("<name>-wal", ...) hold the same account's data;
// they go with the file.
std::vector<std::string> companions_of(const std::vector<core::DirEntry>& entries, const std::string& name) {
  std::vector<std::string> out;
  for (const auto& e : entries)
    if (e.name.starts_with(name + ".tmp-") || e.name.starts_with(name + ".invalid-") ||
        (e.name.starts_with(name + ".pre-") && e.name.ends_with(".bak")) || e.name == name + "-wal" ||
        e.name == name + "-shm" || e.name == name + "-journal")
      out.push_back(e.name);
  return out;
}

// "20260102T030405Z", for names that must not collide.
std::string compact_utc_now() {
  auto t = std::chrono::system_clock::to_time_t(core::clock().utc_now());
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%dT%H%M%SZ", &tm);
  return buf;
}

// Private modes on a kept entry: folders 0700, files 0600, all the way down.
void make_private(const fs::path& path) {
  core::Env& e = core::env();
  auto info = e.stat(path);
  if (!info || !info->exists || info->is_symlink) return;
  if (!info->is_dir) {
    (void)e.set_permissions(path, core::kPrivateFileMode);
    return;
  }
  (void)e.set_permissions(path, core::kPrivateDirMode);
  if (auto entries = e.list_dir(path))
    for (const auto& entry : *entries) make_private(path / entry.name);
}

// The folder itself for a path given with a trailing separator.
fs::path plain_folder(const fs::path& folder) {
  fs::path f = folder.lexically_normal();
  if (!f.has_filename() && f.has_parent_path()) f = f.parent_path();
  return f;
}

bool lexically_inside(const fs::path& path, const fs::path& dir) {
  const fs::path rel = path.lexically_relative(dir);
  return !rel.empty() && *rel.begin() != "..";
}

fs::path outside_kept_dir(const fs::path& folder, const std::string& account) {
  return plain_folder(folder) / kOutsideKeptFolder / account;
}

// The outside folders an account's kept folder lists; none without a record.
std::vector<fs::path> outside_record_read(const fs::path& account_dir) {
  std::vector<fs::path> out;
  auto text = core::env().read_file_if_exists(account_dir / kOutsideRecordFile);
  if (!text || !*text) return out;
  auto j = nlohmann::json::parse(**text, nullptr, false);
  if (j.is_object() && j.contains("folders") && j["folders"].is_array())
    for (const auto& f : j["folders"])
      if (f.is_string() && fs::path(f.get<std::string>()).is_absolute()) out.emplace_back(f.get<std::string>());
  return out;
}

core::Status outside_record_write(const fs::path& account_dir, const std::vector<fs::path>& folders) {
  if (folders.empty()) return core::env().remove_file(account_dir / kOutsideRecordFile);
  nlohmann::json list = nlohmann::json::array();
  for (const auto& f : folders) list.push_back(f.string());
  return core::env().write_file_atomic(account_dir / kOutsideRecordFile, nlohmann::json{{"folders", list}}.dump(2));
}

// Moves every entry of `from` into `to` whose name is free there, a folder
// into a folder of the same name entry by entry; removes `from` when it
// ends up empty. True when nothing stayed behind.
bool merge_back(const fs::path& from, const fs::path& to) {
  core::Env& e = core::env();
  auto entries = e.list_dir(from);
  if (!entries) return false;
  if (auto st = e.create_dirs(to, core::kPrivateDirMode); !st) return false;
  bool all = true;
  for (const auto& entry : *entries) {
    const fs::path src = from / entry.name, dst = to / entry.name;
    auto moved = e.rename_no_replace(src, dst);
    if (moved && *moved) continue;
    if (moved && e.is_dir(src) && e.is_dir(dst) && merge_back(src, dst)) continue;
    all = false;
  }
  if (all) (void)e.remove_tree(from);
  return all;
}

// The outside folders' entries of the account whose files are in the data
// folder now, kept aside in each folder; the folders are listed in its kept
// folder. Answers what could not move.
std::vector<std::string> outside_keep(const std::string& account, const fs::path& account_dir) {
  core::Env& e = core::env();
  const fs::path data = app::app_data_dir().lexically_normal();
  std::vector<std::string> failed;
  std::vector<fs::path> recorded = outside_record_read(account_dir);
  const size_t known = recorded.size();
  for (const auto& decl : account::declared_outside()) {
    const fs::path folder = plain_folder(decl.folder);
    if (!folder.is_absolute() || lexically_inside(folder, data) || lexically_inside(data, folder)) continue;
    auto entries = e.list_dir(folder);
    if (!entries) continue;  // not there (a drive not plugged in): nothing of it shows either
    const fs::path kept = outside_kept_dir(folder, account);
    bool any = false;
    for (const auto& entry : *entries) {
      if (entry.name == kOutsideKeptFolder || (decl.owns && !decl.owns(entry.name))) continue;
      if (!any) {
        if (auto st = e.create_dirs(kept, core::kPrivateDirMode); !st) {
          log(app::LogLevel::Error, "ownership", "user switch could not make " + kept.string() + ": " + st.error());
          failed.push_back(folder.string());
          break;
        }
        any = true;
      }
      fs::path to = kept / entry.name;
      for (int n = 1; n <= kMaxKeptCopies && e.exists(to); ++n)
        to = kept / (entry.name + ".kept-" + compact_utc_now() + (n > 1 ? "-" + std::to_string(n) : ""));
      const fs::path from = folder / entry.name;
      if (e.exists(to) || !move_with_retries(from, to)) {
        if (!e.exists(from)) continue;
        log(app::LogLevel::Error, "ownership", "user switch could not keep " + from.string());
        failed.push_back(from.string());
      }
    }
    if (any && std::find(recorded.begin(), recorded.end(), folder) == recorded.end()) recorded.push_back(folder);
  }
  if (recorded.size() != known) {
    core::Status st = e.create_dirs(account_dir, core::kPrivateDirMode);
    if (st) st = outside_record_write(account_dir, recorded);
    if (!st) {
      // Without the record nothing would bring them back: they count as not kept.
      log(app::LogLevel::Error, "ownership", "user switch could not list the kept outside folders: " + st.error());
      failed.push_back(std::string(kOutsideRecordFile));
    }
  }
  return failed;
}

// Brings the account's kept outside entries back where their names are
// free; what stays is listed again for its next sign-in. True when all came
// back.
bool outside_restore(const std::string& user_id, const fs::path& account_dir) {
  std::vector<fs::path> left;
  for (const auto& folder : outside_record_read(account_dir)) {
    const fs::path kept = outside_kept_dir(folder, user_id);
    if (core::env().exists(kept) && !merge_back(kept, folder)) {
      log(app::LogLevel::Error, "ownership",
          "user switch: some of this account's files in " + folder.string() + " stay kept in " + kept.string() +
              ": their names are taken");
      left.push_back(folder);
      continue;
    }
    const fs::path all_kept = plain_folder(folder) / kOutsideKeptFolder;
    if (auto rest = core::env().list_dir(all_kept); rest && rest->empty()) (void)core::env().remove_tree(all_kept);
  }
  if (auto st = outside_record_write(account_dir, left); !st)
    log(app::LogLevel::Warn, "ownership", "user switch could not update the kept outside folders: " + st.error());
  return left.empty();
}

}  // namespace


std::vector<std::string> per_account_files() { return account::declared_files(); }

std::vector<std::string> per_account_folders() { return account::declared_folders(); }

std::vector<std::string> owner_stamped_files() { return account::declared_stamped(); }

fs::path last_user_id_path() { return app::app_data_dir() / "last_user_id.txt"; }

std::optional<std::string> last_user_id_read() {
  auto text = core::env().read_file(last_user_id_path());
  if (!text) return std::nullopt;
  return std::move(*text);
}

bool is_user_id_text(std::string_view text) {
  if (text.empty() || text.size() > kUserIdMaxLength) return false;
  return std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
  });
}

std::optional<std::string> last_user_id_marker() {
  if (!core::env().exists(last_user_id_path())) return std::nullopt;
  auto text = last_user_id_read();
  if (text && is_user_id_text(*text)) return text;
  // A damaged marker is no evidence of a switch: the owner stamps decide.
  log(app::LogLevel::Warn, "ownership",
      text ? "last_user_id.txt does not hold a user id (" + std::to_string(text->size()) +
                 " bytes); treated as no marker"
           : "last_user_id.txt cannot be read; treated as no marker");
  return std::nullopt;
}

fs::path kept_accounts_dir() { return app::app_data_dir() / "accounts"; }

std::vector<std::string> kept_file_names() {
  std::vector<std::string> names = per_account_files();
  for (auto& name : account::declared_store_files())
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(std::move(name));
  return names;
}

std::vector<std::string> account_data_keep(const KeepPlan& plan) {
  core::Env& e = core::env();
  const fs::path dir = app::app_data_dir();
  auto folder_of = [](const std::string& owner) {
    return is_user_id_text(owner) ? owner : "unknown-" + compact_utc_now();
  };
  std::vector<std::string> failed;
  auto entries = e.list_dir(dir);
  if (!entries) {
    log(app::LogLevel::Error, "ownership", "user switch could not list the data folder: " + entries.error());
    return {"the data folder"};
  }
  // The kept folders made so far, by account, with how many entries each took.
  std::map<std::string, size_t> made;
  auto keep = [&](const std::string& account, const std::string& name, const std::string& shown) {
    const fs::path kept = kept_accounts_dir() / account;
    if (!made.count(account)) {
      if (auto st = e.create_dirs(kept, core::kPrivateDirMode); !st) {
        log(app::LogLevel::Error, "ownership", "user switch could not make " + kept.string() + ": " + st.error());
        failed.push_back(shown);
        return false;
      }
      (void)e.set_permissions(kept_accounts_dir(), core::kPrivateDirMode);
      (void)e.set_permissions(kept, core::kPrivateDirMode);
      made[account] = 0;
    }
    // Never over an earlier kept copy: a taken name gets the time, and a
    // second copy within the same second a number too.
    fs::path to = kept / name;
    int n = 1;
    for (; n <= kMaxKeptCopies && e.exists(to); ++n)
      to = kept / (name + ".kept-" + compact_utc_now() + (n > 1 ? "-" + std::to_string(n) : ""));
    if (n > kMaxKeptCopies && e.exists(to)) {
      log(app::LogLevel::Error, "ownership",
          "user switch could not keep " + shown + ": no free name in accounts/" + account + " after " +
              std::to_string(kMaxKeptCopies) + " tries");
      failed.push_back(shown);
      return false;
    }
    if (auto st = move_with_retries(dir / name, to); !st) {
      // A temporary file that a write in progress renamed or removed
      // meanwhile has nothing left to keep here.
      if (!e.exists(dir / name)) {
        log(app::LogLevel::Info, "ownership", "user switch: " + shown + " went away while it was being kept");
        return false;
      }
      log(app::LogLevel::Error, "ownership", "user switch could not keep " + shown + ": " + st.error());
      failed.push_back(shown);
      return false;
    }
    make_private(to);
    ++made[account];
    return true;
  };
  auto present = [&](const std::string& name) {
    return std::any_of(entries->begin(), entries->end(), [&](const core::DirEntry& d) { return d.name == name; });
  };
  // The account a name goes to; none: it stays.
  std::optional<std::string> owner_folder;
  if (plan.owner) owner_folder = folder_of(*plan.owner);
  auto target = [&](const std::string& name) -> std::optional<std::string> {
    if (auto it = plan.files.find(name); it != plan.files.end())
      return it->second ? std::optional<std::string>(folder_of(*it->second)) : std::nullopt;
    return owner_folder;
  };
  for (const auto& name : kept_file_names()) {
    const auto to = target(name);
    if (!to) continue;
    const bool kept_file = present(name) && keep(*to, name, name);
    for (const auto& extra : companions_of(*entries, name)) keep(*to, extra, extra);
    // A write that ended meanwhile renamed its temporary file into the store
    // file again: that copy is the same account's too.
    if (kept_file && e.exists(dir / name)) keep(*to, name, name);
  }
  if (owner_folder) {
    for (const auto& name : per_account_folders())
      if (present(name)) keep(*owner_folder, name, name + "/");
    for (auto& name : outside_keep(*owner_folder, kept_accounts_dir() / *owner_folder))
      failed.push_back(std::move(name));
  }
  for (const auto& [account, moved] : made)
    if (moved > 0)
      log(app::LogLevel::Info, "ownership",
          "user switch: kept " + std::to_string(moved) + " entries of " +
              (owner_folder && account == *owner_folder ? "the previous account" : "another account") +
              " in accounts/" + account);
  return failed;
}

std::vector<std::string> account_data_keep(const std::string& owner) { return account_data_keep(KeepPlan{owner, {}}); }

core::Result<size_t> account_data_restore(const std::string& user_id, InTheWay in_the_way,
                                          const std::set<std::string>& stays) {
  if (!is_user_id_text(user_id)) return size_t{0};
  core::Env& e = core::env();
  const fs::path dir = app::app_data_dir();
  const fs::path kept = kept_accounts_dir() / user_id;
  if (!e.exists(kept)) return size_t{0};
  auto entries = e.list_dir(kept);
  if (!entries) return core::err("cannot list " + kept.string() + ": " + entries.error());
  size_t back = 0;
  std::vector<std::string> left;
  (void)outside_restore(user_id, kept);
  for (const auto& entry : *entries) {
    // Older copies stay kept: the copy of that name is the one in use.
    if (entry.name == kOutsideRecordFile || entry.name.find(".kept-") != std::string::npos) continue;
    const fs::path from = kept / entry.name, to = dir / entry.name;
    auto info = e.stat(to);
    const bool taken = info && info->exists;
    if (taken && info->is_dir && !info->is_symlink && e.is_dir(from)) {
      // A folder a store made meanwhile takes the kept folder's entries.
      if (merge_back(from, to)) {
        ++back;
      } else {
        left.push_back(entry.name);
      }
      continue;
    }
    if (taken && (in_the_way == InTheWay::Stays || stays.count(entry.name) || info->is_dir)) {
      left.push_back(entry.name);
      continue;
    }
    if (auto st = move_with_retries(from, to); !st)
      return core::err("cannot bring back " + entry.name + ": " + st.error());
    ++back;
  }
  if (auto rest = e.list_dir(kept); rest && rest->empty()) (void)e.remove_tree(kept);
  std::string stayed;
  for (const auto& name : left) stayed += (stayed.empty() ? "" : ", ") + name;
  log(app::LogLevel::Info, "ownership",
      "user switch: brought back " + std::to_string(back) + " kept entries of this account" +
          (left.empty() ? std::string() : "; kept still, their names being taken: " + stayed));
  return back;
}

core::Status last_user_id_write(const std::string& user_id) {
  if (auto made = app::ensure_app_data_dir(); !made) return core::err("Failed to create config dir: " + made.error());
  if (auto st = core::env().write_file_atomic(last_user_id_path(), user_id); !st)
    return core::err("Failed to save user ID: " + st.error());
  return {};
}

std::optional<std::pair<std::string, std::string>> foreign_data_scan(const std::string& user_id) {
  fs::path dir = app::app_data_dir();
  for (const auto& name : owner_stamped_files()) {
    auto text = core::env().read_file(dir / name);
    if (!text) continue;
    auto owner = json_owner_id(*text);
    if (!owner || *owner == user_id) continue;
    log(app::LogLevel::Warn, "ownership",
        "foreign data detected in " + name + " (owner=" + *owner + " current=" + user_id + ")");
    return std::make_pair(name, *owner);
  }
  return std::nullopt;
}

std::unique_lock<std::mutex> data_folder_take_up_lock() {
  static auto* mu = new std::mutex;  // never destroyed: a sign-in may end at exit
  return std::unique_lock<std::mutex>(*mu);
}

SwitchDecision user_switch_decide(const std::string& label, const std::string& new_user_id) {
  const std::set<std::string> known = device_accounts();
  auto is_known = [&](const std::string& id) { return known.count(id) > 0; };

  std::optional<std::string> marker = last_user_id_marker();
  if (marker && !is_known(*marker) && *marker != new_user_id) {
    log(app::LogLevel::Warn, "ownership",
        "[" + label + "] last_user_id.txt names " + *marker +
            ", no account that has signed in on this device; not taken as evidence");
    marker.reset();
  }

  // The stamps that count: the account signing in's and those of other
  // accounts that signed in here (texts that are neither are no evidence).
  std::vector<std::pair<std::string, std::string>> stamps;  // (file, owner)
  std::vector<std::string> others;                          // in scan order
  bool stamp_new = false;
  const fs::path dir = app::app_data_dir();
  for (const auto& name : owner_stamped_files()) {
    auto text = core::env().read_file(dir / name);
    if (!text) continue;
    auto owner = json_owner_id(*text);
    if (!owner) continue;
    if (*owner == new_user_id) {
      stamp_new = true;
    } else if (is_known(*owner)) {
      if (std::find(others.begin(), others.end(), *owner) == others.end()) others.push_back(*owner);
    } else {
      log(app::LogLevel::Warn, "ownership",
          "[" + label + "] " + name + " carries the ownerId " + *owner +
              " of no account that has signed in on this device; not taken as evidence");
      continue;
    }
    stamps.emplace_back(name, *owner);
  }

  SwitchDecision d;
  // Kept entries of its own that can come back now (an older copy, or one
  // whose name is taken here, waits for the next switch).
  if (is_user_id_text(new_user_id))
    if (auto kept = core::env().list_dir(kept_accounts_dir() / new_user_id))
      d.kept_here = std::any_of(kept->begin(), kept->end(), [&](const core::DirEntry& entry) {
        return entry.name != kOutsideRecordFile && entry.name.find(".kept-") == std::string::npos &&
               !core::env().exists(dir / entry.name);
      });
  if (others.empty()) {
    // Nothing here is stamped by another account: the marker is the only
    // hint, and the account's own stamps outweigh it.
    if (marker && *marker != new_user_id) {
      if (stamp_new) {
        log(app::LogLevel::Warn, "ownership",
            "[" + label + "] last_user_id.txt names " + *marker +
                " but the stamps name only the account signing in \u2014 the evidence disagrees; the data stays with " +
                new_user_id);
      } else {
        d.previous = marker;
      }
    }
    return d;
  }

  // Some of the folder's records are another account's: they never reach
  // the account signing in. The folder's other entries go with one owner.
  std::string owner;
  const bool one_other = !stamp_new && others.size() == 1;
  auto stamped_by = [&](const std::string& id) {
    return id == new_user_id ? stamp_new : std::find(others.begin(), others.end(), id) != others.end();
  };
  if (one_other) {
    owner = others.front();
  } else if (marker && stamped_by(*marker)) {
    owner = *marker;
  } else if (stamp_new) {
    owner = new_user_id;
  } else {
    owner = others.front();
  }
  for (const auto& [file, stamp] : stamps) {
    if (stamp == owner) continue;
    d.apart.emplace_back(file, stamp == new_user_id ? std::nullopt : std::optional<std::string>(stamp));
  }
  if (owner != new_user_id) d.previous = owner;

  if (marker && *marker == new_user_id) {
    const auto& [file, stamp] = *std::find_if(stamps.begin(), stamps.end(),
                                              [&](const auto& s) { return s.second != new_user_id; });
    log(app::LogLevel::Warn, "ownership",
        "[" + label + "] marker says same user but " + file + " carries another account's ownerId (file=" + stamp +
            " current=" + new_user_id + ") \u2014 the stamps decide: that account's data is kept for it");
  }
  if (!one_other) {
    std::string names = stamp_new ? new_user_id : std::string();
    for (const auto& o : others) names += (names.empty() ? "" : ", ") + o;
    log(app::LogLevel::Warn, "ownership",
        "[" + label + "] the stamps name " + names +
            ": each stamped file goes to the account it names, the rest of the data with " + owner);
  }
  return d;
}

std::vector<std::string> user_switch_wipe(const std::string& label, const SwitchDecision& decision,
                                          const std::string& new_user_id) {
  AccountReactions reactions = account_reactions();
  KeepPlan plan{decision.previous, {}};
  std::set<std::string> stays;
  for (const auto& [file, account] : decision.apart) {
    plan.files[file] = account;
    if (!account) stays.insert(file);
  }

  if (!decision.switching()) {
    // The folder stays the account's: only other accounts' stamped files go
    // to them, and its own kept entries come back where their names are free.
    account::context_stop();
    app::ownership_registry_clear();
    std::vector<std::string> failed = account_data_keep(plan);
    if (failed.empty() && decision.kept_here)
      if (auto back = account_data_restore(new_user_id, InTheWay::Stays); !back) {
        log(app::LogLevel::Error, "ownership", "could not bring back this account's kept data: " + back.error());
        failed.push_back("accounts/" + new_user_id);
      }
    account::context_destroy();
    return failed;
  }

  const std::string& previous = *decision.previous;
  core::print_err("[{}] User changed from {} to {}. Clearing local data...", label, previous, new_user_id);

  // What runs for the previous account stops first: its jobs, waited for,
  // then the rest (the autorun's autologoff joins here with the autorun).
  account::context_stop();
  account_reactions_run(reactions.user_switch);
  app::ownership_registry_clear();

  fs::path dir = app::app_data_dir();
  core::print_err("[Data] Clearing all local data from {}", dir.string());
  // Nothing of the previous account is deleted: its files move into its
  // kept folder, and what cannot move stays (the sign-in is then refused).
  std::vector<std::string> failed = account_data_keep(plan);
  for (const auto& w : reactions.user_switch_wipe) {
    if (auto st = w.wipe(); !st) {
      log(app::LogLevel::Error, "ownership", "wipe could not clear " + w.what + ": " + st.error());
      failed.push_back(w.listed);
    }
  }
  if (failed.empty()) core::print_err("[Data] Local data cleared successfully");

  // The new account's own data, kept at an earlier switch, comes back
  // before any store loads (only when the previous account's is all out),
  // then what it starts from where nothing of its own came back.
  if (failed.empty()) {
    if (auto back = account_data_restore(new_user_id, InTheWay::Replace, stays); !back) {
      log(app::LogLevel::Error, "ownership", "user switch could not bring back this account's data: " + back.error());
      failed.push_back("accounts/" + new_user_id);
    }
    if (failed.empty()) account_reactions_run(reactions.user_switch_fresh);
  }

  // The previous account's context goes: every store reads what is there
  // now, the new account's or its defaults.
  account::context_destroy();
  return failed;
}

}  // namespace quillon::auth
