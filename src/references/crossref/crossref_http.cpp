#include "references/crossref/crossref_http.h"

#include <optional>

#include "auth/auth_session.h"
#include "net/http_types.h"
#include "references/crossref/crossref_config.h"

namespace quillon::references {

namespace {

constexpr int kSearchRows = 5;

// An e-mail address that could end the header line early is not sent.
bool usable_in_header(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
  return true;
}

}  // namespace

std::string crossref_user_agent() {
  std::string contact;
  if (auto session = auth::auth_session_get(); session && usable_in_header(session->email)) contact = session->email;
  else contact = crossref_config().contact;
  return "Quillon/0.7.6 (References; mailto:" + contact + ")";
}

std::string crossref_work_url(std::string_view doi) {
  return crossref_config().base_url + "/works/" + net::percent_encode(doi);
}

std::string crossref_search_url(std::string_view title, std::string_view author) {
  std::string url = crossref_config().base_url + "/works?rows=" + std::to_string(kSearchRows) +
                    "&query.bibliographic=" + net::percent_encode(title);
  if (!author.empty()) url += "&query.author=" + net::percent_encode(author);
  return url;
}

core::Result<net::ClientResponse> crossref_get(const std::string& url, std::string_view send_prefix) {
  auto client = net::HttpClient::build({std::nullopt, std::chrono::milliseconds(kCrossrefRequestLimit)});
  if (!client) return core::err("HTTP client: " + client.error());
  net::ClientRequest request;
  request.url = url;
  request.headers = {{"User-Agent", crossref_user_agent()}};
  auto response = (*client)->send(request);
  if (!response) return core::err(std::string(send_prefix) + response.error());
  return std::move(*response);
}

}  // namespace quillon::references
