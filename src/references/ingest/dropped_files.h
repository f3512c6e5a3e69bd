// PDF files dropped on the references list. A page is given the dropped
// files' bytes, not their paths, so it sends each file in chunks, and the
// library writes them into private files of its own and ingests those:
//
//   references_drop_begin {name, size}      a new upload: an empty file
//                                           named like the dropped one in a
//                                           folder of its own; answers the
//                                           upload's token
//   references_drop_chunk {token, offset, dataB64}
//                                           the next bytes, Base64, at the
//                                           offset the file has reached;
//                                           answers the bytes written so far
//   references_drop_ingest {tokens}         the whole uploads go to ingest
//                                           (ingest.h); answers the number
//                                           queued
//
// The uploads lie in "references_drops" in the data folder (0700, files
// 0600), one folder per upload named by its token (a version-4 UUID, a dot
// and the declared size), so a token names nothing outside it. They stay
// there after ingest, so a failed file can be retried from its path, and
// each new upload removes those older than a day.
//
// Any thread; concurrent chunks of one upload are refused by the offset.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/result.h"

namespace quillon::references {

// The largest file a drop takes, and the largest chunk (decoded).
inline constexpr uint64_t kDropFileLimit = uint64_t{256} << 20;
inline constexpr size_t kDropChunkLimit = size_t{8} << 20;
// How long an upload's folder is kept.
inline constexpr std::chrono::hours kDropKeep{24};

std::filesystem::path references_drops_dir();

core::Result<std::string> cmd_references_drop_begin(const std::string& name, uint64_t size);
core::Result<uint64_t> cmd_references_drop_chunk(const std::string& token, uint64_t offset,
                                                 const std::string& data_b64);
core::Result<uint32_t> cmd_references_drop_ingest(const std::vector<std::string>& tokens);

// The file name an upload is stored under: the last component of `name`,
// control characters replaced, at most 200 bytes, ending in ".pdf".
std::string drop_file_name(const std::string& name);

}  // namespace quillon::references
