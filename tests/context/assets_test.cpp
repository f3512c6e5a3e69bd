#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <regex>
#include <set>
#include <string>

#include "context/assets.h"
#include "shell/pages.h"

using namespace quillon;
using namespace quillon::context;

namespace {

std::string sha256_source(const std::string& bytes) {
  unsigned char d[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), d);
  unsigned char b64[64] = {};
  int n = EVP_EncodeBlock(b64, d, SHA256_DIGEST_LENGTH);
  return "'sha256-" + std::string(reinterpret_cast<char*>(b64), n) + "'";
}

std::string file(const std::string& path) {
  const AssetEntry* e = asset_lookup(embedded_assets(), path);
  EXPECT_NE(e, nullptr) << path;
  if (!e) return {};
  auto bytes = asset_decompress(*e);
  EXPECT_TRUE(bytes.ok()) << path;
  return bytes.ok() ? *bytes : std::string();
}

}  // namespace

TEST(EmbeddedAssets, LookupIsByExactPath) {
  const AssetsRecord rec = embedded_assets();
  for (const char* p : {"/index.html", "/popup.html", "/action-feedback.html", "/remember-flash.html"})
    EXPECT_NE(asset_lookup(rec, p), nullptr) << p;
  for (const char* p : {"/", "", "index.html", "/INDEX.html", "/Index.html", "/index.html/", "/index.htm", "//index.html"})
    EXPECT_EQ(asset_lookup(rec, p), nullptr) << p;
}

TEST(EmbeddedAssets, EntriesAreSortedAndEveryStreamDecompresses) {
  const AssetsRecord rec = embedded_assets();
  ASSERT_GT(rec.table.size(), 4u);
  for (size_t i = 0; i < rec.table.size(); ++i) {
    if (i > 0) {
      EXPECT_LT(std::string_view(rec.table[i - 1].path), std::string_view(rec.table[i].path));
    }
    EXPECT_EQ(rec.table[i].path[0], '/');
    auto bytes = asset_decompress(rec.table[i]);
    EXPECT_TRUE(bytes.ok()) << rec.table[i].path;
  }
  EXPECT_NE(file("/index.html").find("<div id=\"root\">"), std::string::npos);
}

TEST(EmbeddedAssets, ACorruptOrTruncatedStreamIsAnErrorNotAFile) {
  const AssetEntry* e = asset_lookup(embedded_assets(), "/index.html");
  ASSERT_NE(e, nullptr);
  AssetEntry truncated{e->path, e->data, e->size - 1};
  EXPECT_FALSE(asset_decompress(truncated).ok());
  std::string garbage = "not brotli at all";
  AssetEntry bad{"/x.js", reinterpret_cast<const unsigned char*>(garbage.data()), garbage.size()};
  EXPECT_FALSE(asset_decompress(bad).ok());
}

TEST(EmbeddedAssets, EveryScriptHasExactlyItsSha256SourceAndNothingElseHasOne) {
  const AssetsRecord rec = embedded_assets();
  std::multiset<std::string> expected;
  for (const auto& e : rec.table) {
    std::string_view p(e.path);
    if (p.ends_with(".js")) expected.insert(sha256_source(*asset_decompress(e)));
  }
  std::multiset<std::string> listed;
  for (auto s : rec.script_sources) {
    EXPECT_EQ(s.size(), 53u);
    listed.insert(std::string(s));
  }
  EXPECT_FALSE(expected.empty());
  EXPECT_EQ(listed, expected);
}

