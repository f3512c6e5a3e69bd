#include "settings/commands/settings_reply.h"

#include "settings/settings_write.h"

namespace quillon::settings {

Settings settings_masked_for_page(Settings s) {
  if (s.localBridgeCaKey) s.localBridgeCaKey = std::string(kSecretMask);
  if (s.absoluteFocusHardcorePasswordHash) s.absoluteFocusHardcorePasswordHash = std::string(kSecretMask);
  return s;
}

Settings settings_unmasked_from_page(Settings incoming, const Settings* stored) {
  if (incoming.localBridgeCaKey == kSecretMask)
    incoming.localBridgeCaKey = stored ? stored->localBridgeCaKey : std::nullopt;
  if (incoming.absoluteFocusHardcorePasswordHash == kSecretMask)
    incoming.absoluteFocusHardcorePasswordHash = stored ? stored->absoluteFocusHardcorePasswordHash : std::nullopt;
  return incoming;
}

std::string settings_reply_json(const Settings& s) {
  std::string out;
  settings_serialize_compact(settings_masked_for_page(s), out);
  return out;
}

}  // namespace quillon::settings
