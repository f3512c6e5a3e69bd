// The login a password store keeps: the one record of the vault's entries
// (vault_entry.h) and of the unprotected passwords, which add their on/off
// switch and their sealed form (unprotected_passwords/unprotected_password.h);
// the arguments that create and change one; and the editing both stores'
// commands share. Each store writes its own JSON forms. Pure; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "autologin/auto_login_step.h"

namespace quillon::vault {

struct PasswordRecord {
  std::string id;
  std::string name;
  std::string abbreviation;  // the trigger
  std::optional<std::string> username;
  std::string password;
  std::optional<std::string> website;
  std::vector<std::string> tags;
  std::string createdAt;
  std::string updatedAt;
  uint32_t useCount = 0;
  bool autoInsertUsername = false;
  bool autoSubmit = false;
  bool advancedAutologinEnabled = false;
  std::vector<autologin::AutoLoginStep> advancedAutologinSteps;
  bool operator==(const PasswordRecord&) const = default;
};

// What a new login is made of.
struct PasswordCreate {
  std::string name;
  std::string abbreviation;
  std::optional<std::string> username;
  std::string password;
  std::optional<std::string> website;
  std::vector<std::string> tags;
  bool autoInsertUsername = false;
  bool autoSubmit = false;
  bool advancedAutologinEnabled = false;
  std::vector<autologin::AutoLoginStep> advancedAutologinSteps;
  bool operator==(const PasswordCreate&) const = default;
};

// A change: an absent member leaves the field as it is (username and website,
// once given, stay present). `disabled` is the unprotected passwords' switch;
// the vault's entries have none.
struct PasswordUpdate {
  std::optional<std::string> name;
  std::optional<std::string> abbreviation;
  std::optional<std::string> username;
  std::optional<std::string> password;
  std::optional<std::string> website;
  std::optional<std::vector<std::string>> tags;
  std::optional<bool> autoInsertUsername;
  std::optional<bool> autoSubmit;
  std::optional<bool> advancedAutologinEnabled;
  std::optional<std::vector<autologin::AutoLoginStep>> advancedAutologinSteps;
  std::optional<bool> disabled;
};

// A new login with this id, made and updated `now`, never used.
PasswordRecord password_record_new(const PasswordCreate& c, std::string id, const std::string& now);
// Applies the given members of the change (all but `disabled`) and stamps
// updatedAt with `now`.
void password_record_apply(PasswordRecord& r, const PasswordUpdate& u, const std::string& now);

}  // namespace quillon::vault
