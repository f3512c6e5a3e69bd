#include "references/ingest/stored_copy.h"

#include <chrono>

#include "core/clock.h"
#include "core/env.h"
#include "crypto/uuid.h"
#include "references/ingest/file_digest.h"
#include "references/storage/now_and_ids.h"

namespace quillon::references {

namespace {

// A temporary copy this old is a crashed copy's leftover.
constexpr std::chrono::minutes kLeftoverAge{5};

core::Status copy_into(core::ReadableFile& in, core::WritableFile& out, const std::string& digest) {
  Sha256 sha;
  std::string buf(kDigestChunkBytes, '\0');
  for (;;) {
    auto n = in.read(buf.data(), buf.size());
    if (!n) return std::move(n).take_error();
    if (*n == 0) break;
    std::string_view chunk(buf.data(), *n);
    sha.update(chunk);
    if (auto s = out.append(chunk); !s) return s;
  }
  if (sha.hex() != digest) return core::err("the file changed while it was copied");
  return out.sync();
}

void remove_leftovers(const std::filesystem::path& dest) {
  auto& env = core::env();
  const std::string prefix = dest.filename().string() + ".tmp-";
  auto entries = env.list_dir(dest.parent_path());
  if (!entries) return;
  // Compared with the file system's own times: the clock's wall time (the
  // system's, in the program).
  const auto stale_before = core::clock().utc_now() - kLeftoverAge;
  for (const auto& e : *entries) {
    if (!e.name.starts_with(prefix)) continue;
    auto p = dest.parent_path() / e.name;
    auto info = env.stat(p);
    if (info && info->exists && !info->is_dir && info->modified < stale_before) (void)env.remove_file(p);
  }
}

}  // namespace

core::Status store_pdf_copy(const std::filesystem::path& source, const std::string& digest,
                            const std::filesystem::path& dest) {
  auto& env = core::env();
  if (env.exists(dest)) {
    auto existing = sha256_file_hex(dest);
    if (existing && *existing == digest) return {};
  }
  auto in = env.open_readable(source);
  if (!in) return std::move(in).take_error();
  if (!*in) return core::err("No such file or directory");

  std::string token = crypto::new_uuid_v4();
  std::erase(token, '-');
  const auto tmp = dest.parent_path() / (dest.filename().string() + ".tmp-" + token);
  auto out = env.open_writable(tmp, core::OpenMode::CreateNew, core::kPrivateFileMode);
  if (!out) return std::move(out).take_error();
  core::Status copied = copy_into(**in, **out, digest);
  core::Status closed = (*out)->close();
  if (!copied || !closed) {
    (void)env.remove_file(tmp);
    return copied ? closed : copied;
  }
  if (auto s = env.rename(tmp, dest); !s) {
    (void)env.remove_file(tmp);
    return s;
  }
  if (auto s = env.sync_dir(dest.parent_path()); !s) return s;
  remove_leftovers(dest);
  return {};
}

}  // namespace quillon::references
