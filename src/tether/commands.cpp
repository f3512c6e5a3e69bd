#include "tether/commands.h"

#include <array>
#include <string_view>

#include "core/env.h"
#include "core/input_text.h"
#include "core/utf8.h"
#include "platform/macos/open_with_system.h"
#include "tether/files/receive_rules.h"
#include "tether/lan/lan_side.h"
#include "tether/prompt/prompt.h"
#include "tether/mod/runtime.h"
#include "tether/mod/status.h"

namespace quillon::tether {

namespace {
constexpr std::array<std::string_view, 4> kAnswers = {"yes", "no", "never", "forget"};
}  // namespace

nlohmann::ordered_json tether_status_command() { return tether_status_build(); }

core::Result<nlohmann::ordered_json> tether_refresh_command() { return tether_peers_refresh(); }

core::Result<nlohmann::ordered_json> tether_pair_decide_command(const std::string& device_fingerprint,
                                                                PairAnswer answer) {
  if (auto st = core::check_name_length("deviceFingerprint", device_fingerprint); !st) return core::err(st.error());
  if (!tether_pairs_loaded()) return core::err(kPairsNotLoaded);
  if (auto st = tether_pair_record_answer(device_fingerprint, answer, tether_peers_snapshot()); !st)
    return core::err(st.error());
  tether_changed_warned_forget(device_fingerprint);
  tether_redial_now();
  tether_emit_status();
  tether_prompt_update();
  return tether_status_build();
}

nlohmann::ordered_json tether_prompt_get_command() { return tether_prompt_view(); }

std::string tether_receive_folder_command() { return core::utf8_lossy(tether_receive_dir().string()); }

core::Status tether_open_receive_folder_command() {
  const core::Path dir = tether_receive_dir();
  if (auto st = core::env().create_dirs(dir, 0755); !st) return st;
  return platform::macos::open_with_system(dir.string());
}

core::JsonResult<PairAnswer> pair_answer_from_json(const core::JsonValue& v) {
  std::string text;
  if (v.is_string()) {
    text = v.text;
  } else if (v.is_object() && v.members.size() == 1) {
    text = v.members[0].key;
  } else if (v.is_object()) {
    return core::json_invalid_length(v.members.size(), "map with a single key", core::json_judged_index(v));
  } else {
    return core::json_invalid_type(v, "string or map");
  }
  if (auto a = pair_answer_from_text(text)) return *a;
  return core::json_unknown_variant(text, kAnswers, core::json_judged_index(v));
}

}  // namespace quillon::tether