TEST(EmbeddedAssets, EveryScriptAndStyleSheetAPageNamesIsInTheTable) {
  const AssetsRecord rec = embedded_assets();
  std::regex ref(R"re((?:src|href)="(/[^"]+)")re");
  int pages = 0, refs = 0;
  for (const auto& e : rec.table) {
    std::string_view p(e.path);
    if (!p.ends_with(".html")) continue;
    ++pages;
    std::string html = *asset_decompress(e);
    EXPECT_EQ(html.find("<script>"), std::string::npos) << p << " has an inline script";
    for (std::sregex_iterator it(html.begin(), html.end(), ref), end; it != end; ++it) {
      ++refs;
      EXPECT_NE(asset_lookup(rec, (*it)[1].str()), nullptr) << p << " names " << (*it)[1];
    }
  }
  EXPECT_EQ(pages, 38);
  EXPECT_GT(refs, pages);
}

TEST(EmbeddedAssets, ContentTypesByExtension) {
  struct Case {
    const char* path;
    const char* type;
  } cases[] = {{"/a.html", "text/html; charset=utf-8"}, {"/assets/a-x.js", "text/javascript; charset=utf-8"},
               {"/assets/a.css", "text/css; charset=utf-8"}, {"/fonts/a.woff", "font/woff"},
               {"/fonts/a.woff2", "font/woff2"},         {"/icon.png", "image/png"},
               {"/vite.svg", "image/svg+xml"},           {"/x.bin", "application/octet-stream"}};
  for (const auto& c : cases) EXPECT_EQ(asset_content_type(c.path), c.type) << c.path;
}

TEST(PagesRoute, ServesTheDecompressedFileWithItsTypeAndAnswers404Otherwise) {
  const AssetsRecord rec = embedded_assets();
  net::HttpRequest req;
  req.method = "GET";
  req.path = "/remember-flash.html";
  req.query = "label=remember-flash";
  auto r = shell::pages_respond(rec, req);
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.content_type, "text/html; charset=utf-8");
  EXPECT_EQ(r.body, file("/remember-flash.html"));
  req.path = "/Remember-flash.html";
  EXPECT_EQ(shell::pages_respond(rec, req).status, 404);
  req.path = "/";
  EXPECT_EQ(shell::pages_respond(rec, req).status, 404);
}

// Each page's document title, as the pages' tables give it (the window list
// and test harnesses find pages by it).
TEST(EmbeddedAssets, EveryPageCarriesItsDocumentTitle) {
  const std::pair<const char*, const char*> cases[] = {
      {"/popup.html", "SmartComplete"},
      {"/genius-builder.html", "Genius Builder"},
      {"/parser.html", "Parser"},
      {"/holy-parser-picker.html", "Template Picker"},
      {"/context-menu.html", "Context Menu"},
      {"/radial-menu.html", "Radial Menu"},
      {"/mouse-menu.html", "Mouse Menu"},
      {"/window-picker.html", "Window Picker"},
      {"/app-picker.html", "App Picker"},
      {"/workspace-picker.html", "Workspace Picker"},
      {"/tether-prompt.html", "Tether"},
      {"/monitor-confirm.html", "Monitor Confirm"},
      {"/accountability-check.html", "Accountability Check"},
      {"/focus-block-screen.html", "Locked"},
      {"/remember-viewer.html", "Remember"},
      {"/remember-flash.html", "Remember Flash"},
      {"/action-feedback.html", "Action Feedback"},
      {"/ai-indicator.html", "AI Indicator"},
      {"/chain-indicator.html", "Chain Indicator"},
      {"/quicklaunch-indicator.html", "QuickLaunch Indicator"},
      {"/tether-indicator.html", "Tether Indicator"},
      {"/tether-transfer.html", "Tether Transfer"},
      {"/capslock-indicator.html", "Caps Lock Indicator"},
      {"/halfqwerty-indicator.html", "Half-QWERTY Indicator"},
      {"/halfqwerty-tint.html", "Half-QWERTY Tint"},
      {"/newline-indicator.html", "Newline Indicator"},
      {"/tab-eol-indicator.html", "Tab-to-End Indicator"},
      {"/modifier-overlay.html", "Modifier Overlay"},
      {"/image-paster-overlay.html", "Image Paster Preview"},
      {"/command-overlay.html", "Command Overlay"},
      {"/window-picker-numbers.html", "Window Picker Numbers"},
      {"/mouse-keys-overlay.html", "Mouse Keys Overlay"},
      {"/element-hints-overlay.html", "Element Hints Overlay"},
      {"/prettify-overlay.html", "Prettify Overlay"},
      {"/ocr-selection.html", "OCR Selection"},
      {"/workspace-snap-overlay.html", "Snap Overlay"},
  };
  std::regex title("<title>([^<]*)</title>");
  for (const auto& [path, want] : cases) {
    std::string html = file(path);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(html, m, title)) << path;
    EXPECT_EQ(m[1].str(), want) << path;
  }
}
