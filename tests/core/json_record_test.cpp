// Record tables: one table reads both forms of a record and writes them back.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/json_record.h"
#include "core/json_writer.h"
#include "core/strict_json.h"

using namespace quillon::core;
namespace jk = quillon::core::json_kinds;
using enum JsonPresence;
using enum JsonWhenEmpty;

namespace {

enum class Shade : uint8_t { Light, Dark };
constexpr jk::VariantName<Shade> kShades[] = {{"light", Shade::Light}, {"dark", Shade::Dark}};

struct Inner {
  std::string id;
  uint64_t count = 7;
};
constexpr JsonField<Inner> kInnerFields[] = {json_field<&Inner::id>("id", Required),
                                             json_field<&Inner::count, jk::Usize>("count")};
constexpr JsonRecordShape<Inner> kInner{"struct Inner", kInnerFields};

// A stored record: required and defaulted fields, members left out while
// empty, a nested record, an enumeration.
struct Stored {
  std::string name;
  std::vector<std::string> tags;
  std::optional<std::string> note;
  Shade shade = Shade::Light;
  std::vector<Inner> items;
  int32_t order = -1;
};
constexpr JsonField<Stored> kStoredFields[] = {
    json_field<&Stored::name>("name", Required),
    json_field<&Stored::tags>("tags", Optional, Omitted),
    json_field<&Stored::note>("note", Optional, Omitted),
    json_field<&Stored::shade, jk::Variant<kShades>>("shade"),
    json_field<&Stored::items, jk::List<jk::Record<kInner>>>("items", Required),
    json_field<&Stored::order>("order"),
};
constexpr JsonRecordShape<Stored> kStored{"struct Stored", kStoredFields};

// An argument record: arrays must give every field.
struct Update {
  std::optional<std::string> name;
  std::optional<std::optional<std::string>> parent;
  std::vector<std::string> tags;
};
constexpr JsonField<Update> kUpdateFields[] = {
    json_field<&Update::name>("name"),
    json_field<&Update::parent, jk::Patch<jk::Str>>("parent"),
    json_field<&Update::tags>("tags"),
};
constexpr JsonRecordShape<Update> kUpdate{"struct Update", kUpdateFields, JsonArrayLength::Full};

template <class R>
std::string read_then_write(const JsonRecordShape<R>& shape, const std::string& text, JsonForm form,
                            bool as_array = false) {
  auto v = parse_json(text, form);
  if (!v) return "parse: " + v.error().message;
  auto r = json_read_new(*v, form, shape);
  if (!r) return form == JsonForm::Text ? json_error_text(r.error(), text) : r.error().message;
  std::string out;
  JsonWriter w(out, false);
  if (as_array) {
    json_write_record_array(w, shape, *r);
  } else {
    json_write_record(w, shape, *r);
  }
  return out;
}

}  // namespace

