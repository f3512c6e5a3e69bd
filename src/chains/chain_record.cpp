#include "chains/chain_record.h"

#include <filesystem>

#include "core/json_record.h"
#include "core/json_tagged.h"
#include "core/json_writer.h"
#include "core/strict_json.h"
#include "core/utf8.h"

namespace quillon::chains {

using core::JsonForm;
using core::JsonResult;
using core::JsonValue;
using core::json_field;
using enum core::JsonPresence;
using enum core::JsonWhenEmpty;
namespace jk = core::json_kinds;

namespace {

template <class S>
using Fields = core::JsonField<S>;

constexpr Fields<LaunchApp> kLaunchAppF[] = {json_field<&LaunchApp::exePath>("exePath", Required),
                                             json_field<&LaunchApp::args>("args")};
constexpr core::JsonRecordShape<LaunchApp> kLaunchApp{"struct variant ChainStep::LaunchApp", kLaunchAppF};
constexpr Fields<LaunchQuicklaunch> kLaunchQlF[] = {json_field<&LaunchQuicklaunch::appId>("appId", Required),
                                                    json_field<&LaunchQuicklaunch::runAutologin>("runAutologin")};
constexpr core::JsonRecordShape<LaunchQuicklaunch> kLaunchQl{"struct variant ChainStep::LaunchQuicklaunch",
                                                             kLaunchQlF};
constexpr Fields<FocusWindow> kFocusWindowF[] = {
    json_field<&FocusWindow::exeName>("exeName", Required),
    json_field<&FocusWindow::titleContains>("titleContains", Optional, Omitted)};
constexpr core::JsonRecordShape<FocusWindow> kFocusWindow{"struct variant ChainStep::FocusWindow", kFocusWindowF};
constexpr Fields<OcrClick> kOcrClickF[] = {
    json_field<&OcrClick::query>("query", Required), json_field<&OcrClick::click>("click"),
    json_field<&OcrClick::timeoutMs>("timeoutMs"), json_field<&OcrClick::occurrence>("occurrence"),
    json_field<&OcrClick::matchMode>("matchMode")};
constexpr core::JsonRecordShape<OcrClick> kOcrClick{"struct variant ChainStep::OcrClick", kOcrClickF};
constexpr Fields<OcrWaitFor> kOcrWaitF[] = {json_field<&OcrWaitFor::query>("query", Required),
                                            json_field<&OcrWaitFor::timeoutMs>("timeoutMs"),
                                            json_field<&OcrWaitFor::matchMode>("matchMode")};
constexpr core::JsonRecordShape<OcrWaitFor> kOcrWait{"struct variant ChainStep::OcrWaitFor", kOcrWaitF};
constexpr Fields<TypeText> kTypeTextF[] = {json_field<&TypeText::text>("text", Required),
                                           json_field<&TypeText::secret>("secret")};
constexpr core::JsonRecordShape<TypeText> kTypeText{"struct variant ChainStep::TypeText", kTypeTextF};
constexpr Fields<PressKey> kPressKeyF[] = {json_field<&PressKey::key>("key", Required)};
constexpr core::JsonRecordShape<PressKey> kPressKey{"struct variant ChainStep::PressKey", kPressKeyF};
constexpr Fields<KeyCombo> kKeyComboF[] = {json_field<&KeyCombo::combo>("combo", Required)};
constexpr core::JsonRecordShape<KeyCombo> kKeyCombo{"struct variant ChainStep::KeyCombo", kKeyComboF};
constexpr Fields<Wait> kWaitF[] = {json_field<&Wait::ms>("ms", Required)};
constexpr core::JsonRecordShape<Wait> kWait{"struct variant ChainStep::Wait", kWaitF};
constexpr Fields<ApplyWorkspace> kWorkspaceF[] = {json_field<&ApplyWorkspace::profileId>("profileId", Required)};
constexpr core::JsonRecordShape<ApplyWorkspace> kWorkspace{"struct variant ChainStep::ApplyWorkspace", kWorkspaceF};
constexpr Fields<ApplyMonitorProfile> kMonitorF[] = {
    json_field<&ApplyMonitorProfile::profileId>("profileId", Required)};
constexpr core::JsonRecordShape<ApplyMonitorProfile> kMonitor{"struct variant ChainStep::ApplyMonitorProfile",
                                                              kMonitorF};
constexpr Fields<ActivateFocusProfile> kFocusF[] = {
    json_field<&ActivateFocusProfile::profileId>("profileId", Required)};
constexpr core::JsonRecordShape<ActivateFocusProfile> kFocus{"struct variant ChainStep::ActivateFocusProfile",
                                                             kFocusF};
constexpr Fields<ClipboardSet> kClipboardF[] = {json_field<&ClipboardSet::text>("text", Required)};
constexpr core::JsonRecordShape<ClipboardSet> kClipboard{"struct variant ChainStep::ClipboardSet", kClipboardF};

constexpr core::JsonTaggedShape<ChainStep> kStep{
    "internally tagged enum ChainStep",
    {"launch_app", "launch_quicklaunch", "focus_window", "ocr_click", "ocr_wait", "type_text", "press_key",
     "key_combo", "wait", "apply_workspace", "apply_monitor_profile", "activate_focus_profile", "clipboard_set"},
    {&kLaunchApp, &kLaunchQl, &kFocusWindow, &kOcrClick, &kOcrWait, &kTypeText, &kPressKey, &kKeyCombo, &kWait,
     &kWorkspace, &kMonitor, &kFocus, &kClipboard}};
using StepsKind = jk::List<jk::Tagged<kStep>>;

constexpr Fields<Chain> kChainF[] = {
    json_field<&Chain::id>("id", Required),
    json_field<&Chain::name>("name"),
    json_field<&Chain::steps, StepsKind>("steps"),
    json_field<&Chain::shortcut>("shortcut", Optional, Omitted),
    json_field<&Chain::showInRadial>("showInRadial"),
    json_field<&Chain::createdAt>("createdAt"),
    json_field<&Chain::updatedAt>("updatedAt"),
};
constexpr core::JsonRecordShape<Chain> kChain{"struct Chain", kChainF};

constexpr Fields<ChainsData> kDataF[] = {
    json_field<&ChainsData::chains, jk::List<jk::Record<kChain>>>("chains"),
    json_field<&ChainsData::ownerId>("ownerId", Optional, Omitted),
};
constexpr core::JsonRecordShape<ChainsData> kData{"struct ChainsData", kDataF};

std::string in_quotes(std::string_view s) { return "\"" + std::string(s) + "\""; }

std::string exact_suffix(std::string_view mode) {
  std::string lower(mode);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower == "exact" ? ", exact)" : ")";
}

}  // namespace

JsonResult<ChainStep> chain_step_read(const JsonValue& v, JsonForm form) {
  return core::json_read_tagged(v, form, kStep);
}

JsonResult<Chain> chain_read(const JsonValue& v, JsonForm form) { return core::json_read_new(v, form, kChain); }

core::Result<ChainsData> chains_data_from_text(std::string_view text) {
  auto tree = core::parse_json(text, JsonForm::Text);
  if (!tree) return core::err(core::json_error_text(tree.error(), text));
  ChainsData d;
  if (tree->kind == JsonValue::Kind::Array) {
    auto list = core::json_read_as<jk::List<jk::Record<kChain>>>(*tree, JsonForm::Text);
    if (!list) return core::err(core::json_error_text(list.error(), text));
    d.chains = std::move(*list);
    return d;
  }
  if (tree->kind != JsonValue::Kind::Object)
    return core::err(core::json_error_text(core::json_invalid_type(*tree, "struct ChainsData"), text));
  auto r = core::json_read_new(*tree, JsonForm::Text, kData);
  if (!r) return core::err(core::json_error_text(r.error(), text));
  return std::move(*r);
}

std::string chains_data_to_pretty_json(const ChainsData& d) {
  std::string text;
  core::JsonWriter out(text, true);
  core::json_write_record(out, kData, d);
  return text;
}

std::string chain_to_json(const Chain& c) {
  std::string text;
  core::JsonWriter out(text, false);
  core::json_write_record(out, kChain, c);
  return text;
}

nlohmann::ordered_json chain_value(const Chain& c) { return core::json_record_ordered_value(kChain, c); }

nlohmann::ordered_json chains_value(const std::vector<Chain>& chains) {
  auto out = nlohmann::ordered_json::array();
  for (const auto& c : chains) out.push_back(chain_value(c));
  return out;
}

std::string chain_step_label(const ChainStep& step) {
  struct Label {
    std::string operator()(const LaunchApp& s) const {
      auto last = std::filesystem::path(s.exePath).filename().string();
      return "LaunchApp(" + (last.empty() ? s.exePath : last) + ")";
    }
    std::string operator()(const LaunchQuicklaunch& s) const {
      return "LaunchQuicklaunch(" + s.appId + ", autologin=" + (s.runAutologin ? "true" : "false") + ")";
    }
    std::string operator()(const FocusWindow& s) const {
      const std::string title = s.titleContains.value_or("");
      if (title.empty()) return "FocusWindow(" + s.exeName + ")";
      if (s.exeName.empty()) return "FocusWindow(title ~ " + in_quotes(title) + ")";
      return "FocusWindow(" + s.exeName + ", title ~ " + in_quotes(title) + ")";
    }
    std::string operator()(const OcrClick& s) const { return "OcrClick(" + in_quotes(s.query) + exact_suffix(s.matchMode); }
    std::string operator()(const OcrWaitFor& s) const {
      return "OcrWaitFor(" + in_quotes(s.query) + exact_suffix(s.matchMode);
    }
    std::string operator()(const TypeText& s) const {
      if (s.secret) return "TypeText(secret)";
      return "TypeText(" + std::to_string(core::utf8_char_count(s.text)) + " chars)";
    }
    std::string operator()(const PressKey& s) const { return "PressKey(" + s.key + ")"; }
    std::string operator()(const KeyCombo& s) const { return "KeyCombo(" + s.combo + ")"; }
    std::string operator()(const Wait& s) const { return "Wait(" + std::to_string(s.ms) + "ms)"; }
    std::string operator()(const ApplyWorkspace& s) const { return "ApplyWorkspace(" + s.profileId + ")"; }
    std::string operator()(const ApplyMonitorProfile& s) const { return "ApplyMonitorProfile(" + s.profileId + ")"; }
    std::string operator()(const ActivateFocusProfile& s) const {
      return "ActivateFocusProfile(" + s.profileId + ")";
    }
    std::string operator()(const ClipboardSet& s) const {
      return "ClipboardSet(" + std::to_string(core::utf8_char_count(s.text)) + " chars)";
    }
  };
  return std::visit(Label{}, step);
}

}  // namespace quillon::chains
