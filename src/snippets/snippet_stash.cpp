#include "snippets/snippet_stash.h"

#include "app/current_user.h"
#include "app/current_user_pinned.h"
#include "app/logger.h"
#include "auth/auth_session.h"
#include "core/utf8.h"
#include "snippets/snippet_edit.h"
#include "snippets/snippet_store.h"
#include "snippets/snippet_tombstones.h"

namespace quillon::snippets {

core::Result<Snippet> snippet_stash(const std::string& content, const std::optional<std::string>& name, bool rich) {
  // Every caller (the command and the radial menu's stash) stores into the
  // signed-in account's snippets only.
  if (!auth::session_verified_recently()) return core::err("Not authenticated");
  bool present = false;
  {
    auto folders = snippet_folders_snapshot();
    if (!folders) return core::err("Lock error: " + folders.error());
    for (const auto& f : *folders) present = present || f.id == kStashFolderId;
  }
  if (!present) {
    auto g = snippets_write();
    if (!g) return core::err("Lock error: " + g.error());
    bool created = stash_folder_ensure(g->data(), timestamp_now());
    bool found = false;
    for (const auto& f : g->data().folders) found = found || f.id == kStashFolderId;
    if (!found) return core::err("Stashed folder missing after ensure");
    if (created) {
      if (auto r = snippets_save(std::move(*g)); !r) return core::err("Save error: " + r.error());
    }
  }
  SnippetCreate req;
  req.name = name.value_or("");
  req.content = content;
  req.folderId = std::string(kStashFolderId);
  req.isRichText = rich;
  return snippet_create(req);
}

core::Result<Snippet> stash_snippet_command(const std::string& content, const std::optional<std::string>& name,
                                            const std::optional<bool>& rich) {
  return snippet_stash(content, name, rich.value_or(false));
}

namespace {

// What the re-filing changed in a value.
struct Refiled {
  size_t count = 0;
  bool created = false;  // the stash folder
  bool changed() const { return count > 0 || created; }
};

Refiled stash_refile_all(SnippetData& d) {
  Refiled r;
  std::string now = timestamp_now();
  bool candidate_seen = false;
  for (auto& s : d.snippets) {
    bool stashed = s.folderId && *s.folderId == kStashFolderId;
    bool candidate = snippet_is_stashed(s);
    candidate_seen = candidate_seen || candidate;
    if (candidate == stashed) continue;
    snippet_stash_refile(s);
    s.updatedAt = now;
    ++r.count;
  }
  r.created = candidate_seen && stash_folder_ensure(d, now);
  return r;
}

// Saves a re-filed value held by `g`, then forgets the folder's tombstone
// and logs.
void stash_refiled_save(SnippetsWriteGuard g, const Refiled& r) {
  if (auto st = snippets_save(std::move(g)); !st) {
    app::session_log_line(app::LogLevel::Warn, "snippets", "stash reconcile on init failed: Save error: " + st.error());
    return;
  }
  if (r.created) snippets_tombstones_forget({std::string(kStashFolderId)});
  if (r.count > 0)
    app::session_log_line(app::LogLevel::Info, "snippets",
                          "stash reconcile re-filed " + std::to_string(r.count) + " snippet(s)");
}

}  // namespace

void stash_reconcile() {
  auto g = snippets_write();
  if (!g) {
    app::session_log_line(app::LogLevel::Warn, "snippets", "stash reconcile on init failed: Lock error: " + g.error());
    return;
  }
  Refiled r = stash_refile_all(g->data());
  if (!r.changed()) return;
  stash_refiled_save(std::move(*g), r);
}

core::Status snippets_store_init_in_background(const std::function<core::Status(std::function<void()>)>& spawn) {
  auto refiled = std::make_shared<Refiled>();  // written by prepare, read by after, on the one thread
  // The load (its owner check) and the save see the account as it stands
  // now, as when these steps ran here, not the session restored meanwhile.
  auto pinned = [&spawn, user = app::current_user_id()](std::function<void()> body) {
    return spawn([user, body = std::move(body)] {
      app::PinnedCurrentUser pin(user);
      body();
    });
  };
  return snippet_store().load_in_background(
      pinned,
      [refiled](SnippetData& d) {
        *refiled = stash_refile_all(d);
        return refiled->changed();
      },
      [refiled](bool changed) {
        if (!changed) return;
        auto g = snippets_write();
        if (!g) {
          app::session_log_line(app::LogLevel::Warn, "snippets",
                                "stash reconcile on init failed: Lock error: " + g.error());
          return;
        }
        stash_refiled_save(std::move(*g), *refiled);
      });
}

void snippet_creation_from_selection_run(
    const std::function<core::Result<SelectedText>()>& acquire,
    const std::function<core::Status(const std::string& content)>& open_creator) {
  auto got = acquire();
  if (!got) {
    app::session_log_line(app::LogLevel::Warn, "textacq", "add-to-snippet: acquisition failed: " + got.error());
    return;
  }
  app::session_log_line(app::LogLevel::Debug, "textacq",
                        "add-to-snippet: got " + std::to_string(core::utf8_char_count(got->text)) + " chars via '" +
                            got->method + "'");
  if (auto r = open_creator(got->text); !r)
    app::session_log_line(app::LogLevel::Error, "textacq", "add-to-snippet: emit failed: " + r.error());
}

}  // namespace quillon::snippets
