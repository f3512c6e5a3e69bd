// The papers of the last synced papers document an import read, each known
// by a digest of its bytes in the document: its id, its `updatedAt` and
// whether its `sha256` names a file, as they read. A paper's bytes read the
// same wherever they stand in the list (its reading depends on nothing
// else), so a paper found here need not be read again to tell whether the
// library lacks it or holds an older copy; only the papers written are read.
//
// The digest is two polynomial hashes of the bytes modulo 2^61 - 1 at
// random points drawn for the first set and handed on to the next: two
// different texts of up to n bytes share a digest with a chance below
// (n / 2^58)^2, however they were made, as the points never leave the
// process.
//
// Built by one thread, then only read (any thread).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillon::references {

class PaperDigests {
 public:
  using Digest = std::array<uint64_t, 2>;
  // The points of the two hashes, each with its powers 1 to 8.
  struct Key {
    std::array<uint64_t, 8> a{}, b{};
  };
  static Key new_key();
  static Digest digest(const Key& key, std::string_view bytes);

  struct Known {
    std::string_view id;  // valid while this set lives
    int64_t updated_at = 0;
    bool names_file = false;
  };

  PaperDigests(const Key& key, size_t expected);
  const Key& key() const { return key_; }
  // A digest added before keeps what it was added with.
  void add(const Digest& digest, std::string_view id, int64_t updated_at, bool names_file);
  std::optional<Known> find(const Digest& digest) const;
  size_t size() const { return entries_.size(); }

 private:
  struct Entry {
    Digest digest;
    size_t id_at = 0, id_size = 0;
    int64_t updated_at = 0;
    bool names_file = false;
  };
  size_t slot_of(const Digest& digest) const;
  void grow();

  Key key_;
  std::vector<Entry> entries_;
  std::string ids_;
  // Open addressing: an entry's index + 1, 0 for a free slot; a power of
  // two at least twice the entries.
  std::vector<uint32_t> slots_;
};

}  // namespace quillon::references
