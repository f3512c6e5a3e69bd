// The PDFium stand-in (src/pdfium_stand_in) against PDFium's contract, each
// function through the binding the library uses, over PDFs made here: qpdf
// papers, a browser's print-to-PDF (of a page and of pandoc's HTML, when a
// browser and pandoc are installed), an image-only page, an encrypted, a
// damaged and a missing file, no pages, 500 pages, a turned page and a page
// of zero width. Then what the library makes of the printed papers: the
// title and the abstract.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iostream>
#include <optional>

#include <fmt/format.h>

#include "core/env.h"
#include "notes/compile/pdf_render.h"
#include "pdf_fixture.h"
#include "references/extract/paper_decisions.h"
#include "references/extract/pdf_metadata.h"
#include "references/extract/pdf_text.h"
#include "references/thumbnail/thumbnail.h"

namespace quillon::references::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr const char* kPaperTitle = "Spaced Repetition and Long-Term Retention of Vocabulary";
constexpr const char* kSnowman = "Sn\u00f6w \u2603 and a clef \U0001D11E in the title";

// An HTML paper as a browser prints it: the title, the author line, the
// abstract under its heading and the introduction.
std::string paper_html(const std::string& info_title) {
  return fmt::format(
      "<!doctype html><html><head><meta charset=utf-8><title>{}</title>"
      "<style>@page {{ size: A4; margin: 2cm }} body {{ font-family: serif }} h1 {{ font-size: 26pt }}</style>"
      "</head><body><h1>{}</h1><p>Jane Doe, John Roe, Ann Poe, Max Moe</p><h2>Abstract</h2>"
      "<p>Learners who space their reviews keep more words a year later.</p>"
      "<h2>Introduction</h2><p>Vocabulary is forgotten along a curve that reviews flatten.</p>"
      "</body></html>",
      info_title, kPaperTitle);
}

// The PDF a browser prints of `html`; none without a browser.
std::optional<std::string> print_to_pdf(const std::string& html) {
  auto options = notes::compile::pdf_render_options();
  if (!notes::compile::find_browser(options)) return std::nullopt;
  auto pdf = notes::compile::notes_compile_pdf(html, options);
  EXPECT_TRUE(pdf.ok()) << pdf.error();
  return pdf ? std::optional<std::string>(*pdf) : std::nullopt;
}

// pandoc's standalone HTML of a Markdown paper; none without pandoc.
std::optional<std::string> pandoc_html(const fs::path& dir) {
  const fs::path md = dir / "pandoc.md";
  quillon::testing::write_file(md, std::string("---\ntitle: ") + kPaperTitle +
                                       "\nauthor: Jane Doe\n---\n\n# Abstract\n\nSpacing keeps words.\n\n"
                                       "# Introduction\n\nReviews flatten the curve.\n");
  core::ProcessSpec spec;
  spec.argv = {"pandoc", "--standalone", "--to=html5", "--output", (dir / "pandoc.html").string(), "--", md.string()};
  spec.out = spec.err = core::ProcessSpec::Stream::Discard;
  auto run = core::env().run_process(spec);
  if (!run || run->exit_code != 0) return std::nullopt;
  return quillon::testing::read_file(dir / "pandoc.html");
}

// The width and height in a baseline JPEG's SOF0 segment.
std::pair<int, int> jpeg_size(const std::string& jpeg) {
  for (size_t i = 2; i + 9 < jpeg.size(); ++i)
    if (static_cast<uint8_t>(jpeg[i]) == 0xFF && static_cast<uint8_t>(jpeg[i + 1]) == 0xC0) {
      auto u16 = [&](size_t k) { return (static_cast<uint8_t>(jpeg[k]) << 8) | static_cast<uint8_t>(jpeg[k + 1]); };
      return {u16(i + 7), u16(i + 5)};
    }
  return {0, 0};
}

class PdfiumContractTest : public PdfTest {
 public:
  void SetUp() override {
    PdfTest::SetUp();
    with_pdfium();
    auto bound = pdfium_bindings();
    ASSERT_TRUE(bound.ok()) << bound.error();
    lib_ = *bound;
  }
  const pdfium::Api& api() const { return lib_->api(); }