TEST(JsonRecord, StoredRecordReadsBothFormsAndWritesInTableOrder) {
  struct Case {
    std::string text;
    std::string expected;  // the record written back, or the error
    JsonForm form = JsonForm::Text;
  };
  const Case cases[] = {
      {R"({"items":[],"name":"n"})", R"({"name":"n","shade":"light","items":[],"order":-1})"},
      {R"({"order":3,"note":"x","tags":["t"],"items":[{"id":"a"}],"name":"n","shade":"dark","zz":{}})",
       R"({"name":"n","tags":["t"],"note":"x","shade":"dark","items":[{"id":"a","count":7}],"order":3})"},
      {R"({"name":"n","note":null,"items":[["a",2]]})",
       R"({"name":"n","shade":"light","items":[{"id":"a","count":2}],"order":-1})"},
      {R"(["n",[],null,"dark",[]])", R"({"name":"n","shade":"dark","items":[],"order":-1})"},
      // A short array: defaulted fields may be missing, the first missing
      // required one is reported at its position.
      {R"(["n"])", "invalid length 4, expected struct Stored with 6 elements at line 1 column 5"},
      {R"(["n",["t"],"x","dark",[],1,2])", "trailing characters at line 1 column 28"},
      {R"(["n",["t"],"x","dark",[],1,2])", "invalid length 7, expected fewer elements in array", JsonForm::Value},
      {R"({"name":"n"})", "missing field `items` at line 1 column 12"},
      {R"({"items":[],"name":"n","name":"m"})", "duplicate field `name` at line 1 column 29"},
      {R"({"name":"n","items":[],"shade":"Dark"})",
       "unknown variant `Dark`, expected `light` or `dark` at line 1 column 37"},
      {R"({"name":"n","items":[],"shade":1})", "invalid type: integer `1`, expected string or map at line 1 column 32"},
      {R"({"name":"n","items":[{"count":1}]})", "missing field `id` at line 1 column 32"},
      {R"({"name":"n","items":[{"id":"a","count":-1}]})",
       "invalid value: integer `-1`, expected usize at line 1 column 41"},
      {R"("n")", "invalid type: string \"n\", expected struct Stored at line 1 column 3"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_then_write(kStored, c.text, c.form), c.expected) << c.text;
}

TEST(JsonRecord, ArrayFormWritesEveryFieldAndReadsBack) {
  const std::string text = R"({"name":"n","items":[{"id":"a"}],"note":"x"})";
  const std::string array = read_then_write(kStored, text, JsonForm::Text, true);
  EXPECT_EQ(array, R"(["n",[],"x","light",[{"id":"a","count":7}],-1])");
  EXPECT_EQ(read_then_write(kStored, array, JsonForm::Text),
            R"({"name":"n","note":"x","shade":"light","items":[{"id":"a","count":7}],"order":-1})");
}

TEST(JsonRecord, ArgumentRecordArraysMustGiveEveryField) {
  struct Case {
    std::string text;
    std::string expected;
  };
  const Case cases[] = {
      {R"({})", R"({"name":null,"parent":null,"tags":[]})"},
      {R"({"parent":null})", R"({"name":null,"parent":null,"tags":[]})"},
      {R"(["n",null,["t"]])", R"({"name":"n","parent":null,"tags":["t"]})"},
      {R"(["n",null])", "invalid length 2, expected struct Update with 3 elements"},
      {R"([])", "invalid length 0, expected struct Update with 3 elements"},
      {R"({"tags":null})", "invalid type: null, expected a sequence"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_then_write(kUpdate, c.text, JsonForm::Value), c.expected) << c.text;

  // Patch: absent, null and a value are three different reads.
  auto read = [](const char* text) {
    auto r = json_read_new(*parse_json(text, JsonForm::Value), JsonForm::Value, kUpdate);
    EXPECT_TRUE(r.ok()) << text;
    return r->parent;
  };
  EXPECT_FALSE(read(R"({})").has_value());
  EXPECT_EQ(read(R"({"parent":null})"), std::optional<std::optional<std::string>>(std::in_place, std::nullopt));
  EXPECT_EQ(read(R"({"parent":"p"})"), std::optional<std::optional<std::string>>("p"));
}

TEST(JsonRecord, VariantNamesInTheUnknownVariantText) {
  enum class Three : uint8_t { A, B, C };
  static constexpr jk::VariantName<Three> kThree[] = {{"a", Three::A}, {"b", Three::B}, {"c", Three::C}};
  Three out = Three::A;
  auto v = parse_json(R"("d")", JsonForm::Value);
  EXPECT_EQ(jk::Variant<kThree>::read(out, *v, JsonForm::Value).error().message,
            "unknown variant `d`, expected one of `a`, `b`, `c`");
  auto c = parse_json(R"("c")", JsonForm::Value);
  ASSERT_TRUE(jk::Variant<kThree>::read(out, *c, JsonForm::Value).ok());
  EXPECT_EQ(out, Three::C);
}
