#include "mouse_gestures/gesture_data.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/json_kinds.h"
#include "core/json_record.h"
#include "core/json_writer.h"
#include "core/strict_json.h"

namespace quillon::mouse_gestures {

using core::JsonForm;
using core::JsonResult;
using core::JsonStatus;
using core::JsonValue;
using core::json_field;
using enum core::JsonPresence;
using enum core::JsonWhenEmpty;
namespace jk = core::json_kinds;

namespace {

bool is_number(const JsonValue& v) {
  return v.kind == JsonValue::Kind::Unsigned || v.kind == JsonValue::Kind::Signed || v.kind == JsonValue::Kind::Float;
}

double number_of(const JsonValue& v) {
  switch (v.kind) {
    case JsonValue::Kind::Unsigned: return static_cast<double>(v.uint);
    case JsonValue::Kind::Signed: return static_cast<double>(v.sint);
    default: return v.number;
  }
}

// A point: an array of exactly two numbers.
JsonStatus check_point(const JsonValue& v) {
  if (!v.is_array()) return core::json_invalid_type(v, "a pair of numbers");
  if (v.items.size() != 2) return core::json_invalid_length(v.items.size(), "a pair of numbers", core::json_judged_index(v));
  for (const auto& n : v.items)
    if (!is_number(n)) return core::json_invalid_type(n, "a number");
  return {};
}

// rawPoints: pairs of numbers, each kept as given.
struct PointList {
  using type = std::vector<RawPoint>;
  static JsonStatus read(type& out, const JsonValue& v, JsonForm form) {
    type list;
    auto s = core::json_each_item(v, form, [&](const JsonValue& item) -> JsonStatus {
      if (auto c = check_point(item); !c) return c;
      list.push_back(core::to_nlohmann(item));
      return {};
    });
    if (!s) return s;
    out = std::move(list);
    return {};
  }
  static void write(core::JsonSink& out, const type& list) {
    out.begin_array();
    for (const auto& p : list) out.value(p);
    out.end_array();
  }
  static bool empty(const type& list) { return list.empty(); }
};

// appFilter: one text or a list of texts, kept as a list; empty means none.
struct AppFilterKind {
  using type = AppFilter;
  static JsonStatus read(type& out, const JsonValue& v, JsonForm form) {
    if (v.is_null()) {
      out.reset();
      return {};
    }
    std::vector<std::string> list;
    if (v.is_string()) {
      if (!v.text.empty()) list.push_back(v.text);
    } else {
      auto r = core::json_string_list(v, form);
      if (!r) return std::move(r).take_error();
      list = std::move(r).value();
    }
    if (list.empty()) {
      out.reset();
    } else {
      out = std::move(list);
    }
    return {};
  }
  static void write(core::JsonSink& out, const type& value) {
    if (!value) {
      out.null();
      return;
    }
    out.begin_array();
    for (const auto& s : *value) out.string(s);
    out.end_array();
  }
  static bool empty(const type& value) { return !value.has_value(); }
};

// An update's appFilter: given (possibly as "remove") or not.
struct AppFilterPatch {
  using type = std::optional<AppFilter>;
  static JsonStatus read(type& out, const JsonValue& v, JsonForm form) {
    AppFilter f;
    if (auto s = AppFilterKind::read(f, v, form); !s) return s;
    out = std::move(f);
    return {};
  }
};

using ActionKind = jk::Via<&settings::chord_action_from_json, &settings::write_chord_action>;

constexpr core::JsonField<MouseGesture> kGestureFields[] = {
    json_field<&MouseGesture::id>("id", Required),
    json_field<&MouseGesture::name>("name"),
    json_field<&MouseGesture::directions>("directions"),
    json_field<&MouseGesture::rawPoints, PointList>("rawPoints"),
    json_field<&MouseGesture::action, ActionKind>("action", Required),
    json_field<&MouseGesture::appFilter, AppFilterKind>("appFilter", Optional, Omitted),
    json_field<&MouseGesture::enabled>("enabled"),
    json_field<&MouseGesture::createdAt>("createdAt"),
    json_field<&MouseGesture::updatedAt>("updatedAt"),
};
constexpr core::JsonRecordShape<MouseGesture> kGesture{"struct MouseGesture", kGestureFields};

constexpr core::JsonField<MouseGestureData> kDataFields[] = {
    json_field<&MouseGestureData::gestures, jk::List<jk::Record<kGesture>>>("gestures"),
    json_field<&MouseGestureData::ownerId>("ownerId", Optional, Omitted),
};
constexpr core::JsonRecordShape<MouseGestureData> kData{"struct MouseGestureData", kDataFields};

constexpr core::JsonField<MouseGestureInput> kInputFields[] = {
    json_field<&MouseGestureInput::name>("name"),
    json_field<&MouseGestureInput::directions>("directions"),
    json_field<&MouseGestureInput::rawPoints, PointList>("rawPoints"),
    json_field<&MouseGestureInput::action, ActionKind>("action", Required),
    json_field<&MouseGestureInput::appFilter, AppFilterKind>("appFilter"),
    json_field<&MouseGestureInput::enabled>("enabled"),
};
constexpr core::JsonRecordShape<MouseGestureInput> kInput{"struct MouseGestureInput", kInputFields};

constexpr core::JsonField<MouseGestureUpdate> kUpdateFields[] = {
    json_field<&MouseGestureUpdate::name>("name"),
    json_field<&MouseGestureUpdate::directions>("directions"),
    json_field<&MouseGestureUpdate::rawPoints, jk::Opt<PointList>>("rawPoints"),
    json_field<&MouseGestureUpdate::action, jk::Opt<ActionKind>>("action"),
    json_field<&MouseGestureUpdate::appFilter, AppFilterPatch>("appFilter"),
    json_field<&MouseGestureUpdate::enabled>("enabled"),
};
constexpr core::JsonRecordShape<MouseGestureUpdate> kUpdate{"struct MouseGestureUpdate", kUpdateFields};

int32_t round_saturate(double v) {
  if (std::isnan(v)) return 0;
  const double r = std::round(v);
  if (r >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  if (r <= static_cast<double>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(r);
}

std::string lower_ascii(std::string_view s) {
  std::string out(s);
  for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

core::Result<MouseGestureData> gesture_data_from_text(std::string_view text) {
  auto tree = core::parse_json(text, JsonForm::Text);
  if (!tree) return core::err(core::json_error_text(tree.error(), text));
  auto d = core::json_read_new(*tree, JsonForm::Text, kData);
  if (!d) return core::err(core::json_error_text(d.error(), text));
  return std::move(d).value();
}

std::string gesture_data_serialize(const MouseGestureData& d) {
  std::string text;
  core::JsonWriter out(text, true);
  core::json_write_record(out, kData, d);
  return text;
}

JsonResult<MouseGestureInput> gesture_input_from_json(const JsonValue& v) {
  return core::json_read_new(v, JsonForm::Value, kInput);
}

JsonResult<MouseGestureUpdate> gesture_update_from_json(const JsonValue& v) {
  return core::json_read_new(v, JsonForm::Value, kUpdate);
}

JsonResult<std::vector<GesturePoint>> gesture_points_from_json(const JsonValue& v) {
  std::vector<GesturePoint> out;
  auto s = core::json_each_item(v, JsonForm::Value, [&](const JsonValue& item) -> JsonStatus {
    if (auto c = check_point(item); !c) return c;
    out.push_back({round_saturate(number_of(item.items[0])), round_saturate(number_of(item.items[1]))});
    return {};
  });
  if (!s) return std::move(s).take_error();
  return out;
}

nlohmann::ordered_json gesture_to_value(const MouseGesture& g) { return core::json_record_ordered_value(kGesture, g); }

std::string gesture_label(const MouseGesture& g) {
  const bool blank = std::all_of(g.name.begin(), g.name.end(), [](unsigned char c) { return std::isspace(c); });
  if (!blank) return g.name;
  std::string out;
  for (const auto& d : g.directions) out += (out.empty() ? "" : " ") + d;
  return out;
}

bool gesture_app_allowed(const MouseGesture& g, std::string_view app) {
  if (!g.appFilter || g.appFilter->empty()) return true;
  if (app.empty()) return false;
  const std::string want = lower_ascii(app);
  return std::any_of(g.appFilter->begin(), g.appFilter->end(),
                     [&](const std::string& e) { return lower_ascii(e) == want; });
}

}  // namespace quillon::mouse_gestures