  // A document open for the length of a scope.
  struct Doc {
    const pdfium::Api* api;
    pdfium::FPDF_DOCUMENT handle;
    ~Doc() {
      if (handle) api->FPDF_CloseDocument(handle);
    }
  };
  Doc open(const fs::path& file, const char* password = nullptr) const {
    return Doc{&api(), api().FPDF_LoadDocument(file.c_str(), password)};
  }

  // An entry's bytes as FPDF_GetMetaText gives them, after the length call.
  std::u16string meta(pdfium::FPDF_DOCUMENT doc, const char* key) const {
    unsigned long bytes = api().FPDF_GetMetaText(doc, key, nullptr, 0);
    if (bytes < 2) return u"<none>";
    std::u16string units(bytes / 2, u'\xABAB');
    EXPECT_EQ(api().FPDF_GetMetaText(doc, key, units.data(), bytes), bytes);
    EXPECT_EQ(units.back(), u'\0') << "the terminator";
    units.pop_back();
    return units;
  }

  // The first page's text inside its whole rectangle, by the two calls.
  std::u16string page_text(pdfium::FPDF_DOCUMENT doc, int index) const {
    pdfium::FPDF_PAGE page = api().FPDF_LoadPage(doc, index);
    if (!page) return u"<no page>";
    pdfium::FPDF_TEXTPAGE text = api().FPDFText_LoadPage(page);
    const double w = api().FPDF_GetPageWidthF(page), h = api().FPDF_GetPageHeightF(page);
    int n = api().FPDFText_GetBoundedText(text, 0, h, w, 0, nullptr, 0);
    std::u16string units(static_cast<size_t>(n), u'\0');
    EXPECT_EQ(api().FPDFText_GetBoundedText(text, 0, h, w, 0, reinterpret_cast<unsigned short*>(units.data()), n), n);
    api().FPDFText_ClosePage(text);
    api().FPDF_ClosePage(page);
    return units;
  }

  std::shared_ptr<Pdfium> lib_;
};

std::string utf8(const std::u16string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    char32_t c = s[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < s.size()) c = 0x10000 + ((c - 0xD800) << 10) + (s[++i] - 0xDC00);
    if (c < 0x80) out += static_cast<char>(c);
    else if (c < 0x800) out += {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
    else if (c < 0x10000)
      out += {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
              static_cast<char>(0x80 | (c & 0x3F))};
    else
      out += {static_cast<char>(0xF0 | (c >> 18)), static_cast<char>(0x80 | ((c >> 12) & 0x3F)),
              static_cast<char>(0x80 | ((c >> 6) & 0x3F)), static_cast<char>(0x80 | (c & 0x3F))};
  }
  return out;
}

