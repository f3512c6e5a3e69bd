// The popup's pick commands: how many typed characters a pick replaces, the
// lookup and its error texts, the delivery by the pick threads, and the
// expansion of given content (no undo when the text places the caret).
#include "fixture.h"

#include "core/input_text.h"

#include "platform/host/event.h"
#include "platform/host/event_post.h"
#include "smart_complete/popup_commands.h"

namespace quillon::smart_complete {
namespace {

using testing::Delivered;
using nlohmann::json;

TEST(PickDeleteCount, EachRuleOfTheCount) {
  struct Case {
    const char* what;
    DeleteCountInput in;
    uint64_t expected;
  } cases[] = {
      {"line scope deletes nothing", {"hello sig", true, false, {"sig"}, {}, std::nullopt}, 0},
      {"the last word is a trigger", {"hello sig", false, false, {"sig"}, {"Signature"}, std::nullopt}, 3},
      {"a trigger ignoring accents and case, in characters", {"x Olé", false, false, {"ole"}, {}, std::nullopt}, 3},
      {"the typed text is in the content", {"  thank you for", false, true, {"ty"}, {}, "Thank you for your patience"}, 13},
      {"content matching off: the typed tail",
       {"Dear Sir, thank yo", false, false, {"ty"}, {"Thank you for your help"}, std::nullopt}, 8},
      {"nothing fits: the last word", {"abc xyzé", false, false, {"q"}, {"nothing"}, std::nullopt}, 4},
      {"an empty buffer", {"", false, true, {"q"}, {"x"}, "x"}, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(pick_delete_count(c.in), c.expected) << c.what;
}

class PickCommands : public testing::StoreTest {};

TEST_F(PickCommands, LookupErrorsAndTheFirstHitDecides) {
  write_snippets(json::array({snippet("s-off", "off", "x", {{"disabled", true}}), snippet("dup", "dup", "y", {{"disabled", true}})}));
  write("genius_snippets.json",
        {{"snippets", json::array({{{"id", "g-off"}, {"abbreviation", "g"}, {"template", "t"}, {"tags", json::array()},
                                    {"createdAt", kOld}, {"updatedAt", kOld}, {"useCount", 0}, {"disabled", true}},
                                   {{"id", "dup"}, {"abbreviation", "d"}, {"template", "t"}, {"tags", json::array()},
                                    {"createdAt", kOld}, {"updatedAt", kOld}, {"useCount", 0}}})}});
  // A disabled template is not pasted: the lookup passes over it.
  write("templates.json",
        {{"templates", json::array({{{"id", "t-off"}, {"name", "T"}, {"abbreviation", "t"},
                                     {"clipboardData", {{"plainText", "x"}}}, {"tags", json::array()},
                                     {"createdAt", kOld}, {"updatedAt", kOld}, {"disabled", true}}})}});
  const std::pair<const char*, const char*> cases[] = {{"nope", "Snippet not found: nope"},
                                                       {"s-off", "Snippet is disabled"},
                                                       {"g-off", "Genius snippet is disabled"},
                                                       {"dup", "Snippet is disabled"},
                                                       {"t-off", "Snippet not found: t-off"}};
  for (auto [id, error] : cases) {
    auto st = trigger_expansion(id, std::nullopt);
    ASSERT_FALSE(st.ok()) << id;
    EXPECT_EQ(st.error(), error) << id;
  }
  EXPECT_TRUE(delivered().empty());
}

TEST_F(PickCommands, APickReplacesTheTypedWordAndTakesThePopupContext) {
  write_snippets(json::array({snippet("s1", "signoff", "Best regards")}));
  type("hello si");
  smart_complete_context_store({false, true, LineRange{"edit", 0, 4}});
  ASSERT_TRUE(trigger_expansion("s1", std::nullopt).ok());
  EXPECT_EQ(delivered(), (std::vector<Delivered>{{"Best regards", 2}}));
  EXPECT_FALSE(smart_complete_context_take().range) << "the context is consumed";
  EXPECT_TRUE(keyboard::expansion_undoer_armed());
  auto used = snippets::snippet_by_id("s1");
  ASSERT_TRUE(used.ok() && *used);
  EXPECT_EQ((*used)->useCount, 1u);
}

TEST_F(PickCommands, ExpandSnippetArmsTheUndoOnlyWithoutACursorMarker) {
  ASSERT_TRUE(expand_snippet("x", "héllo", 2).ok());
  EXPECT_EQ(delivered(), (std::vector<Delivered>{{"héllo", 2}}));
  EXPECT_TRUE(keyboard::expansion_undoer_armed());
  keyboard::expansion_undoer_deactivate();
  ASSERT_TRUE(expand_snippet("x", "a{{cursor}}b", 0).ok());
  EXPECT_EQ(delivered().size(), 2u);
  EXPECT_FALSE(keyboard::expansion_undoer_armed());
}

// A text past the one cap of a large text is refused in the command's
// answer, before any job starts or any copy of it is made.
TEST_F(PickCommands, TextsPastTheCapAreRefusedAtTheCommand) {
  const std::string over(core::kMaxTextBytes + 1, 'w');
  EXPECT_EQ(expand_snippet("x", over, 0).error(),
            "The text to expand is too large: 16777217 bytes, at most 16 MiB");
  EXPECT_EQ(trigger_hotswap_expansion(over, "trigger").error(),
            "The text to expand is too large: 16777217 bytes, at most 16 MiB");
  EXPECT_EQ(get_matching_snippets(over, 5).error(), "The input is too large: 16777217 bytes, at most 16 MiB");
  EXPECT_TRUE(delivered().empty());
  ASSERT_TRUE(expand_snippet("x", std::string(1000, 'w'), 0).ok());
  EXPECT_EQ(delivered().size(), 1u);
}

TEST_F(PickCommands, AHotswapPickSelectsTheLineOnlyWhenItCan) {
  namespace host = platform::host;
  struct Case {
    const char* what;
    PopupContext context;
    const char* content;
    const char* scope;
    size_t keys;  // key events of the line selection
    bool undo;
  } cases[] = {
      {"trigger scope pastes over the selection", {true, false, std::nullopt}, "5 kilos", "trigger", 0, true},
      {"line scope selects the caret line first", {true, false, std::nullopt}, "5 kilos", "line", 4, true},
      {"several lines without a range: over the selection", {true, true, std::nullopt}, "uno\ndos", "line", 0, true},
      {"a captured range still selects by keyboard", {true, false, LineRange{"edit", 0, 3}}, "x", "line", 4, true},
      {"a cursor marker leaves the undo off", {true, false, std::nullopt}, "a{{cursor}}b", "trigger", 0, false},
  };
  size_t n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    keyboard::expansion_undoer_deactivate();
    host::event_post_record(true);
    (void)host::event_post_take_recorded();
    smart_complete_context_store(c.context);
    ASSERT_TRUE(trigger_hotswap_expansion(c.content, c.scope).ok());
    auto got = delivered();
    ASSERT_EQ(got.size(), ++n);
    EXPECT_EQ(got.back(), (Delivered{c.content, 0}));
    host::event_wait_processed(host::event_post(host::TapLocation::HID, nullptr));
    size_t keys = 0;
    for (auto& p : host::event_post_take_recorded())
      if (p.event && (p.event->type() == host::kEventKeyDown || p.event->type() == host::kEventKeyUp)) ++keys;
    host::event_post_record(false);
    EXPECT_EQ(keys, c.keys);
    EXPECT_EQ(keyboard::expansion_undoer_armed(), c.undo);
    EXPECT_FALSE(smart_complete_context_take().pending) << "the context is consumed";
  }
}

}  // namespace
}  // namespace quillon::smart_complete
