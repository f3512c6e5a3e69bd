#include "workspace/scratch.h"

#include "app/json_file_store.h"
#include "app/logger.h"
#include "core/env.h"

namespace quillon::workspace {

namespace {

using Scratch = std::optional<WorkspaceProfile>;
using Store = app::JsonFileStore<Scratch>;

bool blank(std::string_view text) { return text.find_first_not_of(" \t\r\n") == std::string_view::npos; }

Store& store() {
  static auto* s = new Store(app::JsonFileSpec<Scratch>{
      .file_name = kWorkspaceScratchFile,
      .log_target = "workspace/scratch",
      .per_user = false,
      .parse = [](std::string_view text) -> core::Result<Scratch> {
        if (blank(text)) return Scratch{};
        auto p = workspace_profile_parse(text);
        if (!p) return core::err(p.error());
        return Scratch{std::move(*p)};
      },
      .serialize = [](const Scratch& p) { return p ? workspace_profile_serialize(*p) : std::string(); },
      .empty = {},
      .after_load = {},
      .stamp_owner = {},
      .after_save = {},
  });
  return *s;
}

}  // namespace

std::filesystem::path workspace_scratch_path() { return store().path(); }

std::optional<WorkspaceProfile> workspace_scratch_get() { return *store().snapshot(); }

core::Status workspace_scratch_set(WorkspaceProfile profile) {
  auto w = store().write();
  w.data() = std::move(profile);
  return store().save(std::move(w));
}

void workspace_scratch_clear() {
  bool held = false;
  {
    auto w = store().write();
    held = w.data().has_value();
    w.data().reset();
    // Deleted under the store's lock, so a write of the grid builder cannot
    // land between and survive the clear.
    (void)core::env().remove_file(store().path());
  }
  if (held) app::session_log_line(app::LogLevel::Info, "workspace/scratch", "scratch workspace overlay cleared");
}

void workspace_scratch_reset() { store().reset(); }

}  // namespace quillon::workspace
