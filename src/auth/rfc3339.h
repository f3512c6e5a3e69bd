// The account's RFC 3339 times are core's (core/rfc3339.h), named here as
// the account code has always called them.
#pragma once

#include "core/rfc3339.h"

namespace quillon::auth {

using core::format_rfc3339;
using core::parse_rfc3339;

}  // namespace quillon::auth
