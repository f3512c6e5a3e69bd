// Public storage objects: <bucket>/<path> under the data folder's storage/
// folder. Every path component must be a plain name (no "", ".", ".." or
// hidden names), so a request cannot leave that folder.
#pragma once

#include <string_view>

#include "local_backend/store.h"
#include "net/http_types.h"

namespace quillon::local_backend {

net::HttpResponse storage_public_object(const Store& store, std::string_view bucket_and_path);

}  // namespace quillon::local_backend
