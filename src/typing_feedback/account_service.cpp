#include "typing_feedback/account_service.h"

#include "account/account_context.h"
#include "typing_feedback/time_saved.h"

namespace quillon::typing_feedback {

void typing_feedback_account_wire() {
  // The seconds go into the settings: handed over after the jobs stopped
  // (none credits more), while the account's settings are still in the data
  // folder, and forgotten before the settings reload for the next account.
  account::service_register(
      {.name = "time_saved", .deps = {"settings"}, .stop = time_saved_hand_over, .destroy = time_saved_forget});
}

}  // namespace quillon::typing_feedback
