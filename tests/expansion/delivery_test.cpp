// The delivery pipelines against the host's simulated editor: the trigger is
// deleted, the expansion lands in the field by paste or typing, the caret
// goes where the marker stood, and the user's own pasteboard comes back after
// the pipeline's delay, also when expansions follow each other or fail.
#include <gtest/gtest.h>

#include <functional>

#include <nlohmann/json.hpp>

#include "clipboard/clipboard_data.h"
#include "core/input_text.h"
#include "delivery_fixture.h"
#include "platform/host/app_pasteboard.h"
#include "expansion/delivery/paste_pipeline.h"
#include "expansion/delivery/paste_services.h"
#include "expansion/delivery/template_pipeline.h"

namespace quillon::expansion::delivery_testing {
namespace {

TEST_F(DeliveryTest, PlainPasteReplacesTheTriggerAndGivesThePasteboardBackAfterASecond) {
  launch("Hello sig");
  pb().third_party_copy(users_items());
  auto s = drive([] { return cursor_expansion_run("Best regards,\nAnn", 3); });
  ASSERT_TRUE(s.ok()) << s.error();
  EXPECT_EQ(field_text(), "Hello Best regards,\nAnn");
  EXPECT_EQ(pasteboard_text(), "Best regards,\nAnn");
  advance(milliseconds(500));
  EXPECT_EQ(pasteboard_text(), "Best regards,\nAnn");  // not the typed fallback's 50 ms
  advance(milliseconds(600));
  EXPECT_TRUE(advance_until([] { return pb().items() == users_items(); }));
  EXPECT_TRUE(log_has("done src=other kind=text strategy=FastClipboard path=pasted ok=true"));
  EXPECT_TRUE(log_has("del=3 out=17 restore_in=1000 "));
  EXPECT_FALSE(log_has("paste hijack suspected"));
}

// Every pipeline refuses a text past the one cap of a large text before it
// deletes the trigger or touches the pasteboard.
TEST_F(DeliveryTest, ATextPastTheCapIsRefusedBeforeAnythingChanges) {
  launch("Hello sig");
  pb().third_party_copy(users_items());
  const std::string over(core::kMaxTextBytes + 1, 'w');
  clipboard::ClipboardData data;
  data.p = over;
  const std::function<core::Status()> runs[] = {
      [&] { return cursor_expansion_run(over, 3); },
      [&] { return paste_expansion_pipeline(over, 3); },
      [&] { return template_expansion_pipeline(data, 3); },
  };
  for (const auto& run : runs) {
    auto s = drive(run);
    EXPECT_EQ(s.error(), "The text to expand is too large: 16777217 bytes, at most 16 MiB");
  }
  EXPECT_EQ(field_text(), "Hello sig");
  EXPECT_EQ(pb().items(), users_items());
}

TEST_F(DeliveryTest, RichTextIsPastedAsHtmlWithAPlainAlternative) {
  launch("x rt");
  pb().third_party_copy(users_items());
  auto s = drive([] { return paste_expansion_pipeline("<p><b>Bold</b> &amp; more{{cursor}}</p>", 2); });
  ASSERT_TRUE(s.ok()) << s.error();
  EXPECT_EQ(field_text(), "x Bold & more");
  auto html = pb().string_for_type(host::uti::kHtml);
  ASSERT_TRUE(html.has_value());
  EXPECT_NE(html->find("<p><b>Bold</b> &amp; more</p>"), std::string::npos) << *html;
  EXPECT_EQ(html->find("{{cursor}}"), std::string::npos);
  EXPECT_EQ(pasteboard_text(), "Bold & more");
  auto sel = selection();
  EXPECT_EQ(sel.first, 13u);  // the caret stays at the end
  advance(milliseconds(1100));
  EXPECT_TRUE(advance_until([] { return pb().items() == users_items(); }));
}

TEST_F(DeliveryTest, CursorMarkerPlacesTheCaretAndOneWordIsTyped) {
  struct Case {
    std::string text;
    std::string field;
    size_t caret;
    bool pasted;
  } cases[] = {
      {"Dear {{cursor}}, thanks", "Dear , thanks", 5, true},
      {"a{{cursor}}b{{cursor}}c", "abc", 1, false},
      {"Regards", "Regards", 7, false},
      {"  hello  ", "  hello  ", 9, false},
      {"hello world", "hello world", 11, true},
      {"line\nbreak{{cursor}}", "line\nbreak", 10, true},
  };
  for (const auto& c : cases) {
    launch("ab");
    pb().third_party_copy(users_items());
    int64_t count = pb().change_count();
    auto s = drive([&] { return cursor_expansion_run(c.text, 2); });
    ASSERT_TRUE(s.ok()) << c.text << ": " << s.error();
    EXPECT_EQ(field_text(), c.field) << c.text;
    EXPECT_EQ(selection(), std::pair(c.caret, c.caret)) << c.text;
    EXPECT_EQ(pb().change_count() != count, c.pasted) << c.text;
    advance(milliseconds(1100));
    EXPECT_TRUE(advance_until([] { return pb().items() == users_items(); })) << c.text;
    host::apps_reset();
  }
}

TEST_F(DeliveryTest, CaretOffsetsOfOneApplicationAddUp) {
  launch("");
  ASSERT_TRUE(drive([] { return cursor_expansion_run("ab{{cursor}}cde", 0); }).ok());
  ASSERT_TRUE(drive([] { return cursor_expansion_run("x{{cursor}}yzwv", 0); }).ok());
  EXPECT_EQ(field_text(), "abxyzwvcde");
  EXPECT_TRUE(indicators::tab_eol_state().escape_active.load());
  EXPECT_EQ(indicators::tab_eol_state().escape_steps.load(), 7u);
  // Without honouring the marker it is delivered as written.
  ASSERT_TRUE(drive([] { return cursor_expansion_pipeline("{{cursor}}", 0, false); }).ok());
  EXPECT_EQ(field_text(), "abx{{cursor}}yzwvcde");
}

TEST_F(DeliveryTest, TemplateIsPastedWithAllItsFlavours) {
  // The lookup hands the template's contents over in the clipboard record's JSON form.
  auto data = clipboard::clipboard_data_from_json(nlohmann::json::parse(R"({"p":"Plain T","h":"<i>Plain T</i>","r":null})"));
  ASSERT_TRUE(data.ok());
  launch("q tpl");
  pb().third_party_copy(users_items());
  auto s = drive([&] { return template_expansion_pipeline(data.value(), 3); });
  ASSERT_TRUE(s.ok()) << s.error();
  EXPECT_EQ(field_text(), "q Plain T");
  EXPECT_EQ(pb().string_for_type(host::uti::kHtml), "<i>Plain T</i>");
  advance(milliseconds(1100));
  EXPECT_TRUE(advance_until([] { return pb().items() == users_items(); }));
}

TEST_F(DeliveryTest, TemplateWithoutPlainTextIsSkippedWhenItCannotBeWritten) {
  launch("q tpl");
  pb().third_party_copy(users_items());
  auto faults = pb().faults();
  faults.refuse_writes = 3;
  pb().set_faults(faults);
  clipboard::ClipboardData data;
  data.h = "<i>only html</i>";
  auto s = drive([&] { return template_expansion_pipeline(data, 3); });
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(field_text(), "q ");  // the trigger is gone, nothing was typed
  EXPECT_TRUE(log_has("[expansion] template clipboard write failed verification (" + s.error() +
                      ") and has no plain-text form — paste skipped"));
  EXPECT_TRUE(log_has("path=skipped ok=false"));
  advance(milliseconds(100));
  EXPECT_TRUE(advance_until([] { return pb().items() == users_items(); }));
}

// When the pasteboard cannot be written and read back, the text is typed and
// the user's contents come back 50 ms later.
TEST_F(DeliveryTest, UnverifiablePasteboardFallsBackToTyping) {
  struct Case {
    const char* name;
    std::function<core::Status()> run;
    std::string field;
    std::string warn;
  } cases[] = {
      {"plain", [] { return cursor_expansion_run("two words", 1); }, "atwo words",
       "[expansion] clipboard write failed verification (" + std::string(kReadBackMismatch) +
           ") — typing via Unicode SendInput instead"},
      {"html", [] { return paste_expansion_pipeline("<b>two</b> words", 1); }, "atwo words",
       "[expansion] HTML clipboard write failed verification (" + std::string(kReadBackMismatch) +
           ") — typing plain text via Unicode SendInput"},
      {"template", [] { clipboard::ClipboardData d; d.p = "two words"; return template_expansion_pipeline(d, 1); },
       "atwo words",
       "[expansion] template clipboard write failed verification (" + std::string(kReadBackMismatch) +
           ") — typing plain text via Unicode SendInput"},
  };
  for (const auto& c : cases) {
    launch("ab");
    pb().third_party_copy(users_items());
    // Another program takes the pasteboard after every write of the expansion.
    pb().set_operation_hook([](host::PasteboardOp op) {
      if (op == host::PasteboardOp::Write && pasteboard_text() == "two words")
        pb().third_party_copy_text("clipboard manager");
    });
    auto start = clock_->now();
    auto s = drive(c.run);
    pb().set_operation_hook(nullptr);
    ASSERT_TRUE(s.ok()) << c.name << ": " << s.error();
    EXPECT_GE(clock_->now() - start, milliseconds(120)) << c.name;  // the retry waits, on the manual clock
    EXPECT_EQ(field_text(), c.field) << c.name;
    EXPECT_TRUE(log_has(c.warn)) << c.name << "\n" << log_.text();
    EXPECT_TRUE(log_has("path=typed_fallback ok=true")) << c.name;
    advance(milliseconds(100));
    EXPECT_TRUE(advance_until([] { return pb().items() == users_items(); })) << c.name;
    host::apps_reset();
  }
}

TEST_F(DeliveryTest, ExpansionsInARowGiveBackTheUsersPasteboardNotTheEarlierText) {
  launch("one");
  pb().third_party_copy(users_items());
  ASSERT_TRUE(drive([] { return cursor_expansion_run("first text", 3); }).ok());
  advance(milliseconds(300));
  ASSERT_TRUE(drive([] { return cursor_expansion_run("second text", 0); }).ok());
  EXPECT_EQ(field_text(), "first textsecond text");
  EXPECT_TRUE(log_has("[expansion] clipboard save: inherited pending restore payload"));
  advance(milliseconds(1100));
  EXPECT_TRUE(advance_until([] { return pb().items() == users_items(); }));

  // The user copies within the delay: their new contents stay.
  ASSERT_TRUE(drive([] { return cursor_expansion_run("third text", 0); }).ok());
  advance(milliseconds(500));
  pb().third_party_copy_text("copied later");
  advance(milliseconds(600));
  EXPECT_TRUE(advance_until([this] { return log_has("[expansion] clipboard restore skipped: content changed since paste"); }));
  EXPECT_EQ(pasteboard_text(), "copied later");
}

// A trigger that cannot be deleted ends the expansion before anything is
// written; the user's contents, held for an earlier expansion's restore,
// still come back.
TEST_F(DeliveryTest, FailedDeleteStillGivesBackAnInheritedPasteboard) {
  struct Case {
    const char* name;
    std::function<core::Status()> run;
  } cases[] = {
      {"plain", [] { return cursor_expansion_run("second text", 3); }},
      {"html", [] { return paste_expansion_pipeline("<b>second</b> text", 3); }},
      {"template", [] { clipboard::ClipboardData d; d.p = "second text"; return template_expansion_pipeline(d, 3); }},
  };
  for (const auto& c : cases) {
    launch("one");
    pb().third_party_copy(users_items());
    ASSERT_TRUE(drive([] { return cursor_expansion_run("first text", 3); }).ok()) << c.name;
    advance(milliseconds(300));
    host::events_fail_creation(true);
    auto s = drive(c.run);
    host::events_fail_creation(false);
    EXPECT_FALSE(s.ok()) << c.name;
    EXPECT_EQ(field_text(), "first text") << c.name;
    advance(milliseconds(1100));
    EXPECT_TRUE(advance_until([] { return pb().items() == users_items(); })) << c.name << ": " << pasteboard_text();
    host::apps_reset();
  }
  // Without an inherited snapshot nothing was written and nothing is restored.
  launch("one");
  pb().third_party_copy(users_items());
  int64_t count = pb().change_count();
  host::events_fail_creation(true);
  EXPECT_FALSE(drive([] { return paste_expansion_pipeline("<b>x</b> y", 3); }).ok());
  host::events_fail_creation(false);
  advance(milliseconds(1100));
  EXPECT_EQ(pb().change_count(), count);
}

// Another program replacing the pasteboard right after Command-V is reported;
// only the first report in the process run is marked first.
TEST_F(DeliveryTest, PasteboardTakenRightAfterThePasteIsReported) {
  paste_hijack_reports_reset();
  launch("x");
  pb().third_party_copy(users_items());
  for (const char* first : {"true", "false"}) {
    ASSERT_TRUE(drive([] { return cursor_expansion_run("two words", 0); }).ok());
    int64_t before = pb().change_count();
    pb().third_party_copy_text("remote paste");
    advance(milliseconds(200));
    std::string line = "[expansion] paste hijack suspected seq=" + std::to_string(before) + "->" +
                       std::to_string(pb().change_count()) + " method=cmd_v first=" + first +
                       " — no alternate paste chord on macOS (";
    EXPECT_TRUE(advance_until([&] { return log_has(line); })) << log_.text();
    advance(milliseconds(1100));
    EXPECT_EQ(pasteboard_text(), "remote paste");  // the other program's contents stay
  }
}

TEST_F(DeliveryTest, VerifiedWritesCompareLineEndsLooselyAndConcealSecrets) {
  EXPECT_TRUE(texts_equal_ignoring_crlf("a\r\nb", "a\nb"));
  EXPECT_TRUE(texts_equal_ignoring_crlf("a\nb", "a\r\nb"));
  EXPECT_FALSE(texts_equal_ignoring_crlf("a\rb", "a\nb"));
  EXPECT_FALSE(texts_equal_ignoring_crlf("ab", "a b"));
  ASSERT_TRUE(drive([] { return clipboard_write_text_verified("s3cret", true); }).ok());
  auto items = pb().items();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_NE(items[0].data_for("org.nspasteboard.ConcealedType"), nullptr);
  EXPECT_EQ(pasteboard_text(), "s3cret");
}

}  // namespace
}  // namespace quillon::expansion::delivery_testing
