#include "support/crossref/crossref_stand_in.h"

#include <stdexcept>

#include "net/http_types.h"
#include "net/loopback_server.h"

namespace quillon::testing {

using nlohmann::json;

json crossref_message(const CrossrefRecord& r) {
  json authors = json::array();
  int n = 0;
  for (const auto& [given, family] : r.authors)
    authors.push_back({{"given", given},
                       {"family", family},
                       {"sequence", n++ == 0 ? "first" : "additional"},
                       {"affiliation", json::array({{{"name", "Example University"}}})}});
  json references = json::array();
  int key = 0;
  for (const auto& doi : r.cited_dois)
    references.push_back({{"key", "ref" + std::to_string(++key)}, {"DOI", doi}, {"doi-asserted-by", "crossref"},
                          {"unstructured", "Cited work " + std::to_string(key)}});
  json m = {
      {"indexed", {{"date-parts", {{2024, 3, 1}}}, {"date-time", "2024-03-01T10:00:00Z"}, {"timestamp", 1709287200000}}},
      {"reference-count", r.cited_dois.size()},
      {"publisher", "Example Press"},
      {"license", json::array({{{"start", {{"date-parts", {{2019, 1, 1}}}}}, {"URL", "https://example.org/licence"}}})},
      {"content-domain", {{"domain", json::array()}, {"crossmark-restriction", false}}},
      {"short-container-title", json::array({"J. Test."})},
      {"DOI", r.doi},
      {"type", r.type},
      {"created", {{"date-parts", {{2019, 2, 3}}}, {"timestamp", 1549152000000}}},
      {"source", "Crossref"},
      {"is-referenced-by-count", 12},
      {"title", json::array({r.title})},
      {"prefix", r.doi.substr(0, r.doi.find('/'))},
      {"author", authors},
      {"member", "1234"},
      {"reference", references},
      {"container-title", r.journal.empty() ? json::array() : json::array({r.journal})},
      {"link", json::array({{{"URL", "https://example.org/" + r.doi + ".pdf"}, {"content-type", "application/pdf"}}})},
      {"deposited", {{"date-parts", {{2023, 5, 6}}}}},
      {"score", 1},
      {"ISSN", json::array({"1234-5678"})},
      {"issn-type", json::array({{{"value", "1234-5678"}, {"type", "print"}}})},
      {"subject", r.subjects},
      {"URL", "https://doi.org/" + r.doi},
      {"relation", json::object()},
  };
  if (r.year) m["issued"] = {{"date-parts", {{r.year, 4}}}};
  if (!r.volume.empty()) m["volume"] = r.volume;
  if (!r.issue.empty()) m["issue"] = r.issue;
  if (!r.page.empty()) m["page"] = r.page;
  if (!r.abstract.empty()) m["abstract"] = r.abstract;
  return m;
}

CrossrefStandIn::CrossrefStandIn() {
  auto server = net::LoopbackServer::start(
      0, [this](const net::HttpRequest& request) { return handle(request); }, "crossref-stand-in");
  if (!server) throw std::runtime_error("crossref stand-in: " + server.error());
  server_ = std::move(*server);
}

CrossrefStandIn::~CrossrefStandIn() {
  if (server_) server_->stop();
}

std::string CrossrefStandIn::base_url() const { return "http://127.0.0.1:" + std::to_string(server_->port()); }

void CrossrefStandIn::add_work(const CrossrefRecord& record) { add_work_message(record.doi, crossref_message(record)); }

void CrossrefStandIn::add_work_message(const std::string& doi, const json& message) {
  std::lock_guard g(mu_);
  works_[doi] = message;
}

void CrossrefStandIn::add_search(const std::string& title, std::vector<json> items) {
  std::lock_guard g(mu_);
  searches_[title] = std::move(items);
}

void CrossrefStandIn::script(std::vector<Answer> answers) {
  std::lock_guard g(mu_);
  for (auto& a : answers) scripted_.push_back(std::move(a));
}

std::vector<CrossrefStandIn::Request> CrossrefStandIn::requests() const {
  std::lock_guard g(mu_);
  return requests_;
}

void CrossrefStandIn::clear_requests() {
  std::lock_guard g(mu_);
  requests_.clear();
}

net::HttpResponse CrossrefStandIn::handle(const net::HttpRequest& request) {
  std::lock_guard g(mu_);
  requests_.push_back({request.target, request.header("user-agent")});
  if (!scripted_.empty()) {
    Answer a = std::move(scripted_.front());
    scripted_.pop_front();
    return net::HttpResponse::json(a.status, std::move(a.body));
  }
  if (request.method != "GET") return net::HttpResponse::text(405, "Method not allowed.");
  constexpr std::string_view kWork = "/works/";
  if (request.path.starts_with(kWork)) {
    auto doi = net::percent_decode(std::string_view(request.path).substr(kWork.size()), false);
    auto it = works_.find(doi);
    if (it == works_.end()) return net::HttpResponse::text(404, "Resource not found.");
    json answer = {{"status", "ok"}, {"message-type", "work"}, {"message-version", "1.0.0"}, {"message", it->second}};
    return net::HttpResponse::json(200, answer.dump());
  }
  if (request.path == "/works") {
    auto title = request.query_param("query.bibliographic");
    std::vector<json> items;
    if (title)
      if (auto it = searches_.find(*title); it != searches_.end()) items = it->second;
    json answer = {{"status", "ok"},
                   {"message-type", "work-list"},
                   {"message-version", "1.0.0"},
                   {"message",
                    {{"facets", json::object()},
                     {"total-results", items.size() * 137},
                     {"items", items},
                     {"items-per-page", 5},
                     {"query", {{"start-index", 0}, {"search-terms", nullptr}}}}}};
    return net::HttpResponse::json(200, answer.dump());
  }
  return net::HttpResponse::text(404, "Resource not found.");
}

}  // namespace quillon::testing
