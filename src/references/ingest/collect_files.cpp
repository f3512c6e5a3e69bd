#include "references/ingest/collect_files.h"

#include <filesystem>
#include <utility>

#include "core/env.h"

namespace quillon::references {

namespace {

bool has_pdf_extension(const std::filesystem::path& p) {
  std::string ext = p.extension().string();
  if (ext.size() != 4) return false;
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return ext == ".pdf";
}

}  // namespace

std::vector<std::string> references_ingest_collect(const std::vector<std::string>& paths) {
  auto& env = core::env();
  std::vector<std::string> found;
  for (const auto& given : paths) {
    std::vector<std::pair<std::filesystem::path, int>> stack{{std::filesystem::path(given), 0}};
    while (!stack.empty() && found.size() < kIngestMaxFiles) {
      auto [path, depth] = std::move(stack.back());
      stack.pop_back();
      auto info = env.stat(path);
      if (!info || !info->exists) continue;
      if (info->is_regular) {
        if (has_pdf_extension(path)) found.push_back(path.string());
        continue;
      }
      if (!info->is_dir) continue;
      if (depth >= kIngestMaxDepth || (depth > 0 && info->is_symlink)) continue;
      auto entries = env.list_dir(path);
      if (!entries) continue;
      for (const auto& e : *entries) stack.emplace_back(path / e.name, depth + 1);
    }
  }
  return found;
}

}  // namespace quillon::references
