// How the whole settings record leaves for a page and comes back from it.
// The page-facing form masks the two secrets the pages never need in the
// clear (`localBridgeCaKey`, `absoluteFocusHardcorePasswordHash`); when the
// mask comes back in an update, the stored value is kept. The file form and
// sync carry the real values. Pure functions; any thread.
#pragma once

#include <string>
#include <string_view>

#include "settings/settings.h"

namespace quillon::settings {

inline constexpr std::string_view kSecretMask = "********";

// The record with each set secret replaced by the mask.
Settings settings_masked_for_page(Settings s);
// An incoming record whose masked secrets take the stored values.
Settings settings_unmasked_from_page(Settings incoming, const Settings* stored);
// The reply of get_settings and update_settings: the masked record in the
// compact form.
std::string settings_reply_json(const Settings& s);

}  // namespace quillon::settings