// Every document function over the table of files.
TEST_F(PdfiumContractTest, DocumentsPagesTextAndInformationOverATableOfFiles) {
  TestPdf locked = sample_paper(1);
  locked.user_password = "s3cret";
  TestPdf long_one;
  for (int i = 0; i < 500; ++i) long_one.pages.push_back(TestPage{{fmt::format("Page {} of a long report", i + 1)}});
  long_one.info = {{"Title", "Five hundred pages"}};
  TestPdf images;
  images.pages = {TestPage{{}, 612, 792, true}};
  TestPdf none;
  none.info = {{"Title", kSnowman}};
  TestPdf turned;
  turned.pages = {TestPage{{"A page turned on its side"}, 612, 792, false, 90}};
  TestPdf flat;
  flat.pages = {TestPage{{"No width at all"}, 0, 792}};
  const fs::path damaged = places_.path() / "damaged.pdf";
  quillon::testing::write_file(damaged, "%PDF-1.7\n1 0 obj << /Type /Catalog\n");

  struct Row {
    std::string name;
    std::function<std::optional<fs::path>()> make;  // none: not possible on this machine
    const char* password;
    unsigned long load_error;  // kErrSuccess: it opens
    int pages;
    double width, height;  // of the first page
    std::string text;      // in the first page's text
    std::string title;     // the Title entry, "<none>" when absent
    std::string thumbnail_error;
  };
  auto file = [&](const std::string& name, const TestPdf& content) {
    return [this, name, content]() -> std::optional<fs::path> { return pdf(name, content); };
  };
  auto printed = [&](const std::string& name, std::function<std::optional<std::string>()> html) {
    return [this, name, html]() -> std::optional<fs::path> {
      auto page = html();
      if (!page) return std::nullopt;
      auto bytes = print_to_pdf(*page);
      if (!bytes) return std::nullopt;
      quillon::testing::write_file(places_.path() / name, *bytes);
      return places_.path() / name;
    };
  };
  const double a4w = 595.0, a4h = 842.0;  // rounded below
  Row rows[] = {
      {"qpdf paper", file("paper.pdf", sample_paper(2)), nullptr, pdfium::kErrSuccess, 2, 612, 792,
       "Sparse attention in protein", "Sparse attention in protein language models", ""},
      {"browser print", printed("printed.pdf", [] { return std::optional<std::string>(paper_html(kPaperTitle)); }),
       nullptr, pdfium::kErrSuccess, 1, a4w, a4h, "Retention of", kPaperTitle, ""},
      {"pandoc through a browser", printed("pandoc.pdf", [this] { return pandoc_html(places_.path()); }), nullptr,
       pdfium::kErrSuccess, 1, 612, 792, "Spacing keeps words", kPaperTitle, ""},
      {"image only", file("images.pdf", images), nullptr, pdfium::kErrSuccess, 1, 612, 792, "", "<none>", ""},
      {"encrypted without password", file("locked.pdf", locked), nullptr, pdfium::kErrPassword, 0, 0, 0, "", "",
       "pdfium load: password required or incorrect password"},
      {"encrypted, wrong password", file("locked2.pdf", locked), "wrong", pdfium::kErrPassword, 0, 0, 0, "", "", ""},
      {"encrypted, right password", file("locked3.pdf", locked), "s3cret", pdfium::kErrSuccess, 1, 612, 792,
       "Sparse attention", "Sparse attention in protein language models", ""},
      {"damaged", [&] { return std::optional<fs::path>(damaged); }, nullptr, pdfium::kErrFormat, 0, 0, 0, "", "",
       "pdfium load: file not in PDF format or corrupted"},
      {"missing", [this] { return std::optional<fs::path>(places_.path() / "missing.pdf"); }, nullptr,
       pdfium::kErrFile, 0, 0, 0, "", "", "pdfium load: file not found or could not be opened"},
      {"no pages", file("none.pdf", none), nullptr, pdfium::kErrSuccess, 0, 0, 0, "", kSnowman,
       "pdfium first page: page not found or content error"},
      {"500 pages", file("long.pdf", long_one), nullptr, pdfium::kErrSuccess, 500, 612, 792, "Page 1 of a long",
       "Five hundred pages", ""},
      {"turned page", file("turned.pdf", turned), nullptr, pdfium::kErrSuccess, 1, 792, 612, "turned on its side",
       "<none>", ""},
      {"zero width", file("flat.pdf", flat), nullptr, pdfium::kErrSuccess, 1, 0, 792, "", "<none>",
       "page has non-positive dimensions"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto path = row.make();
    if (!path) {
      std::cout << "[ note     ] " << row.name << ": no browser or no pandoc on this machine, row not run\n";
      continue;
    }
    Doc doc = open(*path, row.password);
    if (row.load_error != pdfium::kErrSuccess) {
      EXPECT_EQ(doc.handle, nullptr);
      EXPECT_EQ(api().FPDF_GetLastError(), row.load_error);
    } else {
      ASSERT_NE(doc.handle, nullptr) << lib_->last_error();
      EXPECT_EQ(api().FPDF_GetPageCount(doc.handle), row.pages);
      EXPECT_EQ(api().FPDF_LoadPage(doc.handle, row.pages), nullptr) << "past the last page";
      EXPECT_EQ(api().FPDF_LoadPage(doc.handle, -1), nullptr);
      if (row.pages > 0) {
        pdfium::FPDF_PAGE page = api().FPDF_LoadPage(doc.handle, 0);
        ASSERT_NE(page, nullptr);
        EXPECT_NEAR(api().FPDF_GetPageWidthF(page), row.width, 1.0);
        EXPECT_NEAR(api().FPDF_GetPageHeightF(page), row.height, 1.0);
        api().FPDF_ClosePage(page);
        const std::string text = utf8(page_text(doc.handle, 0));
        if (row.text.empty()) EXPECT_EQ(text, "");
        else EXPECT_THAT(text, HasSubstr(row.text));
        EXPECT_THAT(utf8(page_text(doc.handle, row.pages - 1)), Not(HasSubstr("<no page>")));
      }
      EXPECT_EQ(utf8(meta(doc.handle, "Title")), row.title);
    }
    if (row.password) continue;  // the library opens files without a password
    auto thumb = references_render_thumbnail(std::string(64, 'a'), *path);
    if (!row.thumbnail_error.empty()) {
      EXPECT_EQ(thumb.ok() ? std::string("rendered") : thumb.error(), row.thumbnail_error);
    } else {
      ASSERT_TRUE(thumb.ok()) << thumb.error();
      const int height = static_cast<int>(std::lround(500.0 / row.width * row.height));
      auto size = jpeg_size(quillon::testing::read_file(*thumb));
      EXPECT_EQ(size.first, 500);
      EXPECT_NEAR(size.second, height, 1);
    }
  }
}

// The UTF-16 protocols: a length call, then a buffer of that length; a short
// buffer gets what fits (text) or nothing (information); an absent entry is
// its terminator alone, and a document without information answers 0.
TEST_F(PdfiumContractTest, Utf16LengthThenBuffer) {
  TestPdf titled;
  titled.pages = {TestPage{{"Snow and more"}}};
  titled.info = {{"Title", kSnowman}};
  auto with_info = pdf("titled.pdf", titled);
  titled.info.clear();
  auto without_info = pdf("untitled.pdf", titled);

  Doc doc = open(with_info);
  ASSERT_NE(doc.handle, nullptr);
  const std::u16string expected = u"Sn\u00f6w \u2603 and a clef \U0001D11E in the title";
  const unsigned long bytes = api().FPDF_GetMetaText(doc.handle, "Title", nullptr, 0);
  EXPECT_EQ(bytes, (expected.size() + 1) * 2) << "UTF-16 units (a surrogate pair counts two) and the terminator";
  std::vector<unsigned char> short_buffer(bytes - 2, 0xAB);
  EXPECT_EQ(api().FPDF_GetMetaText(doc.handle, "Title", short_buffer.data(), short_buffer.size()), bytes);
  EXPECT_TRUE(std::all_of(short_buffer.begin(), short_buffer.end(), [](unsigned char c) { return c == 0xAB; }))
      << "a buffer too small is left alone";
  EXPECT_EQ(meta(doc.handle, "Title"), expected);
  std::vector<unsigned char> raw(bytes);
  api().FPDF_GetMetaText(doc.handle, "Title", raw.data(), raw.size());
  EXPECT_EQ(raw[0], 'S');
  EXPECT_EQ(raw[1], 0) << "little-endian";
  EXPECT_EQ(api().FPDF_GetMetaText(doc.handle, "Subject", nullptr, 0), 2u);
  EXPECT_EQ(api().FPDF_GetMetaText(nullptr, "Title", nullptr, 0), 0u);
  Doc bare = open(without_info);
  EXPECT_EQ(api().FPDF_GetMetaText(bare.handle, "Title", nullptr, 0), 0u);

  pdfium::FPDF_PAGE page = api().FPDF_LoadPage(doc.handle, 0);
  pdfium::FPDF_TEXTPAGE text = api().FPDFText_LoadPage(page);
  const double w = api().FPDF_GetPageWidthF(page), h = api().FPDF_GetPageHeightF(page);
  const int n = api().FPDFText_GetBoundedText(text, 0, h, w, 0, nullptr, 0);
  ASSERT_GT(n, 4);
  std::vector<unsigned short> buffer(static_cast<size_t>(n) + 1, 0xABAB);
  EXPECT_EQ(api().FPDFText_GetBoundedText(text, 0, h, w, 0, buffer.data(), 0), n) << "no room: the length";
  EXPECT_EQ(api().FPDFText_GetBoundedText(text, 0, h, w, 0, buffer.data(), 4), 4);
  EXPECT_EQ(buffer[4], 0xABAB) << "nothing written past the room given";
  EXPECT_EQ(api().FPDFText_GetBoundedText(text, 0, h, w, 0, buffer.data(), n), n);
  EXPECT_EQ(buffer[static_cast<size_t>(n)], 0xABAB) << "no terminator";
  EXPECT_THAT(utf8(std::u16string(buffer.begin(), buffer.begin() + n)), HasSubstr("Snow and more"));
  // A rectangle left of the text holds none of it.
  EXPECT_EQ(api().FPDFText_GetBoundedText(text, 0, h, 36, 0, nullptr, 0), 0);
  api().FPDFText_ClosePage(text);
  api().FPDF_ClosePage(page);
}

// Bitmaps hold B, G, R, A; a render draws the page with its annotations and
// form fields, turned as asked, over what the bitmap holds; the reverse
// byte order flag writes R, G, B, A where the page is drawn and nothing
// else.
TEST_F(PdfiumContractTest, BitmapsAndRenders) {
  EXPECT_EQ(api().FPDFBitmap_Create(0, 10, 1), nullptr);
  EXPECT_EQ(api().FPDFBitmap_Create(10, -1, 1), nullptr);
  EXPECT_EQ(api().FPDFBitmap_Create(1 << 20, 1 << 20, 1), nullptr) << "too large to address";
  for (int alpha : {1, 0}) {
    pdfium::FPDF_BITMAP b = api().FPDFBitmap_Create(3, 2, alpha);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(api().FPDFBitmap_GetStride(b), 12);
    api().FPDFBitmap_FillRect(b, 1, 1, 5, 5, 0x40112233);
    const auto* px = static_cast<const uint8_t*>(api().FPDFBitmap_GetBuffer(b));
    EXPECT_EQ(std::vector<uint8_t>(px + 16, px + 20), (std::vector<uint8_t>{0x33, 0x22, 0x11, static_cast<uint8_t>(alpha ? 0x40 : 0xFF)}));
    EXPECT_EQ(std::vector<uint8_t>(px, px + 4), (std::vector<uint8_t>{0, 0, 0, 0})) << "outside the rectangle";
    api().FPDFBitmap_Destroy(b);
  }

  TestPdf marked;
  marked.pages = {TestPage{{"Annotated"}, 612, 792, false, 0, true}};
  TestPdf marked_turned = marked;
  marked_turned.pages[0].rotate = 90;
  const auto upright = pdf("marked.pdf", marked);
  const auto on_its_side = pdf("marked-turned.pdf", marked_turned);
  // Where the red square's and the blue field's centres land in the bitmap.
  struct Render {
    const char* what;
    fs::path file;
    int rotate;
    int width, height;
    std::pair<int, int> red, blue;
  } renders[] = {
      {"upright", upright, 0, 612, 792, {150, 142}, {350, 142}},
      {"turned by the render", upright, 1, 792, 612, {650, 150}, {650, 350}},
      {"turned page", on_its_side, 0, 792, 612, {650, 150}, {650, 350}},
      {"turned page turned back", on_its_side, 3, 612, 792, {150, 142}, {350, 142}},
  };
  constexpr int kMargin = 20;  // a band of the bitmap the page does not cover
  for (const auto& r : renders) {
    for (bool reversed : {false, true}) {
      SCOPED_TRACE(std::string(r.what) + (reversed ? ", R G B A" : ", B G R A"));
      Doc doc = open(r.file);
      pdfium::FPDF_PAGE page = api().FPDF_LoadPage(doc.handle, 0);
      pdfium::FPDF_BITMAP b = api().FPDFBitmap_Create(r.width + kMargin, r.height, 1);
      api().FPDFBitmap_FillRect(b, 0, 0, r.width + kMargin, r.height, 0xFF0000FF);  // opaque blue
      api().FPDFBitmap_FillRect(b, kMargin, 0, r.width, r.height, 0xFFFFFFFF);
      pdfium::FormFillInfo info;
      pdfium::FPDF_FORMHANDLE form = api().FPDFDOC_InitFormFillEnvironment(doc.handle, &info);
      ASSERT_NE(form, nullptr);
      const int flags = pdfium::kRenderAnnotations | (reversed ? pdfium::kRenderReverseBytes : 0);
      api().FPDF_RenderPageBitmap(b, page, kMargin, 0, r.width, r.height, r.rotate, flags);
      api().FPDF_FFLDraw(form, b, page, kMargin, 0, r.width, r.height, r.rotate, flags);
      api().FPDFDOC_ExitFormFillEnvironment(form);
      const auto* px = static_cast<const uint8_t*>(api().FPDFBitmap_GetBuffer(b));
      const int stride = api().FPDFBitmap_GetStride(b);
      auto at = [&](int x, int y) {
        const uint8_t* p = px + static_cast<size_t>(y) * stride + static_cast<size_t>(x) * 4;
        return std::vector<int>{p[0], p[1], p[2], p[3]};
      };
      const std::vector<int> red = reversed ? std::vector<int>{255, 0, 0, 255} : std::vector<int>{0, 0, 255, 255};
      const std::vector<int> blue = reversed ? std::vector<int>{0, 0, 255, 255} : std::vector<int>{255, 0, 0, 255};
      EXPECT_EQ(at(kMargin + r.red.first, r.red.second), red) << "the annotation";
      EXPECT_EQ(at(kMargin + r.blue.first, r.blue.second), blue) << "the form field";
      EXPECT_EQ(at(kMargin + 5, r.height - 5), (std::vector<int>{255, 255, 255, 255})) << "blank paper";
      EXPECT_EQ(at(5, 5), (std::vector<int>{255, 0, 0, 255})) << "the band outside the page keeps its bytes";
      api().FPDFBitmap_Destroy(b);
      api().FPDF_ClosePage(page);
    }
  }
  pdfium::FormFillInfo bad_version;
  bad_version.version = 3;
  Doc doc = open(upright);
  EXPECT_EQ(api().FPDFDOC_InitFormFillEnvironment(doc.handle, &bad_version), nullptr);
}

// What the library makes of printed papers: the Title entry when it is a
// title; a junk entry leaves the title to the text, where the heading's
// wrapped lines are taken without the author line below them and a hyphen
// at a line's end joins the two halves of the word; the abstract ends at the
// next heading.
TEST_F(PdfiumContractTest, TitleAndAbstractOfPrintedPapers) {
  struct Case {
    std::string info_title;
    std::string title;  // chosen
  } cases[] = {
      {kPaperTitle, kPaperTitle},
      {"Microsoft Word - draft3.docx", ""},
      {"untitled", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.info_title);
    auto bytes = print_to_pdf(paper_html(c.info_title));
    if (!bytes) GTEST_SKIP() << "no browser on this machine";
    const fs::path file = places_.path() / "printed.pdf";
    quillon::testing::write_file(file, *bytes);
    auto meta = pdf_read_metadata(file);
    ASSERT_TRUE(meta.ok()) << meta.error();
    EXPECT_EQ(meta->title, c.info_title);
    auto text = pdf_extract_text(file);
    ASSERT_TRUE(text.ok()) << text.error();
    EXPECT_EQ(text->method, "pdfium");
    EXPECT_EQ(text->abstract, "Learners who space their reviews keep more words a year later.");
    const std::string chosen = paper_title_choose(*meta, text->title_guess, "printed.pdf");
    // From the text: the heading wraps after "Long-", where the line break
    // and the hyphen go; the author line stays out.
    EXPECT_EQ(chosen, c.title.empty() ? "Spaced Repetition and LongTerm Retention of Vocabulary" : c.title);
  }
}

}  // namespace
}  // namespace quillon::references::testing
