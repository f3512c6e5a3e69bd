// Reading arguments by key and kind: every failure names the key and the
// command and carries the strict reader's text; nothing runs after the first
// failed read.
#include <gtest/gtest.h>

#include <atomic>

#include "commands/kinds.h"
#include "core/json_record.h"
#include "dispatch_helper.h"

using namespace quillon;
using namespace quillon::commands;
using namespace quillon::commands::kinds;
using quillon::testing::dispatch;

namespace {

std::atomic<int> g_body_runs{0};

// A reorder entry: both fields required, `kind` an enumeration.
struct Item {
  enum class Kind : uint8_t { Snippet, Folder };
  std::string id;
  Kind kind = Kind::Snippet;
};
constexpr VariantName<Item::Kind> kItemKinds[] = {{"snippet", Item::Kind::Snippet}, {"folder", Item::Kind::Folder}};
constexpr core::JsonField<Item> kItemFields[] = {
    core::json_field<&Item::id>("id", core::JsonPresence::Required),
    core::json_field<&Item::kind, Variant<kItemKinds>>("kind", core::JsonPresence::Required),
};
constexpr core::JsonRecordShape<Item> kItem{"struct ReorderItem", kItemFields, core::JsonArrayLength::Full};

// An update record: an optional field, an optional-nullable field, an
// optional number and a field with a default.
struct FolderUpdate {
  std::optional<std::string> name;
  std::optional<std::optional<std::string>> parent_id;
  std::optional<int32_t> sort_order;
  std::vector<std::string> tags;
};
constexpr core::JsonField<FolderUpdate> kUpdateFields[] = {
    core::json_field<&FolderUpdate::name>("name"),
    core::json_field<&FolderUpdate::parent_id, Patch<Str>>("parentId"),
    core::json_field<&FolderUpdate::sort_order>("sortOrder"),
    core::json_field<&FolderUpdate::tags>("tags"),
};
constexpr core::JsonRecordShape<FolderUpdate> kUpdate{"struct FolderUpdate", kUpdateFields,
                                                      core::JsonArrayLength::Full};

using ItemKind = Record<kItem>;
using UpdateKind = Record<kUpdate>;

template <class T>
nlohmann::json opt_json(const std::optional<T>& v) {
  return v ? nlohmann::json(*v) : nlohmann::json(nullptr);
}

nlohmann::json echo_value(auto v) {
  ++g_body_runs;
  return nlohmann::json(v);
}

const CommandTable& test_table() {
  static const CommandTable* t = new CommandTable({
      command("echo_str", Mode::Sync, Gate::None, [](std::string s) { return echo_value(s); }, arg<Str>("value")),
      command("echo_list", Mode::Sync, Gate::None, [](std::vector<std::string> s) { return echo_value(s); }, arg<StrList>("value")),
      command("echo_bool", Mode::Sync, Gate::None, [](bool b) { return echo_value(b); }, arg<Bool>("value")),
      command("echo_u16", Mode::Sync, Gate::None, [](uint16_t n) { return echo_value(n); }, arg<U16>("value")),
      command("echo_u32", Mode::Sync, Gate::None, [](uint32_t n) { return echo_value(n); }, arg<U32>("value")),
      command("echo_u64", Mode::Sync, Gate::None, [](uint64_t n) { return echo_value(n); }, arg<U64>("value")),
      command("echo_i32", Mode::Sync, Gate::None, [](int32_t n) { return echo_value(n); }, arg<I32>("value")),
      command("echo_i64", Mode::Sync, Gate::None, [](int64_t n) { return echo_value(n); }, arg<I64>("value")),
      command("echo_opt", Mode::Sync, Gate::None,
              [](std::optional<std::string> s) { return echo_value(opt_json(s)); }, arg<Opt<Str>>("value")),
      command("echo_opt_u32", Mode::Sync, Gate::None,
              [](std::optional<uint32_t> s) { return echo_value(opt_json(s)); }, arg<Opt<U32>>("value")),
      command("echo_item", Mode::Sync, Gate::None,
              [](Item i) {
                return echo_value(nlohmann::json{{"id", i.id}, {"kind", std::string(kItemKinds[static_cast<int>(i.kind)].name)}});
              },
              arg<ItemKind>("value")),
      command("echo_update", Mode::Sync, Gate::None,
              [](FolderUpdate u) {
                const bool sets = u.parent_id && *u.parent_id;
                return echo_value(nlohmann::json{{"name", opt_json(u.name)},
                                                 {"parent", !u.parent_id ? "absent" : sets ? "set" : "clear"},
                                                 {"parentValue", sets ? **u.parent_id : ""},
                                                 {"sortOrder", opt_json(u.sort_order)},
                                                 {"tags", u.tags}});
              },
              arg<UpdateKind>("value")),
      command("two_args", Mode::Sync, Gate::None,
              [](std::string a, bool b) { return echo_value(nlohmann::json{a, b}); }, arg<Str>("first"), arg<Bool>("second")),
      command("echo_path", Mode::Sync, Gate::None, [](std::string s) { return echo_value(s); }, arg<PathText>("value")),
      command("echo_paths", Mode::Sync, Gate::None, [](std::vector<std::string> s) { return echo_value(s); }, arg<PathList>("value")),
      command("no_args", Mode::Sync, Gate::None, [] { ++g_body_runs; }),
  });
  return *t;
}

struct Case {
  const char* command;
  const char* body;
  // The JSON answer when it resolves, or the error's detail (after
  // "invalid args `value` for command `<command>`: ").
  const char* expect;
  bool ok;
};

}  // namespace

