#include "net/http_client.h"

#include <curl/curl.h>
#include <dlfcn.h>

#include <array>
#include <cctype>
#include <mutex>
#include <optional>

#include "core/loaded_library.h"

namespace quillon::net {

namespace {

constexpr long kMaxRedirects = 10;
constexpr const char* kTimedOutMark = "operation timed out";

// libcurl and the libraries behind it (TLS, Kerberos, LDAP, SSH ...) are some
// thirty shared libraries: linked into the program they would be loaded,
// relocated and initialised at every start. The library is opened when the
// first client is built instead.
constexpr const char* kCurlLibrary = "libcurl.so.4";

// The entry points used, resolved once from the opened library.
struct CurlApi {
  decltype(&curl_global_init) global_init = nullptr;
  decltype(&curl_share_init) share_init = nullptr;
  decltype(&curl_share_setopt) share_setopt = nullptr;
  decltype(&curl_share_cleanup) share_cleanup = nullptr;
  decltype(&curl_easy_init) easy_init = nullptr;
  decltype(&curl_easy_setopt) easy_setopt = nullptr;
  decltype(&curl_easy_perform) easy_perform = nullptr;
  decltype(&curl_easy_getinfo) easy_getinfo = nullptr;
  decltype(&curl_easy_cleanup) easy_cleanup = nullptr;
  decltype(&curl_easy_strerror) easy_strerror = nullptr;
  decltype(&curl_slist_append) slist_append = nullptr;
  decltype(&curl_slist_free_all) slist_free_all = nullptr;
};

core::Result<CurlApi> curl_bind() {
  auto opened = core::library_open(kCurlLibrary);
  if (!opened) return core::err("the HTTP library could not be loaded: " + opened.error());
  void* handle = *opened;
  CurlApi a;
  std::string error;
  bool ok = core::library_resolve(handle, "curl_global_init", a.global_init, error) &&
            core::library_resolve(handle, "curl_share_init", a.share_init, error) &&
            core::library_resolve(handle, "curl_share_setopt", a.share_setopt, error) &&
            core::library_resolve(handle, "curl_share_cleanup", a.share_cleanup, error) &&
            core::library_resolve(handle, "curl_easy_init", a.easy_init, error) &&
            core::library_resolve(handle, "curl_easy_setopt", a.easy_setopt, error) &&
            core::library_resolve(handle, "curl_easy_perform", a.easy_perform, error) &&
            core::library_resolve(handle, "curl_easy_getinfo", a.easy_getinfo, error) &&
            core::library_resolve(handle, "curl_easy_cleanup", a.easy_cleanup, error) &&
            core::library_resolve(handle, "curl_easy_strerror", a.easy_strerror, error) &&
            core::library_resolve(handle, "curl_slist_append", a.slist_append, error) &&
            core::library_resolve(handle, "curl_slist_free_all", a.slist_free_all, error);
  if (!ok) {
    dlclose(handle);
    return core::err("the HTTP library could not be loaded: " + error);
  }
  a.global_init(CURL_GLOBAL_DEFAULT);
  return a;  // the library stays loaded for the rest of the process
}

// Bound when the first client is built; a client exists only once it is.
const core::Result<CurlApi>& curl_api() {
  static std::once_flag once;
  static std::optional<core::Result<CurlApi>> bound;
  std::call_once(once, [] { bound = curl_bind(); });
  return *bound;
}

const CurlApi& curl() { return *curl_api(); }

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

struct Collect {
  ClientResponse* response;
};

size_t on_body(char* data, size_t size, size_t n, void* user) {
  auto* c = static_cast<Collect*>(user);
  c->response->body.append(data, size * n);
  return size * n;
}

size_t on_header(char* data, size_t size, size_t n, void* user) {
  auto* c = static_cast<Collect*>(user);
  std::string_view line(data, size * n);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  if (line.starts_with("HTTP/")) {
    // A new response (after a redirect or a 100 Continue): keep only the last one's headers.
    c->response->headers.clear();
  } else if (size_t colon = line.find(':'); colon != std::string_view::npos) {
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    c->response->headers.emplace_back(lower(std::string(line.substr(0, colon))), std::string(value));
  }
  return size * n;
}

}  // namespace

// One share object per client: connections, DNS answers and TLS sessions are
// reused across the client's requests, each kind under its own lock.
struct HttpClient::Shared {
  CURLSH* share = nullptr;
  std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;

