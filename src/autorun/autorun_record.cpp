#include "autorun/autorun_record.h"

#include <filesystem>

#include "core/json_record.h"
#include "core/json_tagged.h"
#include "core/json_writer.h"
#include "core/strict_json.h"

namespace quillon::autorun {

using core::JsonForm;
using core::JsonResult;
using core::JsonValue;
using core::json_field;
using enum core::JsonPresence;
using enum core::JsonWhenEmpty;
namespace jk = core::json_kinds;

namespace {

constexpr jk::VariantName<CloseOnLogoff> kCloseNames[] = {
    {"launched", CloseOnLogoff::Launched}, {"always", CloseOnLogoff::Always}, {"never", CloseOnLogoff::Never}};
using CloseKind = jk::Variant<kCloseNames>;

template <class S>
using Fields = core::JsonField<S>;

constexpr Fields<ApplyMonitorProfile> kMonitorF[] = {json_field<&ApplyMonitorProfile::profileId>("profileId", Required)};
constexpr core::JsonRecordShape<ApplyMonitorProfile> kMonitor{"struct variant AutorunStep::ApplyMonitorProfile", kMonitorF};
constexpr Fields<ApplyWorkspace> kWorkspaceF[] = {json_field<&ApplyWorkspace::profileId>("profileId", Required)};
constexpr core::JsonRecordShape<ApplyWorkspace> kWorkspace{"struct variant AutorunStep::ApplyWorkspace", kWorkspaceF};
constexpr Fields<LaunchQuicklaunch> kQlF[] = {json_field<&LaunchQuicklaunch::appId>("appId", Required),
                                             json_field<&LaunchQuicklaunch::closeOnLogoff, CloseKind>("closeOnLogoff")};
constexpr core::JsonRecordShape<LaunchQuicklaunch> kQl{"struct variant AutorunStep::LaunchQuicklaunch", kQlF};
constexpr Fields<LaunchApp> kAppF[] = {json_field<&LaunchApp::exePath>("exePath", Required),
                                      json_field<&LaunchApp::args>("args"),
                                      json_field<&LaunchApp::closeOnLogoff, CloseKind>("closeOnLogoff")};
constexpr core::JsonRecordShape<LaunchApp> kApp{"struct variant AutorunStep::LaunchApp", kAppF};
constexpr Fields<RunChain> kChainF[] = {json_field<&RunChain::chainId>("chainId", Required)};
constexpr core::JsonRecordShape<RunChain> kChain{"struct variant AutorunStep::RunChain", kChainF};
constexpr Fields<Wait> kWaitF[] = {json_field<&Wait::ms>("ms", Required)};
constexpr core::JsonRecordShape<Wait> kWait{"struct variant AutorunStep::Wait", kWaitF};

constexpr core::JsonTaggedShape<AutorunStep> kStep{
    "internally tagged enum AutorunStep",
    {"apply_monitor_profile", "apply_workspace", "launch_quicklaunch", "launch_app", "run_chain", "wait"},
    {&kMonitor, &kWorkspace, &kQl, &kApp, &kChain, &kWait}};
using StepsKind = jk::List<jk::Tagged<kStep>>;

constexpr Fields<AutorunSequence> kSeqF[] = {
    json_field<&AutorunSequence::id>("id", Required),
    json_field<&AutorunSequence::name>("name"),
    json_field<&AutorunSequence::delayMs>("delayMs"),
    json_field<&AutorunSequence::steps, StepsKind>("steps"),
    json_field<&AutorunSequence::createdAt>("createdAt"),
    json_field<&AutorunSequence::updatedAt>("updatedAt"),
};
constexpr core::JsonRecordShape<AutorunSequence> kSeq{"struct AutorunSequence", kSeqF};

constexpr Fields<AutorunDeviceAssignment> kAssignF[] = {
    json_field<&AutorunDeviceAssignment::id>("id", Required),
    json_field<&AutorunDeviceAssignment::deviceLabel>("deviceLabel"),
    json_field<&AutorunDeviceAssignment::sequenceId>("sequenceId"),
    json_field<&AutorunDeviceAssignment::updatedAt>("updatedAt"),
};
constexpr core::JsonRecordShape<AutorunDeviceAssignment> kAssign{"struct AutorunDeviceAssignment", kAssignF};

constexpr Fields<AutorunData> kDataF[] = {
    json_field<&AutorunData::sequences, jk::List<jk::Record<kSeq>>>("sequences"),
    json_field<&AutorunData::assignments, jk::List<jk::Record<kAssign>>>("assignments"),
    json_field<&AutorunData::ownerId>("ownerId", Optional, Omitted),
};
constexpr core::JsonRecordShape<AutorunData> kData{"struct AutorunData", kDataF};

constexpr Fields<LedgerEntry> kEntryF[] = {
    json_field<&LedgerEntry::pid>("pid", Required),
    json_field<&LedgerEntry::exePath>("exePath", Required),
    json_field<&LedgerEntry::createdAtFiletime>("createdAtFiletime"),
    json_field<&LedgerEntry::name>("name"),
    json_field<&LedgerEntry::freshlyLaunched>("freshlyLaunched"),
};
constexpr core::JsonRecordShape<LedgerEntry> kEntry{"struct LedgerEntry", kEntryF};
constexpr Fields<LedgerFile> kLedgerF[] = {
    json_field<&LedgerFile::entries, jk::List<jk::Record<kEntry>>>("entries", Required)};
constexpr core::JsonRecordShape<LedgerFile> kLedger{"struct LedgerFile", kLedgerF};

template <class T>
core::Result<T> read_text(std::string_view text, const core::JsonRecordShape<T>& shape) {
  auto tree = core::parse_json(text, JsonForm::Text);
  if (!tree) return core::err(core::json_error_text(tree.error(), text));
  auto r = core::json_read_new(*tree, JsonForm::Text, shape);
  if (!r) return core::err(core::json_error_text(r.error(), text));
  return std::move(*r);
}

template <class T>
std::string write_pretty(const core::JsonRecordShape<T>& shape, const T& value) {
  std::string text;
  core::JsonWriter out(text, true);
  core::json_write_record(out, shape, value);
  return text;
}

}  // namespace

JsonResult<AutorunSequence> autorun_sequence_read(const JsonValue& v, JsonForm form) {
  return core::json_read_new(v, form, kSeq);
}

core::Result<AutorunData> autorun_data_from_text(std::string_view text) { return read_text(text, kData); }
std::string autorun_data_to_pretty_json(const AutorunData& d) { return write_pretty(kData, d); }

nlohmann::ordered_json autorun_sequence_value(const AutorunSequence& s) {
  return core::json_record_ordered_value(kSeq, s);
}

nlohmann::ordered_json autorun_assignments_value(const std::vector<AutorunDeviceAssignment>& a) {
  auto out = nlohmann::ordered_json::array();
  for (const auto& x : a) out.push_back(core::json_record_ordered_value(kAssign, x));
  return out;
}

core::Result<LedgerFile> ledger_from_text(std::string_view text) { return read_text(text, kLedger); }
std::string ledger_to_pretty_json(const LedgerFile& l) { return write_pretty(kLedger, l); }

std::string autorun_step_label(const AutorunStep& step) {
  struct Label {
    std::string operator()(const ApplyMonitorProfile& s) const { return "ApplyMonitorProfile(" + s.profileId + ")"; }
    std::string operator()(const ApplyWorkspace& s) const { return "ApplyWorkspace(" + s.profileId + ")"; }
    std::string operator()(const LaunchQuicklaunch& s) const { return "LaunchQuicklaunch(" + s.appId + ")"; }
    std::string operator()(const LaunchApp& s) const { return "LaunchApp(" + s.exePath + ")"; }
    std::string operator()(const RunChain& s) const { return "RunChain(" + s.chainId + ")"; }
    std::string operator()(const Wait& s) const { return "Wait(" + std::to_string(s.ms) + "ms)"; }
  };
  return std::visit(Label{}, step);
}

std::string exe_display_name(std::string_view path) {
  auto last = std::filesystem::path(std::string(path)).filename().string();
  return last.empty() ? std::string(path) : last;
}

}  // namespace quillon::autorun