TEST(ArgumentKinds, EachKindAcceptsItsValuesAndRefusesOthersWithTheReadersText) {
  const Case cases[] = {
      // string
      {"echo_str", R"({"value":"  Mixed Case "})", R"("  Mixed Case ")", true},
      {"echo_str", R"({})", "command echo_str missing required key value", false},
      {"echo_str", R"({"value":null})", "invalid type: null, expected a string", false},
      {"echo_str", R"({"value":5})", "invalid type: integer `5`, expected a string", false},
      {"echo_str", R"({"value":["a"]})", "invalid type: sequence, expected a string", false},
      {"echo_str", R"({"Value":"a"})", "command echo_str missing required key value", false},
      // string list
      {"echo_list", R"({"value":["a","b"]})", R"(["a","b"])", true},
      {"echo_list", R"({"value":[]})", R"([])", true},
      {"echo_list", R"({"value":null})", "invalid type: null, expected a sequence", false},
      {"echo_list", R"({"value":["a",1]})", "invalid type: integer `1`, expected a string", false},
      {"echo_list", R"({"value":"a"})", "invalid type: string \"a\", expected a sequence", false},
      // paths: text without control characters
      {"echo_path", R"({"value":"/tmp/Área de trabajo"})", R"("/tmp/Área de trabajo")", true},
      {"echo_path", R"({"value":"/tmp/a\u0000b"})", "the path holds a control character (U+0000)", false},
      {"echo_path", R"({"value":"C:\\x\r"})", "the path holds a control character (U+000D)", false},
      {"echo_path", R"({"value":7})", "invalid type: integer `7`, expected a string", false},
      {"echo_paths", R"({"value":["/a","/b"]})", R"(["/a","/b"])", true},
      {"echo_paths", R"({"value":["/a","/b\u001b"]})", "the path holds a control character (U+001B)", false},
      // bool
      {"echo_bool", R"({"value":true})", "true", true},
      {"echo_bool", R"({"value":"yes"})", "invalid type: string \"yes\", expected a boolean", false},
      {"echo_bool", R"({"value":1})", "invalid type: integer `1`, expected a boolean", false},
      {"echo_bool", R"({"value":null})", "invalid type: null, expected a boolean", false},
      // unsigned integers
      {"echo_u16", R"({"value":65535})", "65535", true},
      {"echo_u16", R"({"value":65536})", "invalid value: integer `65536`, expected u16", false},
      {"echo_u32", R"({"value":4294967295})", "4294967295", true},
      {"echo_u32", R"({"value":4294967296})", "invalid value: integer `4294967296`, expected u32", false},
      {"echo_u32", R"({"value":-1})", "invalid value: integer `-1`, expected u32", false},
      {"echo_u32", R"({"value":1.5})", "invalid type: floating point `1.5`, expected u32", false},
      {"echo_u32", R"({"value":1e3})", "invalid type: floating point `1000.0`, expected u32", false},
      {"echo_u32", R"({"value":"7"})", "invalid type: string \"7\", expected u32", false},
      {"echo_u64", R"({"value":18446744073709551615})", "18446744073709551615", true},
      // signed integers
      {"echo_i32", R"({"value":-2147483648})", "-2147483648", true},
      {"echo_i32", R"({"value":2147483648})", "invalid value: integer `2147483648`, expected i32", false},
      {"echo_i32", R"({"value":-2147483649})", "invalid value: integer `-2147483649`, expected i32", false},
      {"echo_i64", R"({"value":-9223372036854775808})", "-9223372036854775808", true},
      {"echo_i64", R"({"value":9223372036854775808})", "invalid value: integer `9223372036854775808`, expected i64", false},
      // optional: absent and null are both "no value"; a wrong type is not
      {"echo_opt", R"({})", "null", true},
      {"echo_opt", R"({"value":null})", "null", true},
      {"echo_opt", R"({"value":"x"})", R"("x")", true},
      {"echo_opt", R"({"value":false})", "invalid type: boolean `false`, expected a string", false},
      {"echo_opt_u32", R"({"value":-5})", "invalid value: integer `-5`, expected u32", false},
      // record: object and array form
      {"echo_item", R"({"value":{"id":"a","kind":"folder"}})", R"({"id":"a","kind":"folder"})", true},
      {"echo_item", R"({"value":{"kind":"snippet","extra":[1,2],"id":"b"}})", R"({"id":"b","kind":"snippet"})", true},
      {"echo_item", R"({"value":["c","snippet"]})", R"({"id":"c","kind":"snippet"})", true},
      {"echo_item", R"({"value":{"id":"a"}})", "missing field `kind`", false},
      {"echo_item", R"({"value":{"id":"a","kind":"folder","id":"b"}})", "duplicate field `id`", false},
      {"echo_item", R"({"value":{"id":"a","kind":"Folder"}})", "unknown variant `Folder`, expected `snippet` or `folder`", false},
      {"echo_item", R"({"value":{"id":"a","kind":3}})", "invalid type: integer `3`, expected string or map", false},
      {"echo_item", R"({"value":["c"]})", "invalid length 1, expected struct ReorderItem with 2 elements", false},
      {"echo_item", R"({"value":["c","folder",1]})", "invalid length 3, expected fewer elements in array", false},
      {"echo_item", R"({"value":"c"})", "invalid type: string \"c\", expected struct ReorderItem", false},
      {"echo_item", R"({"value":null})", "invalid type: null, expected struct ReorderItem", false},
      {"echo_item", R"({})", "command echo_item missing required key value", false},
      // update record: optional, optional-nullable and default fields
      {"echo_update", R"({"value":{}})",
       R"({"name":null,"parent":"absent","parentValue":"","sortOrder":null,"tags":[]})", true},
      {"echo_update", R"({"value":{"name":null,"parentId":null,"sortOrder":null}})",
       R"({"name":null,"parent":"clear","parentValue":"","sortOrder":null,"tags":[]})", true},
      {"echo_update", R"({"value":{"name":"n","parentId":"p","sortOrder":-3,"tags":["t"]}})",
       R"({"name":"n","parent":"set","parentValue":"p","sortOrder":-3,"tags":["t"]})", true},
      {"echo_update", R"({"value":["n",null,null,["t"]]})",
       R"({"name":"n","parent":"clear","parentValue":"","sortOrder":null,"tags":["t"]})", true},
      // An argument record given as an array needs every field.
      {"echo_update", R"({"value":["n",null]})", "invalid length 2, expected struct FolderUpdate with 4 elements", false},
      {"echo_update", R"({"value":{"sortOrder":2147483648}})", "invalid value: integer `2147483648`, expected i32", false},
      {"echo_update", R"({"value":{"tags":null}})", "invalid type: null, expected a sequence", false},
      {"echo_update", R"({"value":{"parentId":7}})", "invalid type: integer `7`, expected a string", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.body);
    int runs = g_body_runs;
    auto a = dispatch(test_table(), c.command, c.body);
    ASSERT_TRUE(a.handled);
    EXPECT_EQ(a.answers, 1);
    if (c.ok) {
      ASSERT_TRUE(a.ok) << a.json;
      EXPECT_EQ(a.json, c.expect);
      EXPECT_EQ(g_body_runs, runs + 1);
    } else {
      ASSERT_FALSE(a.ok) << a.json;
      EXPECT_EQ(a.error(), "invalid args `value` for command `" + std::string(c.command) + "`: " + c.expect);
      EXPECT_EQ(g_body_runs, runs) << "the body must not run";
    }
  }
}

