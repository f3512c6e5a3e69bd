// Finding the PDF files among the paths handed to the library: each path is
// walked depth first (an explicit stack, last in first out; the order within
// a folder is the listing's), keeping regular files whose extension is "pdf"
// in any ASCII case. Folders are entered down to eight levels below a given
// path. A given path is followed when it is a symbolic link; a link found
// inside a folder is followed to a file but never into a folder, so a link
// loop cannot multiply the walk. Entries that cannot be read, and anything
// else, are skipped silently. At most 100 files are kept, the first found.
// Reads through the environment; any thread.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace quillon::references {

inline constexpr size_t kIngestMaxFiles = 100;
inline constexpr int kIngestMaxDepth = 8;

std::vector<std::string> references_ingest_collect(const std::vector<std::string>& paths);

}  // namespace quillon::references
