#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "clipboard/base64.h"
#include "platform/host/pasteboard.h"
#include "platform/macos/pasteboard/clipboard_text.h"
#include "platform/macos/pasteboard/clipboard_write.h"
#include "platform/macos/pasteboard/pasteboard_access.h"

namespace quillon::platform::macos {
namespace {

using host::Bytes;
using host::HostPasteboardItem;

Bytes B(std::string_view s) { return Bytes(s.begin(), s.end()); }

class PasteboardTest : public ::testing::Test {
 protected:
  void SetUp() override { pb().reset(); }
  void TearDown() override { pb().reset(); }
  static host::Pasteboard& pb() { return host::general_pasteboard_host(); }
};

// Two items of three types each, one of them a type the system knows nothing about.
std::vector<HostPasteboardItem> users_items() {
  HostPasteboardItem a;
  a.set("public.utf8-plain-text", B("first"));
  a.set("public.html", B("<b>first</b>"));
  a.set("com.example.private", Bytes{0, 1, 2, 255});
  HostPasteboardItem b;
  b.set("public.png", Bytes{0x89, 'P', 'N', 'G'});
  b.set("public.rtf", B("{\\rtf1 second}"));
  b.set("public.empty", Bytes{});
  return {a, b};
}

TEST_F(PasteboardTest, SnapshotAndRestoreKeepEveryItemTypeAndOrder) {
  pb().third_party_copy(users_items());
  ClipboardData snapshot = pasteboard_read_items();
  ASSERT_NE(snapshot.raw_items, nullptr);
  ASSERT_EQ(snapshot.raw_items->size(), 2u);
  EXPECT_EQ(snapshot.p, "first");
  EXPECT_EQ(snapshot.h, "<b>first</b>");
  EXPECT_FALSE(snapshot.image.has_value());
  ASSERT_TRUE(snapshot.r.has_value());
  EXPECT_EQ(*clipboard::base64_decode(*snapshot.r), B("{\\rtf1 second}"));

  // An expansion pastes through the pasteboard, then puts the user's content back.
  ASSERT_TRUE(clipboard_set_text("expansion").ok());
  EXPECT_EQ(*clipboard_get_text(), "expansion");
  int64_t before_restore = pasteboard_change_count();
  ASSERT_TRUE(clipboard_write_data(snapshot).ok());

  EXPECT_EQ(pb().items(), users_items());
  EXPECT_GT(pasteboard_change_count(), before_restore);
}

TEST_F(PasteboardTest, EmptySnapshotRestoresToAnEmptyPasteboard) {
  ClipboardData snapshot = pasteboard_read_items();
  ASSERT_NE(snapshot.raw_items, nullptr);
  EXPECT_TRUE(snapshot.raw_items->empty());
  EXPECT_FALSE(snapshot.p || snapshot.h || snapshot.r);

  pb().third_party_copy_text("later");
  int64_t count = pasteboard_change_count();
  ASSERT_TRUE(clipboard_write_data(snapshot).ok());
  EXPECT_TRUE(pb().items().empty());
  EXPECT_EQ(pasteboard_change_count(), count + 1);
}

TEST_F(PasteboardTest, EmptyRtfGivesNoRtfTextAndInvalidUtf8GivesNoString) {
  HostPasteboardItem item;
  item.set("public.rtf", Bytes{});
  item.set("public.utf8-plain-text", Bytes{0xC3, 0x28});
  pb().third_party_copy({item});
  ClipboardData snapshot = pasteboard_read_items();
  EXPECT_FALSE(snapshot.r.has_value());
  EXPECT_FALSE(snapshot.p.has_value());
  EXPECT_EQ(snapshot.raw_items->at(0).entries.size(), 2u);
}

TEST_F(PasteboardTest, ImageOrFileContentIsDetected) {
  struct Case {
    const char* name;
    std::vector<HostPasteboardItem> items;
    bool expected;
  };
  const Case cases[] = {
      {"png", {host::png_item(Bytes{1, 2})}, true},
      {"files from a file manager", host::file_url_items({"/tmp/a b.txt", "/tmp/c"}), true},
      {"plain text", {host::text_item("x")}, false},
      {"html and text", {host::html_item("<i>x</i>", "x")}, false},
      {"text then a pdf item", {host::text_item("x"), [] {
                                  HostPasteboardItem i;
                                  i.set("com.adobe.pdf", Bytes{'%'});
                                  return i;
                                }()},
       true},
      {"empty", {}, false},
  };
  for (const Case& c : cases) {
    pb().third_party_copy(c.items);
    EXPECT_EQ(pasteboard_types_check(), c.expected) << c.name;
  }
  auto files = host::file_url_items({"/tmp/a b.txt"});
  EXPECT_EQ(*files[0].data_for("public.file-url"), B("file:///tmp/a%20b.txt"));

  pb().third_party_copy({host::png_item(Bytes{1})});
  pb().set_faults({.unavailable = true});
  EXPECT_FALSE(pasteboard_types_check());
  EXPECT_EQ(pasteboard_change_count(), 0);
  EXPECT_TRUE(pasteboard_read_items().raw_items->empty());
}

TEST_F(PasteboardTest, HtmlWithAlternativeGoesUnderBothTypes) {
  ASSERT_TRUE(clipboard_set_html("<b>word</b>", "word").ok());
  EXPECT_EQ(kHtmlDocumentOpen.size(), 92u);
  auto html = pb().string_for_type("public.html");
  ASSERT_TRUE(html.has_value());
  EXPECT_EQ(*html, std::string(kHtmlDocumentOpen) + "<b>word</b></body></html>");
  EXPECT_EQ(pb().string_for_type("public.utf8-plain-text"), "word");

  ASSERT_TRUE(clipboard_set_html("<i>only</i>", std::nullopt).ok());
  EXPECT_FALSE(pb().string_for_type("public.utf8-plain-text").has_value());
}

TEST_F(PasteboardTest, WriteFailuresReportTheirTexts) {
  struct Case {
    const char* name;
    host::PasteboardFaults faults;
    std::string error;
    bool cleared;
  };
  const Case cases[] = {
      {"no pasteboard", {.unavailable = true}, "NSPasteboard unavailable", false},
      {"no item class", {.item_class_missing = true}, "NSPasteboardItem unavailable", false},
      {"no array class", {.array_class_missing = true}, "NSMutableArray unavailable", false},
      {"data creation fails", {.data_failures = 1}, "NSData unavailable", true},
      {"write refused", {.refuse_writes = 1}, "NSPasteboard writeObjects failed", true},
  };
  for (const Case& c : cases) {
    pb().reset();
    pb().third_party_copy_text("user's");
    pb().set_faults(c.faults);
    auto status = pasteboard_write_items(*pasteboard_read_items().raw_items);
    ASSERT_FALSE(status.ok()) << c.name;
    EXPECT_EQ(status.error(), c.error) << c.name;
    pb().set_faults({});
    EXPECT_EQ(pb().items().empty(), c.cleared) << c.name;
  }
}

TEST_F(PasteboardTest, LibraryErrorsCarryTheSystemPrefix) {
  pb().set_faults({.library_open_error = "busy"});
  EXPECT_EQ(clipboard_get_text().error(), "Failed to open clipboard: busy");
  EXPECT_EQ(clipboard_set_text("x").error(), "Failed to open clipboard: busy");
  EXPECT_EQ(clipboard_set_html("x", std::nullopt).error(), "Failed to open clipboard: busy");
  pb().set_faults({.library_read_error = "bad format"});
  EXPECT_EQ(clipboard_get_text().error(), "Failed to read text: bad format");
  pb().set_faults({.library_write_error = "denied"});
  EXPECT_EQ(clipboard_set_text("x").error(), "Failed to set text: denied");
  pb().set_faults({.refuse_writes = 1});
  EXPECT_EQ(clipboard_set_html("x", "x").error(), "NSPasteboard#writeObjects: returned false");
  pb().set_faults({});
  EXPECT_TRUE(clipboard_get_text().error().starts_with("Failed to read text: "));  // nothing there
}

TEST_F(PasteboardTest, ThirdPartyWriteBetweenOperationsShowsInTheChangeCount) {
  pb().third_party_copy_text("user's");
  ClipboardData snapshot = pasteboard_read_items();
  ASSERT_TRUE(clipboard_set_text("expansion").ok());
  int64_t after_our_write = pasteboard_change_count();

  // Another program copies right after our next write.
  pb().set_operation_hook([](host::PasteboardOp op) {
    if (op == host::PasteboardOp::Write) host::general_pasteboard_host().third_party_copy_text("theirs");
  });
  ASSERT_TRUE(clipboard_write_data(snapshot).ok());
  pb().set_operation_hook(nullptr);
  EXPECT_EQ(pasteboard_change_count(), after_our_write + 2);
  EXPECT_EQ(*clipboard_get_text(), "theirs");
}

TEST_F(PasteboardTest, SnapshotsUnderConcurrentCopiesAreWholeItems) {
  std::atomic<bool> stop{false};
  std::thread other([&] {
    for (int i = 0; !stop; ++i) {
      HostPasteboardItem item;
      std::string v = std::to_string(i);
      item.set("public.utf8-plain-text", B(v));
      item.set("com.example.copy", B(v));
      host::general_pasteboard_host().third_party_copy({item, item});
    }
  });
  for (int i = 0; i < 2000; ++i) {
    ClipboardData s = pasteboard_read_items();
    for (const auto& item : *s.raw_items) {
      ASSERT_EQ(item.entries.size(), 2u);
      EXPECT_EQ(item.entries[0].second, item.entries[1].second);
    }
    if (!s.raw_items->empty()) {
      EXPECT_EQ(s.raw_items->at(0), s.raw_items->back());
    }
  }
  stop = true;
  other.join();
}

struct WriteCase {
  const char* name;
  ClipboardData data;
  std::vector<std::pair<std::string, Bytes>> entries;
};

TEST_F(PasteboardTest, PayloadsWriteTheExpectedFlavours) {
  auto rtf = B("{\\rtf1 x}");
  Bytes padded = rtf;
  padded.resize(padded.size() + 3, 0);
  const WriteCase cases[] = {
      {"html only derives plain text",
       {.h = "<p>a</p><p>b</p>"},
       {{"public.utf8-plain-text", B("a\nb")}, {"public.html", B("<p>a</p><p>b</p>")}}},
      {"plain and html", {.p = "a", .h = "<i>b</i>"}, {{"public.utf8-plain-text", B("a")}, {"public.html", B("<i>b</i>")}}},
      {"rtf without its trailing zeros",
       {.p = "x", .r = clipboard::base64_encode(padded)},
       {{"public.utf8-plain-text", B("x")}, {"public.rtf", rtf}}},
      {"rtf of zeros only is dropped", {.r = clipboard::base64_encode(Bytes{0, 0})}, {}},
      {"undecodable rtf is skipped", {.p = "x", .r = "not base64!"}, {{"public.utf8-plain-text", B("x")}}},
      {"image is not written", {.image = "img.png"}, {}},
      {"nothing gives an item without types", {}, {}},
  };
  for (const WriteCase& c : cases) {
    ASSERT_TRUE(clipboard_write_data(c.data).ok()) << c.name;
    auto items = pb().items();
    ASSERT_EQ(items.size(), 1u) << c.name;
    EXPECT_EQ(items[0].entries, c.entries) << c.name;
  }

  // A snapshot writes its raw items and ignores the text members.
  ClipboardData snapshot{.p = "ignored"};
  snapshot.raw_items = std::make_shared<std::vector<PasteboardItem>>(
      std::vector<PasteboardItem>{{{{"com.example.only", B("raw")}}}});
  ASSERT_TRUE(clipboard_write_data(snapshot).ok());
  ASSERT_EQ(pb().items().size(), 1u);
  EXPECT_EQ(pb().types(), std::vector<std::string>{"com.example.only"});
}

}  // namespace
}  // namespace quillon::platform::macos
