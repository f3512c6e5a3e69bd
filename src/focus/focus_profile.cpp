#include "focus/focus_profile.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "core/json_record.h"
#include "core/json_writer.h"
#include "core/strict_json.h"

namespace quillon::focus {

using core::JsonForm;
using core::json_field;
using enum core::JsonPresence;
using enum core::JsonWhenEmpty;
namespace jk = core::json_kinds;

namespace {

constexpr core::JsonField<FocusProfile> kProfileFields[] = {
    json_field<&FocusProfile::id>("id", Required),
    json_field<&FocusProfile::name>("name", Required),
    json_field<&FocusProfile::deviceId>("deviceId"),
    json_field<&FocusProfile::blockedApps>("blockedApps"),
    json_field<&FocusProfile::blockedWebsites>("blockedWebsites"),
    json_field<&FocusProfile::blockScreen>("blockScreen"),
    json_field<&FocusProfile::blockScreenMessage>("blockScreenMessage"),
    json_field<&FocusProfile::createdAt>("createdAt"),
    json_field<&FocusProfile::updatedAt>("updatedAt"),
};
constexpr core::JsonRecordShape<FocusProfile> kProfile{"struct FocusProfile", kProfileFields};

constexpr core::JsonField<FocusProfileData> kDataFields[] = {
    json_field<&FocusProfileData::profiles, jk::List<jk::Record<kProfile>>>("profiles", Required),
    json_field<&FocusProfileData::ownerId>("ownerId", Optional, Omitted),
};
constexpr core::JsonRecordShape<FocusProfileData> kData{"struct FocusProfileData", kDataFields};

}  // namespace

core::Result<FocusProfileData> focus_data_from_json(std::string_view text) {
  return core::json_read_text(text, kData);
}

std::string focus_data_to_pretty_json(const FocusProfileData& d) {
  return core::json_pretty_text(kData, d);
}

nlohmann::ordered_json focus_profile_value(const FocusProfile& p) { return core::json_record_ordered_value(kProfile, p); }

nlohmann::ordered_json focus_profiles_value(const std::vector<FocusProfile>& profiles) {
  auto out = nlohmann::ordered_json::array();
  for (const auto& p : profiles) out.push_back(focus_profile_value(p));
  return out;
}

std::string unicode_lower(std::string_view text) {
  icu::UnicodeString s = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  s.toLower(icu::Locale::getRoot());
  std::string out;
  s.toUTF8String(out);
  return out;
}

std::vector<std::string> lower_each(const std::vector<std::string>& entries) {
  std::vector<std::string> out;
  out.reserve(entries.size());
  for (const auto& e : entries) out.push_back(unicode_lower(e));
  return out;
}

}  // namespace quillon::focus
