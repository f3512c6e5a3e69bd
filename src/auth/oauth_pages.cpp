#include "auth/oauth_pages.h"

#include <string>

namespace quillon::auth {

namespace {

constexpr const char* kStyle = R"(<style>
body{margin:0;min-height:100vh;display:flex;align-items:center;justify-content:center;background:#16181d;color:#e8e9ec;font:16px/1.5 -apple-system,"Segoe UI",Helvetica,Arial,sans-serif}
.card{text-align:center;padding:40px 48px;background:#1f2229;border:1px solid #2c3039;border-radius:14px;max-width:420px}
h1{font-size:22px;margin:16px 0 8px}p{margin:0;color:#a9adb8}
.spinner{width:40px;height:40px;margin:0 auto;border:4px solid #2c3039;border-top-color:#5b8def;border-radius:50%;animation:spin 1s linear infinite}
.check{width:48px;height:48px;margin:0 auto;border-radius:50%;background:#2e9e5b;color:#fff;font-size:28px;line-height:48px}
.failed h1{color:#e5484d}
@keyframes spin{to{transform:rotate(360deg)}}
</style>)";

net::HttpResponse page(const std::string& title, const std::string& body) {
  net::HttpResponse r;
  r.status = 200;
  r.content_type = "text/html";
  r.headers.emplace_back("Connection", "close");
  r.body = "<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>" + title + "</title>" + kStyle +
           "</head><body>" + body + "</body></html>";
  return r;
}

}  // namespace

net::HttpResponse oauth_success_page() {
  return page("Login Successful", R"(<div class="card">
<div id="icon" class="spinner"></div>
<h1 id="heading">Processing Login...</h1>
<p id="line">Completing your sign-in with Zorva Quillon.</p>
</div>
<script>
setTimeout(function () {
  var icon = document.getElementById('icon');
  icon.className = 'check';
  icon.textContent = '\u2713';
  document.getElementById('heading').textContent = 'Login Successful!';
  document.getElementById('line').textContent = 'You can close this window and return to Zorva Quillon.';
  try { window.close(); } catch (e) {}
}, 1500);
</script>)");
}

net::HttpResponse oauth_failure_page() {
  return page("Login Failed", R"(<div class="card failed">
<h1>Login Failed</h1>
<p>Something went wrong. Please close this window and try again.</p>
</div>)");
}

}  // namespace quillon::auth
