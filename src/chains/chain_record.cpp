#include "chains/chain_record.h"

#include <filesystem>

#include "core/json_record.h"
#include "core/json_writer.h"
#include "core/strict_json.h"
#include "core/utf8.h"

namespace quillon::chains {

using core::JsonForm;
using core::JsonResult;
using core::JsonStatus;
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

// Tags in the variant's order; the shapes follow the same order.
constexpr std::string_view kTags[] = {"launch_app", "launch_quicklaunch", "focus_window",  "ocr_click",
                                      "ocr_wait",   "type_text",          "press_key",     "key_combo",
                                      "wait",       "apply_workspace",    "apply_monitor_profile",
                                      "activate_focus_profile",           "clipboard_set"};
static_assert(std::size(kTags) == std::variant_size_v<ChainStep>);

constexpr auto kShapes = std::make_tuple(&kLaunchApp, &kLaunchQl, &kFocusWindow, &kOcrClick, &kOcrWait, &kTypeText,
                                         &kPressKey, &kKeyCombo, &kWait, &kWorkspace, &kMonitor, &kFocus,
                                         &kClipboard);

template <size_t I = 0>
JsonResult<ChainStep> read_tagged(size_t index, const JsonValue& v, JsonForm form) {
  if constexpr (I < std::variant_size_v<ChainStep>) {
    if (index == I) {
      auto r = core::json_read_new(v, form, *std::get<I>(kShapes));
      if (!r) return std::move(r).take_error();
      return ChainStep{std::in_place_index<I>, std::move(*r)};
    }
    return read_tagged<I + 1>(index, v, form);
  } else {
    return core::json_missing_field("type", v.end);
  }
}

void write_step(core::JsonSink& out, const ChainStep& step) {
  out.begin_object();
  out.member("type", kTags[step.index()]);
  std::visit(
      [&](const auto& s) {
        using S = std::decay_t<decltype(s)>;
        constexpr size_t I = [] {
          size_t i = 0;
          [&]<size_t... K>(std::index_sequence<K...>) {
            ((std::is_same_v<S, std::variant_alternative_t<K, ChainStep>> ? (i = K, true) : false) || ...);
          }(std::make_index_sequence<std::variant_size_v<ChainStep>>{});
          return i;
        }();
        core::json_write_members(out, *std::get<I>(kShapes), s);
      },
      step);
  out.end_object();
}

JsonResult<std::vector<ChainStep>> read_steps(const JsonValue& v, JsonForm form) {
  std::vector<ChainStep> out;
  auto st = core::json_each_item(v, form, [&](const JsonValue& item) -> JsonStatus {
    auto s = chain_step_read(item, form);
    if (!s) return std::move(s).take_error();
    out.push_back(std::move(*s));
    return {};
  });
  if (!st) return std::move(st).take_error();
  return out;
}

void write_steps(core::JsonSink& out, const std::vector<ChainStep>& steps) {
  out.begin_array();
  for (const auto& s : steps) write_step(out, s);
  out.end_array();
}

struct StepsKind : jk::Via<&read_steps, &write_steps> {
  static bool empty(const std::vector<ChainStep>& s) { return s.empty(); }
};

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
  if (!v.is_object()) return core::json_invalid_type(v, "internally tagged enum ChainStep");
  const JsonValue* tag = nullptr;
  for (const auto& m : v.members) {
    if (m.key != "type") continue;
    if (tag) return core::json_duplicate_field("type", m.key_end);
    tag = &m.value;
  }
  if (!tag) return core::json_missing_field("type", v.end);
  if (!tag->is_string()) return core::json_invalid_type(*tag, "variant identifier");
  for (size_t i = 0; i < std::size(kTags); ++i)
    if (kTags[i] == tag->text) return read_tagged(i, v, form);
  return core::json_unknown_variant(tag->text, kTags, core::json_judged_index(*tag));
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
