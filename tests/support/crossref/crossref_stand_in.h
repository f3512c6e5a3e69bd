// A stand-in for Crossref's REST API on a loopback port, for tests and
// benchmarks that point crossref.json at it:
//   GET /works/<percent-encoded DOI>   the recorded work as Crossref sends
//                                      it ({"status":"ok","message-type":
//                                      "work",…,"message":{…}}), or 404 with
//                                      the text "Resource not found."
//   GET /works?rows=…&query.bibliographic=…[&query.author=…]
//                                      a works list ("items",
//                                      "total-results") recorded for that
//                                      title; an empty list for others
// Scripted answers (a status and a body) are served first, one per request,
// whatever it asks. Every request's target and User-Agent is recorded.
// Any thread.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace quillon::net {
class LoopbackServer;
struct HttpRequest;
struct HttpResponse;
}  // namespace quillon::net

namespace quillon::testing {

// A work as a test describes it; the stand-in adds what Crossref sends
// beside it (publisher, reference-count, indexed, link, ISSN, …).
struct CrossrefRecord {
  std::string doi{};
  std::string title{};
  std::vector<std::pair<std::string, std::string>> authors{};  // given, family
  std::string journal{};
  int year = 0;  // 0: no "issued"
  std::string volume{};
  std::string issue{};
  std::string page{};
  std::string abstract{};  // sent as given (JATS markup included)
  std::vector<std::string> subjects{};
  std::vector<std::string> cited_dois{};
  std::string type = "journal-article";
};

// The "message" object Crossref sends for the record.
nlohmann::json crossref_message(const CrossrefRecord& record);

class CrossrefStandIn {
 public:
  struct Request {
    std::string target;
    std::string user_agent;
  };
  struct Answer {
    int status = 200;
    std::string body;
  };

  CrossrefStandIn();  // starts on a free port; throws when it cannot
  ~CrossrefStandIn();

  // "http://127.0.0.1:<port>".
  std::string base_url() const;

  void add_work(const CrossrefRecord& record);
  // A work whose message is given whole (for odd shapes).
  void add_work_message(const std::string& doi, const nlohmann::json& message);
  // The items answered to a search whose query.bibliographic is `title`.
  void add_search(const std::string& title, std::vector<nlohmann::json> items);
  // Answers served before anything else, one per request.
  void script(std::vector<Answer> answers);

  std::vector<Request> requests() const;
  void clear_requests();

 private:
  net::HttpResponse handle(const net::HttpRequest& request);

  mutable std::mutex mu_;
  std::map<std::string, nlohmann::json> works_;                 // DOI -> message
  std::map<std::string, std::vector<nlohmann::json>> searches_;  // title -> items
  std::deque<Answer> scripted_;
  std::vector<Request> requests_;
  std::unique_ptr<net::LoopbackServer> server_;
};

}  // namespace quillon::testing
