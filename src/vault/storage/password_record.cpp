#include "vault/storage/password_record.h"

namespace quillon::vault {

PasswordRecord password_record_new(const PasswordCreate& c, std::string id, const std::string& now) {
  PasswordRecord r;
  r.id = std::move(id);
  r.name = c.name;
  r.abbreviation = c.abbreviation;
  r.username = c.username;
  r.password = c.password;
  r.website = c.website;
  r.tags = c.tags;
  r.createdAt = now;
  r.updatedAt = now;
  r.useCount = 0;
  r.autoInsertUsername = c.autoInsertUsername;
  r.autoSubmit = c.autoSubmit;
  r.advancedAutologinEnabled = c.advancedAutologinEnabled;
  r.advancedAutologinSteps = c.advancedAutologinSteps;
  return r;
}

void password_record_apply(PasswordRecord& r, const PasswordUpdate& u, const std::string& now) {
  if (u.name) r.name = *u.name;
  if (u.abbreviation) r.abbreviation = *u.abbreviation;
  if (u.username) r.username = *u.username;
  if (u.password) r.password = *u.password;
  if (u.website) r.website = *u.website;
  if (u.tags) r.tags = *u.tags;
  if (u.autoInsertUsername) r.autoInsertUsername = *u.autoInsertUsername;
  if (u.autoSubmit) r.autoSubmit = *u.autoSubmit;
  if (u.advancedAutologinEnabled) r.advancedAutologinEnabled = *u.advancedAutologinEnabled;
  if (u.advancedAutologinSteps) r.advancedAutologinSteps = *u.advancedAutologinSteps;
  r.updatedAt = now;
}

}  // namespace quillon::vault
