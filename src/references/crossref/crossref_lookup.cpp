#include "references/crossref/crossref_lookup.h"

#include <fmt/format.h>

#include "app/logger.h"
#include "core/clock.h"
#include "core/utf8.h"
#include "references/crossref/crossref_http.h"
#include "references/extract/debug_form.h"
#include "references/extract/text_util.h"

namespace quillon::references {

namespace {

constexpr size_t kLogTitleBytes = 80;

void log(const std::string& message) { app::session_log_line(app::LogLevel::Info, "references/crossref", message); }

// One attempt: the work, none for 404, or the attempt's error.
core::Result<std::optional<CrossrefWork>> attempt(std::string_view doi) {
  std::string url = crossref_work_url(doi);
  log("GET " + url);
  auto response = crossref_get(url, "CrossRef request: ");
  if (!response) return std::move(response).take_error();
  if (response->status == 404) {
    log(fmt::format("404 (no record for DOI {})", doi));
    return std::optional<CrossrefWork>{};
  }
  if (response->status < 200 || response->status > 299) {
    log(fmt::format("HTTP {} for DOI {}", response->status, doi));
    return core::err(fmt::format("CrossRef returned {}", response->status));
  }
  auto message = crossref_read_work_answer(response->body);
  if (!message) {
    log(fmt::format("Parse failure for DOI {}: {}", doi, message.error()));
    return core::err("Parse CrossRef JSON: " + message.error());
  }
  CrossrefWork work = crossref_work_from_message(std::move(*message));
  log(fmt::format("OK DOI={} title={} authors={} refs={} subjects={}", doi, crossref_log_title(work.title),
                  work.authors.size(), work.references.size(), work.subjects.size()));
  return std::optional<CrossrefWork>(std::move(work));
}

}  // namespace

std::string crossref_log_title(const std::optional<std::string>& title) {
  if (!title) return "None";
  return debug_form(std::string(core::utf8_cut(*title, kLogTitleBytes)));
}

core::Result<std::optional<CrossrefWork>> crossref_refresh_by_doi(std::string_view doi) {
  std::string last_error;
  auto wait = kCrossrefFirstRetryWait;
  for (int n = 1; n <= kCrossrefAttempts; ++n) {
    if (n > 1) {
      core::clock().sleep_for(wait);
      wait *= 2;
      log(fmt::format("retry attempt {} for DOI {}", n, doi));
    }
    auto outcome = attempt(doi);
    if (outcome) return outcome;
    last_error = outcome.error();
    log(fmt::format("attempt {} failed for DOI {}: {}", n, doi, last_error));
  }
  return core::err(last_error);
}

}  // namespace quillon::references
