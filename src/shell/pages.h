// The pages and assets of the embedded front end on the shell's loopback
// server: GET /<page>.html, /assets/..., /fonts/... and the root images, each
// decompressed per request and served with the content type of its extension.
// Assets are the program's public files: they need no secret. Handlers run on
// the server's connection threads.
#pragma once

#include "context/assets.h"
#include "net/http_types.h"

namespace quillon::shell {

class App;

// The answer to one GET: 200 with the file, or 404 for a path that is not
// exactly in the table.
net::HttpResponse pages_respond(const context::AssetsRecord& record, const net::HttpRequest& req);

// Registers the routes for every entry of the record.
void pages_install(App& app, context::AssetsRecord record);

}  // namespace quillon::shell
