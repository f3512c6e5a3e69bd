// quillon-references-fixture: what the Node end-to-end scripts need of the
// references library that only C++ can make.
//
//   seed --data-root <root> --papers <n> [--files <k>] [--images <m>]
//       writes <n> papers into <root>/quillex/references.db (newest first,
//       varied titles, authors, journals and abstracts; Crossref already
//       done, so no lookup starts); the first <k> get a stored PDF in the
//       storage folder, and <m> note images go into the data folder's
//       "notes_assets". Prints {"papers": n, "files": k, "images": m}.
//   pdf --out <path> --title <text> [--doi <doi>] [--author <given family>]
//       writes a one-page paper with that title, author and DOI line.
//   crossref
//       serves the Crossref stand-in on a loopback port and prints
//       "listening on <url>". Each line on standard input is a JSON command:
//       {"work": {doi, title, authors: [[given, family]], journal, year}}
//       adds a work; {"script": [{"status": 503, "body": ""}, ...]} queues
//       answers served before anything else. Ends at the end of input.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/posix_env.h"
#include "references/ingest/file_digest.h"
#include "references/storage/connection.h"
#include "references/storage/papers.h"
#include "references/storage/storage_dir.h"
#include "support/crossref/crossref_stand_in.h"
#include "support/pdfium/test_pdf.h"

namespace fs = std::filesystem;
using nlohmann::json;
namespace refs = quillon::references;

namespace {

std::map<std::string, std::string> options(int argc, char** argv, int from) {
  std::map<std::string, std::string> out;
  for (int i = from; i + 1 < argc; i += 2) out[argv[i]] = argv[i + 1];
  return out;
}

int usage() {
  std::fprintf(stderr,
               "usage: quillon-references-fixture seed --data-root <root> --papers <n> [--files <k>] [--images <m>]\n"
               "       quillon-references-fixture pdf --out <path> --title <text> [--doi <doi>] [--author <name>]\n"
               "       quillon-references-fixture crossref\n");
  return 2;
}

refs::testing::TestPdf paper_pdf(const std::string& title, const std::string& doi, const std::string& author) {
  refs::testing::TestPdf pdf;
  refs::testing::TestPage page;
  page.lines = {title, author + "1", "doi: " + doi, "Abstract",
                "We report measurements taken across several seasons and compare",
                "them with the models that earlier studies proposed.", "Introduction"};
  for (int k = 0; k < 30; ++k)
    page.lines.push_back(fmt::format("Line {} describes the method and the results in plain prose.", k));
  pdf.pages.push_back(std::move(page));
  pdf.info = {{"Title", title}, {"Producer", "LaTeX with hyperref"}};
  return pdf;
}

const std::vector<std::string> kTopics = {"protein folding", "coral reefs", "glacier retreat", "soil microbiomes",
                                          "sleep spindles", "graph neural networks", "bird migration", "urban heat",
                                          "quantum dots", "language acquisition", "tidal energy", "gut bacteria"};
const std::vector<std::string> kFrames = {"A survey of {}", "Measuring {} at scale", "{}: a long-term study",
                                          "New methods for {}", "What drives {}?", "Models of {} compared"};
const std::vector<std::pair<std::string, std::string>> kNames = {
    {"Ada", "Lovelace"}, {"Grace", "Hopper"}, {"Marie", "Curie"}, {"Alan", "Turing"}, {"Rosalind", "Franklin"},
    {"Emmy", "Noether"}, {"Barbara", "McClintock"}, {"Srinivasa", "Ramanujan"}, {"Lise", "Meitner"}};
const std::vector<std::string> kJournals = {"Nature", "Cell", "Science", "Journal of Testing", "PLOS ONE",
                                            "Ecology Letters"};

int seed(const std::map<std::string, std::string>& o) {
  if (!o.contains("--data-root") || !o.contains("--papers")) return usage();
  const fs::path root = o.at("--data-root");
  const int n = std::stoi(o.at("--papers"));
  const int files = o.contains("--files") ? std::stoi(o.at("--files")) : 0;
  const int images = o.contains("--images") ? std::stoi(o.at("--images")) : 0;
  // The library lies in this root, whatever the variables name.
  quillon::core::set_env(std::make_shared<quillon::core::PosixEnv>(quillon::core::DataRoot{root, root}));
  fs::create_directories(root / "quillex");
  fs::permissions(root / "quillex", fs::perms::owner_all, fs::perm_options::replace);
  const int64_t base = 1'765'000'000'000;
  for (int i = 0; i < n; ++i) {
    const std::string topic = kTopics[i % kTopics.size()];
    std::string title = fmt::format(fmt::runtime(kFrames[(i / kTopics.size()) % kFrames.size()]), topic);
    if (i >= static_cast<int>(kTopics.size() * kFrames.size())) title += fmt::format(" (part {})", i / 72 + 1);
    title[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(title[0])));
    refs::Paper p;
    p.id = fmt::format("paper-{:05}", i);
    p.title = title;
    for (int a = 0; a < 1 + i % 3; ++a) {
      const auto& [given, family] = kNames[(i + a * 4) % kNames.size()];
      p.authors.push_back({given, family, std::nullopt});
    }
    p.journal = kJournals[i % kJournals.size()];
    p.year = 1995 + i % 30;
    p.volume = std::to_string(1 + i % 40);
    p.pages = fmt::format("{}-{}", 1 + i % 200, 12 + i % 200);
    p.doi = fmt::format("10.5555/fixture.{}", i);
    p.abstract = fmt::format("We study {} with data gathered over {} years and report what changed.", topic, 2 + i % 9);
    p.tags = {topic.substr(0, topic.find(' '))};
    p.crossrefStatus = refs::CrossrefStatus::Done;
    p.addedAt = p.updatedAt = base - static_cast<int64_t>(i) * 60'000;
    if (i < files) {
      const fs::path tmp = root / fmt::format("seed-{}.pdf", i);
      refs::testing::write_test_pdf(tmp, paper_pdf(title, *p.doi, p.authors[0].given + " " + p.authors[0].family));
      auto digest = refs::sha256_file_hex(tmp);
      if (!digest) {
        std::fprintf(stderr, "digest: %s\n", digest.error().c_str());
        return 1;
      }
      const fs::path stored = *refs::references_pdf_path(*digest);
      fs::rename(tmp, stored);
      p.sha256 = *digest;
      p.filePath = stored.string();
    }
    if (auto st = refs::papers_upsert(p); !st) {
      std::fprintf(stderr, "seed: %s\n", st.error().c_str());
      return 1;
    }
  }
  refs::references_db_close();
  const fs::path assets = root / "quillex" / "notes_assets";
  if (images > 0) fs::create_directories(assets);
  for (int i = 0; i < images; ++i) {
    std::FILE* f = std::fopen((assets / fmt::format("00000000-0000-4000-8000-{:012}.zimg", i)).c_str(), "wb");
    if (!f) return 1;
    std::fputs("ZIMG fixture image bytes", f);
    std::fclose(f);
  }
  std::cout << json{{"papers", n}, {"files", std::min(files, n)}, {"images", images}}.dump() << std::endl;
  return 0;
}

