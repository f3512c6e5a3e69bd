#include "monitor/monitor_profile.h"

#include "core/json_record.h"
#include "core/json_writer.h"
#include "core/strict_json.h"

namespace quillon::monitor {

using core::JsonForm;
using core::json_field;
using enum core::JsonPresence;
using enum core::JsonWhenEmpty;
namespace jk = core::json_kinds;

namespace {

using S = ProfileMonitorState;
constexpr core::JsonField<S> kStateFields[] = {
    json_field<&S::devicePath>("devicePath", Required),
    json_field<&S::deviceName>("deviceName", Required),
    json_field<&S::active>("active", Required),
    json_field<&S::savedWidth>("savedWidth", Optional, Omitted),
    json_field<&S::savedHeight>("savedHeight", Optional, Omitted),
    json_field<&S::savedPositionX>("savedPositionX", Optional, Omitted),
    json_field<&S::savedPositionY>("savedPositionY", Optional, Omitted),
    json_field<&S::savedBitsPerPel>("savedBitsPerPel", Optional, Omitted),
    json_field<&S::savedFrequency>("savedFrequency", Optional, Omitted),
};
constexpr core::JsonRecordShape<S> kState{"struct ProfileMonitorState", kStateFields};

using R = RemoteMonitorDesiredState;
constexpr core::JsonField<R> kRemoteFields[] = {
    json_field<&R::displayName>("displayName", Required),
    json_field<&R::serialId>("serialId"),
    json_field<&R::enabled>("enabled", Required),
};
constexpr core::JsonRecordShape<R> kRemote{"struct RemoteMonitorDesiredState", kRemoteFields};

using StateList = jk::List<jk::Record<kState>>;
using RemoteList = jk::List<jk::Record<kRemote>>;

using P = MonitorProfile;
constexpr core::JsonField<P> kProfileFields[] = {
    json_field<&P::id>("id", Required),
    json_field<&P::name>("name", Required),
    json_field<&P::deviceId>("deviceId"),
    json_field<&P::monitors, StateList>("monitors", Required),
    json_field<&P::showInRadial>("showInRadial"),
    json_field<&P::createdAt>("createdAt", Required),
    json_field<&P::updatedAt>("updatedAt", Required),
    json_field<&P::sshOnApply>("sshOnApply", Optional, Omitted),
    json_field<&P::sshOnRevert>("sshOnRevert", Optional, Omitted),
    json_field<&P::sshRemoteStates, jk::Opt<RemoteList>>("sshRemoteStates", Optional, Omitted),
};
constexpr core::JsonRecordShape<P> kProfile{"struct MonitorProfile", kProfileFields};

using D = MonitorProfileData;
constexpr core::JsonField<D> kDataFields[] = {
    json_field<&D::profiles, jk::List<jk::Record<kProfile>>>("profiles", Required),
    json_field<&D::ownerId>("ownerId", Optional, Omitted),
    json_field<&D::sshEnabled>("sshEnabled"),
    json_field<&D::sshHost>("sshHost"),
    json_field<&D::sshPort>("sshPort"),
    json_field<&D::sshUser>("sshUser"),
};
constexpr core::JsonRecordShape<D> kData{"struct MonitorProfileData", kDataFields};

template <class K>
core::JsonResult<typename K::type> read_by(const core::JsonValue& v, JsonForm form) {
  typename K::type out{};
  if (auto s = K::read(out, v, form); !s) return std::move(s).take_error();
  return out;
}

}  // namespace

core::JsonResult<std::vector<ProfileMonitorState>> monitor_states_from_json(const core::JsonValue& v, JsonForm form) {
  return read_by<StateList>(v, form);
}

core::JsonResult<std::vector<RemoteMonitorDesiredState>> remote_states_from_json(const core::JsonValue& v,
                                                                                 JsonForm form) {
  return read_by<RemoteList>(v, form);
}

core::Result<MonitorProfileData> monitor_profile_data_parse(std::string_view text) {
  return core::json_read_text(text, kData);
}

std::string monitor_profile_data_serialize(const MonitorProfileData& d) {
  return core::json_pretty_text(kData, d);
}

nlohmann::ordered_json monitor_profile_value(const MonitorProfile& p) {
  return core::json_record_ordered_value(kProfile, p);
}

nlohmann::ordered_json monitor_profiles_value(const std::vector<MonitorProfile>& profiles) {
  auto out = nlohmann::ordered_json::array();
  for (const auto& p : profiles) out.push_back(monitor_profile_value(p));
  return out;
}

size_t monitor_profile_active_count(const MonitorProfile& p) {
  size_t active = 0;
  for (const auto& s : p.monitors) active += s.active ? 1 : 0;
  return active;
}

}  // namespace quillon::monitor
