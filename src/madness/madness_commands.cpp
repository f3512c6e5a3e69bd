#include "madness/madness_commands.h"

#include "madness/mode.h"
#include "madness/sequence_preview.h"
#include "shell/app_handle.h"
#include "settings/store/settings_store.h"

namespace quillon::madness {

core::Result<nlohmann::ordered_json> cmd_madness_sequence_preview(std::vector<settings::MadnessSeqKey> keys) {
  BindingOverrides primary, secondary;
  if (auto s = settings::settings_snapshot()) {
    primary = (*s)->madnessKeyBindings;
    secondary = (*s)->madnessKeyBindingsSecondary;
  }
  return sequence_preview_json(madness_sequence_preview(keys, primary, secondary));
}

core::Result<nlohmann::json> cmd_madness_status() { return nlohmann::json(madness_active()); }

core::Result<nlohmann::json> cmd_madness_force_exit() {
  auto* app = shell::global_app_handle().get();
  if (app && *app) madness_exit(**app);
  return nlohmann::json(nullptr);
}

}  // namespace quillon::madness
