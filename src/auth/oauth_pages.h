// The two pages the OAuth callback listener answers the browser with: the
// success page (a spinner that turns into a check mark after 1.5 s, then
// tries to close the window) and the failure page. Both are plain HTML with
// "Connection: close". Pure; any thread.
#pragma once

#include "net/http_types.h"

namespace quillon::auth {

net::HttpResponse oauth_success_page();
net::HttpResponse oauth_failure_page();

}  // namespace quillon::auth