int pdf(const std::map<std::string, std::string>& o) {
  if (!o.contains("--out") || !o.contains("--title")) return usage();
  const std::string doi = o.contains("--doi") ? o.at("--doi") : "10.5555/unknown";
  const std::string author = o.contains("--author") ? o.at("--author") : "Ada Lovelace";
  refs::testing::write_test_pdf(o.at("--out"), paper_pdf(o.at("--title"), doi, author));
  return 0;
}

int crossref() {
  quillon::testing::CrossrefStandIn stand_in;
  std::cout << "listening on " << stand_in.base_url() << std::endl;
  std::string line;
  while (std::getline(std::cin, line)) {
    auto cmd = json::parse(line, nullptr, false);
    if (cmd.is_discarded()) {
      std::cerr << "not JSON: " << line << std::endl;
      continue;
    }
    if (cmd.contains("work")) {
      const json& w = cmd["work"];
      quillon::testing::CrossrefRecord r;
      r.doi = w.value("doi", "");
      r.title = w.value("title", "");
      for (const auto& a : w.value("authors", json::array())) r.authors.emplace_back(a[0], a[1]);
      r.journal = w.value("journal", "");
      r.year = w.value("year", 0);
      stand_in.add_work(r);
    }
    if (cmd.contains("script")) {
      std::vector<quillon::testing::CrossrefStandIn::Answer> answers;
      for (const auto& a : cmd["script"]) answers.push_back({a.value("status", 200), a.value("body", "")});
      stand_in.script(std::move(answers));
    }
    std::cout << "ok" << std::endl;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  const std::string what = argv[1];
  if (what == "seed") return seed(options(argc, argv, 2));
  if (what == "pdf") return pdf(options(argc, argv, 2));
  if (what == "crossref") return crossref();
  return usage();
}
