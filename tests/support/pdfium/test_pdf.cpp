#include "support/pdfium/test_pdf.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <fmt/core.h>

namespace quillon::references::testing {

namespace {

std::string pdf_string(const std::string& text) {
  std::string out = "(";
  for (char c : text) {
    if (c == '(' || c == ')' || c == '\\') out += '\\';
    out += c;
  }
  return out + ")";
}

std::string text_content(const TestPage& page) {
  std::string s = fmt::format("BT /F1 11 Tf 14 TL 72 {} Td\n", page.height - 72);
  for (const auto& line : page.lines) s += pdf_string(line) + " Tj T*\n";
  return s + "ET\n";
}

}  // namespace

void write_test_pdf(const std::filesystem::path& path, const TestPdf& pdf) {
  QPDF q;
  q.emptyPDF();
  QPDFObjectHandle font = q.makeIndirectObject(
      QPDFObjectHandle::parse("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"));
  QPDFPageDocumentHelper pages(q);
  for (const auto& page : pdf.pages) {
    QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
    std::string content;
    if (page.image_only) {
      QPDFObjectHandle image = QPDFObjectHandle::newStream(&q, std::string(64 * 64, '\x80'));
      image.replaceDict(QPDFObjectHandle::parse(
          "<< /Type /XObject /Subtype /Image /Width 64 /Height 64 /ColorSpace /DeviceGray /BitsPerComponent 8 >>"));
      QPDFObjectHandle xobjects = QPDFObjectHandle::newDictionary();
      xobjects.replaceKey("/Im1", image);
      resources.replaceKey("/XObject", xobjects);
      content = fmt::format("q {} 0 0 {} 0 0 cm /Im1 Do Q\n", page.width, page.height);
    } else {
      QPDFObjectHandle fonts = QPDFObjectHandle::newDictionary();
      fonts.replaceKey("/F1", font);
      resources.replaceKey("/Font", fonts);
      content = text_content(page);
    }
    QPDFObjectHandle p = q.makeIndirectObject(QPDFObjectHandle::parse(
        fmt::format("<< /Type /Page /MediaBox [0 0 {} {}] /Rotate {} >>", page.width, page.height, page.rotate)));
    p.replaceKey("/Resources", resources);
    p.replaceKey("/Contents", QPDFObjectHandle::newStream(&q, content));
    if (page.annotated) {
      auto appearance = [&](const char* colour) {
        QPDFObjectHandle ap = QPDFObjectHandle::newStream(&q, fmt::format("{} rg 0 0 100 100 re f\n", colour));
        ap.replaceDict(QPDFObjectHandle::parse("<< /Type /XObject /Subtype /Form /BBox [0 0 100 100] >>"));
        QPDFObjectHandle ap_dict = QPDFObjectHandle::newDictionary();
        ap_dict.replaceKey("/N", ap);
        return ap_dict;
      };
      QPDFObjectHandle square = q.makeIndirectObject(
          QPDFObjectHandle::parse("<< /Type /Annot /Subtype /Square /Rect [100 600 200 700] /F 4 >>"));
      square.replaceKey("/AP", appearance("1 0 0"));
      QPDFObjectHandle field = q.makeIndirectObject(QPDFObjectHandle::parse(
          "<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /Rect [300 600 400 700] /F 4 >>"));
      field.replaceKey("/AP", appearance("0 0 1"));
      field.replaceKey("/P", p);
      p.replaceKey("/Annots", QPDFObjectHandle::newArray({square, field}));
      QPDFObjectHandle form = QPDFObjectHandle::newDictionary();
      form.replaceKey("/Fields", QPDFObjectHandle::newArray({field}));
      q.getRoot().replaceKey("/AcroForm", form);
    }
    pages.addPage(QPDFPageObjectHelper(p), false);
  }
  if (!pdf.info.empty()) {
    QPDFObjectHandle info = QPDFObjectHandle::newDictionary();
    for (const auto& [key, value] : pdf.info) info.replaceKey("/" + key, QPDFObjectHandle::newUnicodeString(value));
    q.getTrailer().replaceKey("/Info", q.makeIndirectObject(info));
  }
  QPDFWriter w(q, path.c_str());
  w.setStaticID(true);
  if (!pdf.user_password.empty())
    w.setR6EncryptionParameters(pdf.user_password.c_str(), "owner-secret", true, true, true, true, true, true,
                                qpdf_r3p_full, true);
  w.write();
}

TestPdf sample_paper(int pages) {
  TestPdf pdf;
  pdf.info = {{"Title", "Sparse attention in protein language models"},
              {"Author", "Ada Lovelace; Alan Turing"},
              {"Producer", "LaTeX with hyperref"}};
  for (int i = 0; i < pages; ++i) {
    TestPage page;
    if (i == 0) {
      page.lines = {"Journal of Testing, vol. 12, pp. 1-10, 2019",
                    "Sparse attention in protein",
                    "language models",
                    "A. Lovelace1, A. Turing2, C. Babbage3",
                    "doi: 10.1234/jot.2019.0042",
                    "Abstract",
                    "We study sparse attention patterns in large protein",
                    "language models and their effect on contact predic-",
                    "tion accuracy across families.",
                    "Introduction"};
    }
    for (int k = 0; k < 40; ++k)
      page.lines.push_back(fmt::format("Line {} of page {} describes the results of the experiment in prose.", k,
                                       i + 1));
    page.lines.push_back(std::to_string(i + 1));
    pdf.pages.push_back(std::move(page));
  }
  return pdf;
}

}  // namespace quillon::references::testing
