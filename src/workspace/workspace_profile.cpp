#include "workspace/workspace_profile.h"

#include "core/json_record.h"
#include "core/json_writer.h"
#include "core/strict_json.h"

namespace quillon::workspace {

using core::JsonForm;
using core::json_field;
using enum core::JsonPresence;
using enum core::JsonWhenEmpty;
namespace jk = core::json_kinds;

namespace {

using C = WorkspaceCellAssignment;
constexpr core::JsonField<C> kCellFields[] = {
    json_field<&C::row>("row", Required),
    json_field<&C::col>("col", Required),
    json_field<&C::rowSpan>("rowSpan"),
    json_field<&C::colSpan>("colSpan"),
    json_field<&C::exeName>("exeName", Required),
    json_field<&C::exePath>("exePath", Optional, Omitted),
    json_field<&C::label>("label", Optional, Omitted),
    json_field<&C::url>("url", Optional, Omitted),
    json_field<&C::titleMatch>("titleMatch", Optional, Omitted),
    json_field<&C::noSpawn>("noSpawn"),
    json_field<&C::autoTopmost>("autoTopmost"),
};
constexpr core::JsonRecordShape<C> kCell{"struct WorkspaceCellAssignment", kCellFields};
using CellList = jk::List<jk::Record<kCell>>;

using G = MonitorGrid;
constexpr core::JsonField<G> kGridFields[] = {
    json_field<&G::monitorId>("monitorId", Required),
    json_field<&G::monitorName>("monitorName"),
    json_field<&G::rows>("rows", Required),
    json_field<&G::cols>("cols", Required),
    json_field<&G::cells, CellList>("cells", Required),
};
constexpr core::JsonRecordShape<G> kGrid{"struct MonitorGrid", kGridFields};
using GridList = jk::List<jk::Record<kGrid>>;

using M = MonitorAppCells;
constexpr core::JsonField<M> kMonitorCellsFields[] = {
    json_field<&M::monitorId>("monitorId", Required),
    json_field<&M::cells, CellList>("cells", Required),
};
constexpr core::JsonRecordShape<M> kMonitorCells{"struct MonitorAppCells", kMonitorCellsFields};

using A = AppProfile;
constexpr core::JsonField<A> kAppFields[] = {
    json_field<&A::id>("id", Required),
    json_field<&A::name>("name", Required),
    json_field<&A::monitorCells, jk::List<jk::Record<kMonitorCells>>>("monitorCells", Required),
};
constexpr core::JsonRecordShape<A> kApp{"struct AppProfile", kAppFields};
using AppList = jk::List<jk::Record<kApp>>;

using P = WorkspaceProfile;
constexpr core::JsonField<P> kProfileFields[] = {
    json_field<&P::id>("id", Required),
    json_field<&P::name>("name", Required),
    json_field<&P::deviceId>("deviceId"),
    json_field<&P::monitorGrids, GridList>("monitorGrids"),
    json_field<&P::appProfiles, AppList>("appProfiles"),
    json_field<&P::activeAppProfileId>("activeAppProfileId", Optional, Omitted),
    json_field<&P::showInRadial>("showInRadial"),
    json_field<&P::rows>("rows", Optional, Omitted),
    json_field<&P::cols>("cols", Optional, Omitted),
    json_field<&P::cells, jk::Opt<CellList>>("cells", Optional, Omitted),
    json_field<&P::targetMonitor>("targetMonitor", Optional, Omitted),
    json_field<&P::createdAt>("createdAt", Required),
    json_field<&P::updatedAt>("updatedAt", Required),
};
constexpr core::JsonRecordShape<P> kProfile{"struct WorkspaceProfile", kProfileFields};

using D = WorkspaceProfileData;
constexpr core::JsonField<D> kDataFields[] = {
    json_field<&D::profiles, jk::List<jk::Record<kProfile>>>("profiles", Required),
    json_field<&D::ownerId>("ownerId", Optional, Omitted),
};
constexpr core::JsonRecordShape<D> kData{"struct WorkspaceProfileData", kDataFields};

template <class K>
core::JsonResult<typename K::type> read_by(const core::JsonValue& v, JsonForm form) {
  typename K::type out{};
  if (auto s = K::read(out, v, form); !s) return std::move(s).take_error();
  return out;
}

template <class R>
core::Result<R> parse_text(std::string_view text, const core::JsonRecordShape<R>& shape) {
  auto tree = core::parse_json(text, JsonForm::Text);
  if (!tree) return core::err(core::json_error_text(tree.error(), text));
  auto r = core::json_read_new(*tree, JsonForm::Text, shape);
  if (!r) return core::err(core::json_error_text(r.error(), text));
  return std::move(*r);
}

template <class R>
std::string pretty(const core::JsonRecordShape<R>& shape, const R& r) {
  std::string text;
  core::JsonWriter out(text, true);
  core::json_write_record(out, shape, r);
  return text;
}

}  // namespace

core::Result<WorkspaceProfileData> workspace_profile_data_parse(std::string_view text) { return parse_text(text, kData); }

std::string workspace_profile_data_serialize(const WorkspaceProfileData& d) { return pretty(kData, d); }

core::Result<WorkspaceProfile> workspace_profile_parse(std::string_view text) { return parse_text(text, kProfile); }

std::string workspace_profile_serialize(const WorkspaceProfile& p) { return pretty(kProfile, p); }

core::JsonResult<std::vector<MonitorGrid>> monitor_grids_from_json(const core::JsonValue& v, JsonForm form) {
  return read_by<GridList>(v, form);
}

core::JsonResult<std::vector<AppProfile>> app_profiles_from_json(const core::JsonValue& v, JsonForm form) {
  return read_by<AppList>(v, form);
}

nlohmann::ordered_json workspace_profile_value(const WorkspaceProfile& p) {
  return core::json_record_ordered_value(kProfile, p);
}

nlohmann::ordered_json workspace_profiles_value(const std::vector<WorkspaceProfile>& profiles) {
  auto out = nlohmann::ordered_json::array();
  for (const auto& p : profiles) out.push_back(workspace_profile_value(p));
  return out;
}

std::string workspace_grid_summary(const std::vector<MonitorGrid>& grids) {
  if (grids.empty()) return "Empty";
  if (grids.size() == 1) {
    const auto& g = grids[0];
    return std::to_string(g.rows) + "x" + std::to_string(g.cols) + ", " + std::to_string(g.cells.size()) + " apps";
  }
  size_t cells = 0;
  for (const auto& g : grids) cells += g.cells.size();
  return std::to_string(grids.size()) + " monitors, " + std::to_string(cells) + " apps";
}

size_t app_profile_cell_count(const AppProfile& a) {
  size_t cells = 0;
  for (const auto& m : a.monitorCells) cells += m.cells.size();
  return cells;
}

}  // namespace quillon::workspace