TEST(ArgumentKinds, TheFirstFailedReadInRowOrderIsReportedAndUnknownMembersAreIgnored) {
  auto both_bad = dispatch(test_table(), "two_args", R"({"second":"no","first":1})");
  EXPECT_EQ(both_bad.error(), "invalid args `first` for command `two_args`: invalid type: integer `1`, expected a string");
  auto second_bad = dispatch(test_table(), "two_args", R"({"first":"a"})");
  EXPECT_EQ(second_bad.error(), "invalid args `second` for command `two_args`: command two_args missing required key second");
  auto fine = dispatch(test_table(), "two_args", R"({"first":"a","second":true,"third":{"x":[1]}})");
  EXPECT_EQ(fine.json, R"(["a",true])");
  // A key given twice at the top level keeps its later value.
  auto twice = dispatch(test_table(), "two_args", R"({"first":"a","second":false,"second":true})");
  EXPECT_EQ(twice.json, R"(["a",true])");
}

TEST(ArgumentKinds, RawBytesFailEveryReadButACommandWithoutArgumentsRuns) {
  auto raw = dispatch(test_table(), "echo_opt", "\x00\x01", true);
  EXPECT_EQ(raw.error(),
            "invalid args `value` for command `echo_opt`: command echo_opt expected a value for key value but the IPC "
            "call used a bytes payload");
  int runs = g_body_runs;
  auto none = dispatch(test_table(), "no_args", "\x00\x01", true);
  EXPECT_TRUE(none.ok);
  EXPECT_EQ(none.json, "null");
  EXPECT_EQ(g_body_runs, runs + 1);
}

