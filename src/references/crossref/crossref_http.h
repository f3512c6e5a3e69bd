// The requests the library sends to Crossref's REST API: GET of a URL under
// the configured base address (crossref_config.h), through a client built
// for that one request with a 10-second limit, no proxy (the program's
// proxy setting is not applied to Crossref) and our User-Agent, which names
// the signed-in account's e-mail address as the contact, or the configured
// anonymous contact while nobody is signed in (read afresh for every
// request). Runs on the caller's thread and blocks it. Any thread.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "core/result.h"
#include "net/http_client.h"

namespace quillon::references {

inline constexpr std::chrono::seconds kCrossrefRequestLimit{10};

// "Quillon/0.7.6 (References; mailto:<contact>)".
std::string crossref_user_agent();

// <base>/works/<the percent-encoded DOI>.
std::string crossref_work_url(std::string_view doi);
// <base>/works?rows=5&query.bibliographic=<title>[&query.author=<author>],
// both percent-encoded; `author` is left out when empty.
std::string crossref_search_url(std::string_view title, std::string_view author);

// One GET. Errors: "HTTP client: <reason>" when no client can be built,
// `send_prefix` + the reason when no answer arrives (any status is an answer).
core::Result<net::ClientResponse> crossref_get(const std::string& url, std::string_view send_prefix);

}  // namespace quillon::references
