// The settings and the settings lists (chords, keyboard layers, Empowered Alt
// profiles) of the signed-in account.
// Registered as a service of the account's context (account/account_context.h).
#pragma once

namespace quillon::settings {

void settings_account_wire();

}  // namespace quillon::settings
