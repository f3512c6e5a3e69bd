#include "autologin/autologin_run.h"

namespace quillon::autologin {

std::string_view autologin_outcome_name(AutoLoginOutcome outcome) {
  switch (outcome) {
    case AutoLoginOutcome::TargetLost: return "target-lost";
    case AutoLoginOutcome::NonTextControl: return "non-text-control";
    case AutoLoginOutcome::Clipboard: return "clipboard";
    case AutoLoginOutcome::Inject: return "inject";
    case AutoLoginOutcome::NewerStep: return "newer-step";
    case AutoLoginOutcome::UserStopped: return "user-stopped";
    case AutoLoginOutcome::Completed: return "";
    case AutoLoginOutcome::Busy: return "busy";
  }
  return "";
}

}  // namespace quillon::autologin