TEST(ArgumentKinds, BodiesThatAreNotAnObjectOrNotJson) {
  // Not an object: every key is absent.
  EXPECT_EQ(dispatch(test_table(), "echo_str", "[1,2]").error(),
            "invalid args `value` for command `echo_str`: command echo_str missing required key value");
  EXPECT_EQ(dispatch(test_table(), "echo_opt", "\"text\"").json, "null");
  // An empty body reads as no arguments.
  EXPECT_EQ(dispatch(test_table(), "echo_opt", "").json, "null");
  // Text that is not JSON is refused with the reader's text; nothing runs.
  int runs = g_body_runs;
  EXPECT_EQ(dispatch(test_table(), "no_args", R"({"a":)").error(), "EOF while parsing a value at line 1 column 5");
  EXPECT_EQ(dispatch(test_table(), "no_args", R"({"a":1} x)").error(), "trailing characters at line 1 column 9");
  // 1 object + 200 arrays: the 128th container (the 127th "[", byte 132)
  // is over the nesting budget.
  std::string deep = R"({"a":)" + std::string(200, '[') + std::string(200, ']') + "}";
  EXPECT_EQ(dispatch(test_table(), "no_args", deep).error(), "recursion limit exceeded at line 1 column 132");
  EXPECT_EQ(g_body_runs, runs);
}

TEST(ArgumentKinds, NamesMatchExactly) {
  for (const char* name : {"ECHO_STR", "echo_str ", " echo_str", "echo_st", "echo_str\n", ""}) {
    auto a = dispatch(test_table(), name, "{}");
    EXPECT_FALSE(a.handled) << name;
    EXPECT_EQ(a.answers, 0) << name;
  }
}

namespace {
core::JsonResult<std::vector<std::string>> read_list_in_form(const core::JsonValue& v, core::JsonForm form) {
  return core::json_string_list(v, form);
}
}  // namespace

TEST(ArgumentKinds, ReadersTakingAFormAreGivenTheValueForm) {
  CommandTable t({command("list", Mode::Sync, Gate::None, [](std::vector<std::string> l) { return l.size(); },
                          arg<ReadWith<&read_list_in_form>>("items"))});
  EXPECT_EQ(dispatch(t, "list", R"({"items":["a","b"]})").json, "2");
  EXPECT_EQ(dispatch(t, "list", R"({"items":[1]})").error(),
            "invalid args `items` for command `list`: invalid type: integer `1`, expected a string");
}