  static void lock(CURL*, curl_lock_data data, curl_lock_access, void* user) {
    static_cast<Shared*>(user)->locks[data].lock();
  }
  static void unlock(CURL*, curl_lock_data data, void* user) {
    static_cast<Shared*>(user)->locks[data].unlock();
  }
  ~Shared() {
    if (share) curl().share_cleanup(share);
  }
};

std::string ClientResponse::header(std::string_view name) const {
  for (const auto& [k, v] : headers)
    if (k == name) return v;
  return "";
}

core::Result<std::shared_ptr<HttpClient>> HttpClient::build(HttpClientOptions options) {
  if (options.proxy) {
    if (auto ok = proxy_url_check(*options.proxy); !ok) return core::err(ok.error());
  }
  if (const auto& api = curl_api(); !api) return core::err(api.error());
  auto shared = std::make_unique<Shared>();
  shared->share = curl().share_init();
  if (!shared->share) return core::err("the connection cache could not be created");
  curl().share_setopt(shared->share, CURLSHOPT_LOCKFUNC, &Shared::lock);
  curl().share_setopt(shared->share, CURLSHOPT_UNLOCKFUNC, &Shared::unlock);
  curl().share_setopt(shared->share, CURLSHOPT_USERDATA, shared.get());
  curl().share_setopt(shared->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
  curl().share_setopt(shared->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
  curl().share_setopt(shared->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
  return std::shared_ptr<HttpClient>(new HttpClient(std::move(options), std::move(shared)));
}

HttpClient::HttpClient(HttpClientOptions options, std::unique_ptr<Shared> shared)
    : options_(std::move(options)), shared_(std::move(shared)) {}

HttpClient::~HttpClient() = default;

bool http_error_is_timeout(std::string_view error) { return error.find(kTimedOutMark) != std::string_view::npos; }

core::Result<ClientResponse> HttpClient::send(const ClientRequest& request) const {
  CURL* easy = curl().easy_init();
  if (!easy) return core::err("error sending request: the request could not be set up");
  ClientResponse response;
  Collect collect{&response};
  std::array<char, CURL_ERROR_SIZE> errbuf{};
  curl_slist* headers = nullptr;
  for (const auto& [k, v] : request.headers) headers = curl().slist_append(headers, (k + ": " + v).c_str());
  // No "Expect: 100-continue" round trip for bodies.
  headers = curl().slist_append(headers, "Expect:");

  curl().easy_setopt(easy, CURLOPT_SHARE, shared_->share);
  curl().easy_setopt(easy, CURLOPT_URL, request.url.c_str());
  curl().easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl().easy_setopt(easy, CURLOPT_ERRORBUFFER, errbuf.data());
  curl().easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl().easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl().easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
  curl().easy_setopt(easy, CURLOPT_MAXREDIRS, kMaxRedirects);
  curl().easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS));
  curl().easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
  curl().easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
  curl().easy_setopt(easy, CURLOPT_WRITEFUNCTION, &on_body);
  curl().easy_setopt(easy, CURLOPT_WRITEDATA, &collect);
  curl().easy_setopt(easy, CURLOPT_HEADERFUNCTION, &on_header);
  curl().easy_setopt(easy, CURLOPT_HEADERDATA, &collect);
  // The proxy is exactly the configured one: an empty value turns off the
  // environment's proxy variables, and no host is exempt from a set proxy.
  curl().easy_setopt(easy, CURLOPT_PROXY, options_.proxy ? options_.proxy->c_str() : "");
  curl().easy_setopt(easy, CURLOPT_NOPROXY, "");
  if (options_.proxy) curl().easy_setopt(easy, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_BASIC));
  if (auto limit = request.timeout ? request.timeout : options_.timeout)
    curl().easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(limit->count()));
  if (request.method == "GET") {
    curl().easy_setopt(easy, CURLOPT_HTTPGET, 1L);
  } else if (request.method == "HEAD") {
    curl().easy_setopt(easy, CURLOPT_NOBODY, 1L);
  } else {
    if (request.method != "POST") curl().easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  }
  if (!request.body.empty() || request.method == "POST" || request.method == "PUT" ||
      request.method == "PATCH") {
    curl().easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    curl().easy_setopt(easy, CURLOPT_POSTFIELDS, request.body.data());
  }

  CURLcode rc = curl().easy_perform(easy);
  long status = 0;
  curl().easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
  curl().slist_free_all(headers);
  curl().easy_cleanup(easy);
  if (rc != CURLE_OK) {
    std::string detail = errbuf[0] ? std::string(errbuf.data()) : curl().easy_strerror(rc);
    while (!detail.empty() && (detail.back() == '\n' || detail.back() == ' ')) detail.pop_back();
    if (rc == CURLE_OPERATION_TIMEDOUT) detail = std::string(kTimedOutMark) + ": " + detail;
    return core::err("error sending request for url (" + url_without_credentials(request.url) +
                     "): " + detail);
  }
  response.status = static_cast<int>(status);
  return response;
}

}  // namespace quillon::net
