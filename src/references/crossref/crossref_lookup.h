// A paper's metadata from Crossref by its DOI: GET <base>/works/<DOI>, at
// most three attempts, 500 ms before the second and 1000 ms before the third
// (waited on core::clock(), on the caller's thread). A 404 means Crossref
// has no record and ends the lookup at once; a 2xx answer carries the work;
// every other outcome (no answer, another status, a body that does not
// read) uses up one attempt. Nothing is kept between lookups.
//
// Log lines: INFO, target "references/crossref". Any thread; blocks.
#pragma once

#include <chrono>
#include <optional>
#include <string_view>

#include "core/result.h"
#include "references/crossref/crossref_message.h"

namespace quillon::references {

inline constexpr int kCrossrefAttempts = 3;
// The wait before the second attempt; it doubles before each later one.
inline constexpr std::chrono::milliseconds kCrossrefFirstRetryWait{500};

// The work; none when Crossref has no record (404); or the last attempt's
// error: "HTTP client: …", "CrossRef request: …", "CrossRef returned <status>",
// "Parse CrossRef JSON: …". The DOI is sent as given.
core::Result<std::optional<CrossrefWork>> crossref_refresh_by_doi(std::string_view doi);

// A title as the log lines show it: None, or Some("…") around its first 80
// bytes (cut at a character boundary), escaped.
std::string crossref_log_title(const std::optional<std::string>& title);

}  // namespace quillon::references
