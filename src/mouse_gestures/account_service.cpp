#include "mouse_gestures/account_service.h"

#include "account/account_context.h"
#include "mouse_gestures/gesture_store.h"

namespace quillon::mouse_gestures {

void mouse_gestures_account_wire() {
  // The store and the recognition snapshot both load the file afresh.
  account::service_register({.name = "mouse_gestures", .stores = {{kGesturesFile, mouse_gestures_store_reset}}});
}

}  // namespace quillon::mouse_gestures
