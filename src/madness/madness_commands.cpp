#include "madness/madness_commands.h"

#include "madness/sequence_preview.h"
#include "settings/store/settings_store.h"

namespace quillon::madness {

core::Result<nlohmann::json> cmd_madness_sequence_preview(std::vector<settings::MadnessSeqKey> keys) {
  BindingOverrides primary, secondary;
  if (auto s = settings::settings_snapshot()) {
    primary = (*s)->madnessKeyBindings;
    secondary = (*s)->madnessKeyBindingsSecondary;
  }
  return sequence_preview_json(madness_sequence_preview(keys, primary, secondary));
}

}  // namespace quillon::madness
