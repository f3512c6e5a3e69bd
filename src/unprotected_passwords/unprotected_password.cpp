#include "unprotected_passwords/unprotected_password.h"

#include "core/json_record.h"
#include "core/json_writer.h"
#include "core/strict_json.h"

namespace quillon::unprotected_passwords {

using core::json_field;
using core::json_field_in;
using enum core::JsonPresence;
using enum core::JsonWhenEmpty;
namespace jk = core::json_kinds;

namespace {

using Steps = jk::Via<&autologin::auto_login_steps_deserialize, &autologin::auto_login_steps_serialize>;
// The steps of a command's argument: a step of a known kind that does not
// read refuses the command.
using CommandSteps = jk::Via<&autologin::auto_login_steps_from_command, &autologin::auto_login_steps_serialize>;
using Sealed = jk::Opt<jk::Via<&vault::encrypted_field_from_json, &vault::encrypted_field_write_json>>;

// The record inherits the login members from the password record.
constexpr core::JsonField<UnprotectedPassword> kEntryFields[] = {
    json_field_in<UnprotectedPassword, &UnprotectedPassword::id>("id", Required),
    json_field_in<UnprotectedPassword, &UnprotectedPassword::name>("name"),
    json_field_in<UnprotectedPassword, &UnprotectedPassword::abbreviation>("abbreviation"),
    json_field_in<UnprotectedPassword, &UnprotectedPassword::username>("username", Optional, Omitted),
    json_field_in<UnprotectedPassword, &UnprotectedPassword::password>("password"),
    json_field_in<UnprotectedPassword, &UnprotectedPassword::website>("website", Optional, Omitted),
    json_field_in<UnprotectedPassword, &UnprotectedPassword::tags>("tags", Required),
    json_field_in<UnprotectedPassword, &UnprotectedPassword::createdAt>("createdAt", Required),
    json_field_in<UnprotectedPassword, &UnprotectedPassword::updatedAt>("updatedAt", Required),
    json_field_in<UnprotectedPassword, &UnprotectedPassword::useCount>("useCount"),
    json_field_in<UnprotectedPassword, &UnprotectedPassword::autoInsertUsername>("autoInsertUsername"),
    json_field_in<UnprotectedPassword, &UnprotectedPassword::autoSubmit>("autoSubmit"),
    json_field_in<UnprotectedPassword, &UnprotectedPassword::advancedAutologinEnabled>("advancedAutologinEnabled"),
    json_field_in<UnprotectedPassword, &UnprotectedPassword::advancedAutologinSteps, Steps>("advancedAutologinSteps"),
    json_field_in<UnprotectedPassword, &UnprotectedPassword::disabled>("disabled"),
    json_field_in<UnprotectedPassword, &UnprotectedPassword::encrypted, Sealed>("encrypted", Optional, Omitted),
};
constexpr core::JsonRecordShape<UnprotectedPassword> kEntry{"struct UnprotectedPassword", kEntryFields};

// Null when absent: the sealed form keeps every member in place.
constexpr core::JsonField<SealedPayload> kPayloadFields[] = {
    json_field<&SealedPayload::name>("name"),
    json_field<&SealedPayload::abbreviation>("abbreviation"),
    json_field<&SealedPayload::username>("username"),
    json_field<&SealedPayload::password>("password"),
    json_field<&SealedPayload::website>("website"),
    json_field<&SealedPayload::tags>("tags"),
    json_field<&SealedPayload::advancedAutologinSteps, Steps>("advancedAutologinSteps"),
};
constexpr core::JsonRecordShape<SealedPayload> kPayload{"struct SealedPayload", kPayloadFields};

constexpr core::JsonField<UnprotectedPasswordData> kDataFields[] = {
    json_field<&UnprotectedPasswordData::passwords, jk::List<jk::Record<kEntry>>>("passwords", Required),
    json_field<&UnprotectedPasswordData::ownerId>("ownerId", Optional, Omitted),
};
constexpr core::JsonRecordShape<UnprotectedPasswordData> kData{"struct UnprotectedPasswordData", kDataFields};

constexpr core::JsonField<UnprotectedPasswordCreate> kCreateFields[] = {
    json_field<&UnprotectedPasswordCreate::name>("name", Required),
    json_field<&UnprotectedPasswordCreate::abbreviation>("abbreviation", Required),
    json_field<&UnprotectedPasswordCreate::username>("username"),
    json_field<&UnprotectedPasswordCreate::password>("password", Required),
    json_field<&UnprotectedPasswordCreate::website>("website"),
    json_field<&UnprotectedPasswordCreate::tags>("tags"),
    json_field<&UnprotectedPasswordCreate::autoInsertUsername>("autoInsertUsername"),
    json_field<&UnprotectedPasswordCreate::autoSubmit>("autoSubmit"),
    json_field<&UnprotectedPasswordCreate::advancedAutologinEnabled>("advancedAutologinEnabled"),
    json_field<&UnprotectedPasswordCreate::advancedAutologinSteps, CommandSteps>("advancedAutologinSteps"),
};
constexpr core::JsonRecordShape<UnprotectedPasswordCreate> kCreate{"struct UnprotectedPasswordCreate", kCreateFields};

constexpr core::JsonField<UnprotectedPasswordUpdate> kUpdateFields[] = {
    json_field<&UnprotectedPasswordUpdate::name>("name"),
    json_field<&UnprotectedPasswordUpdate::abbreviation>("abbreviation"),
    json_field<&UnprotectedPasswordUpdate::username>("username"),
    json_field<&UnprotectedPasswordUpdate::password>("password"),
    json_field<&UnprotectedPasswordUpdate::website>("website"),
    json_field<&UnprotectedPasswordUpdate::tags>("tags"),
    json_field<&UnprotectedPasswordUpdate::autoInsertUsername>("autoInsertUsername"),
    json_field<&UnprotectedPasswordUpdate::autoSubmit>("autoSubmit"),
    json_field<&UnprotectedPasswordUpdate::advancedAutologinEnabled>("advancedAutologinEnabled"),
    json_field<&UnprotectedPasswordUpdate::advancedAutologinSteps, jk::Opt<CommandSteps>>("advancedAutologinSteps"),
    json_field<&UnprotectedPasswordUpdate::disabled>("disabled"),
};
constexpr core::JsonRecordShape<UnprotectedPasswordUpdate> kUpdate{"struct UnprotectedPasswordUpdate", kUpdateFields};

template <class R>
core::Result<R> read_text(std::string_view text, const core::JsonRecordShape<R>& shape) {
  auto v = core::parse_json(text, core::JsonForm::Text);
  if (!v) return core::err(core::json_error_text(v.error(), text));
  auto r = core::json_read_new(*v, core::JsonForm::Text, shape);
  if (!r) return core::err(core::json_error_text(r.error(), text));
  return std::move(*r);
}

}  // namespace

core::Result<UnprotectedPasswordData> unprotected_password_data_from_json_str(std::string_view text) {
  return read_text(text, kData);
}

core::Result<std::string> unprotected_password_data_write_json(const UnprotectedPasswordData& data) {
  std::string out;
  if (auto st = unprotected_password_data_append_json(data, out); !st) return core::err(st.error());
  return out;
}

core::Status unprotected_password_data_append_json(const UnprotectedPasswordData& data, std::string& out) {
  core::JsonWriter w(out, true);
  core::json_write_record<kData>(w, data);
  return {};
}

core::JsonResult<UnprotectedPassword> unprotected_password_from_json(const core::JsonValue& v, core::JsonForm form) {
  return core::json_read_new(v, form, kEntry);
}

std::string unprotected_password_to_json(const UnprotectedPassword& entry) {
  std::string out;
  core::JsonWriter w(out, false);
  core::json_write_record<kEntry>(w, entry);
  return out;
}

core::JsonResult<UnprotectedPasswordCreate> unprotected_password_create_from_json(const core::JsonValue& v) {
  return core::json_read_new(v, core::JsonForm::Value, kCreate);
}

core::JsonResult<UnprotectedPasswordUpdate> unprotected_password_update_from_json(const core::JsonValue& v) {
  return core::json_read_new(v, core::JsonForm::Value, kUpdate);
}

core::JsonResult<std::vector<UnprotectedPassword>> unprotected_password_list_from_json(const core::JsonValue& v) {
  std::vector<UnprotectedPassword> out;
  auto s = core::json_each_item(v, core::JsonForm::Value, [&](const core::JsonValue& item) -> core::JsonStatus {
    auto e = unprotected_password_from_json(item, core::JsonForm::Value);
    if (!e) return std::move(e).take_error();
    out.push_back(std::move(*e));
    return {};
  });
  if (!s) return std::move(s).take_error();
  return out;
}

core::Result<std::string> unprotected_passwords_list_json(const std::vector<UnprotectedPassword>& entries,
                                                          bool pretty) {
  std::string out;
  core::JsonWriter w(out, pretty);
  w.begin_array();
  for (const auto& e : entries) core::json_write_record<kEntry>(w, e);
  w.end_array();
  return out;
}

SealedPayload sealed_payload_of(const UnprotectedPassword& e) {
  SealedPayload p;
  p.name = e.name;
  p.abbreviation = e.abbreviation;
  p.username = e.username;
  p.password = e.password;
  p.website = e.website;
  p.tags = e.tags;
  p.advancedAutologinSteps = e.advancedAutologinSteps;
  return p;
}

core::Result<std::string> sealed_payload_to_json(const SealedPayload& payload) {
  std::string out;
  core::JsonWriter w(out, false);
  core::json_write_record<kPayload>(w, payload);
  return out;
}

core::Result<SealedPayload> sealed_payload_from_json(std::string_view text) { return read_text(text, kPayload); }

void sealed_payload_apply(UnprotectedPassword& e, SealedPayload p) {
  e.name = std::move(p.name);
  e.abbreviation = std::move(p.abbreviation);
  e.username = std::move(p.username);
  e.password = std::move(p.password);
  e.website = std::move(p.website);
  e.tags = std::move(p.tags);
  e.advancedAutologinSteps = std::move(p.advancedAutologinSteps);
}

void unprotected_password_strip_sealed_fields(UnprotectedPassword& e) {
  e.name.clear();
  e.abbreviation.clear();
  e.password.clear();
  e.username.reset();
  e.website.reset();
  e.tags.clear();
  e.advancedAutologinSteps.clear();
}

}  // namespace quillon::unprotected_passwords
