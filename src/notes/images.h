// Note images on disk: the image folder, the two files of one image, the
// sealed image container, and the removal of an image's files.
//
// Image folder: "notes-images" under the trimmed `mediaStoragePath` setting
// when it is set and not blank, else "notes_assets" in the data folder;
// created on the way (a failure surfaces at the file operation).
//
// Files of image <id>: "<id>.zimg" (the sealed container) and "<id>.png"
// (plain bytes that earlier versions wrote). An id is used exactly as given,
// only after it passed notes_image_id_valid: a UUID in one of its four text
// forms (32 hex digits; 8-4-4-4-12; that in braces; that behind
// "urn:uuid:"), so an id from a file, a peer or the page never names another
// path.
//
// The container ("ZIMG"), all values raw bytes:
//   0      4      "ZIMG"
//   4      1      version, 1
//   5      1      L, the key id's length, 1..255
//   6      L      the key id (UTF-8), the notes key's, "nk:..."
//   6+L    12     AES-GCM nonce, fresh for every seal
//   18+L   n+16   AES-256-GCM ciphertext of the n image bytes, tag last
// No associated data: the header is not authenticated. The plaintext is the
// image file as the page gave it (PNG, JPEG, GIF, WebP or BMP).
//
// No lock of its own: the key slot locks inside; two writers of one image
// meet only at the atomic rename (the last one wins). Any thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/result.h"
#include "crypto/bytes.h"

namespace quillon::notes {

bool notes_image_id_valid(std::string_view id);
std::filesystem::path notes_images_dir();
// "notes-images" under `mediaStoragePath` when it is set and not blank, none
// otherwise. Creates nothing.
std::optional<std::filesystem::path> notes_images_media_dir();
// (sealed path, legacy path); the caller validates the id first.
std::pair<std::filesystem::path, std::filesystem::path> notes_image_paths(std::string_view id);

// Errors: "notes key unavailable", "invalid key id length", the cipher's
// "Encryption error: ...".
core::Result<crypto::Bytes> zimg_seal(crypto::ByteView image);
// Whether the bytes are a PNG, JPEG, GIF, WebP or BMP image by their first
// bytes (12 bytes at least).
bool image_bytes_recognised(crypto::ByteView bytes);

// The start of the errors of a damaged image file.
inline constexpr std::string_view kDamagedImagePrefix = "damaged image file: ";

// A container opened under the held notes key. A file that does not begin
// with "ZIMG" comes back unchanged when it is an image by its first bytes (a
// legacy plain image) or shorter than four bytes; an empty file is "damaged
// image file: empty", any other "damaged image file: neither a sealed image
// nor a known image format".
// Errors of a container: "truncated ZIMG header", "unsupported ZIMG version <v>", "truncated ZIMG blob",
// "invalid ZIMG key id", "image sealed under unsupported key '<id>'", "notes
// key unavailable (offline session)", "image sealed under a different notes
// key (<container id> != <held id>)", "Decryption error: ...".
core::Result<crypto::Bytes> zimg_unseal(crypto::ByteView file);

// Whole-file replacement through the environment's atomic write.
core::Status notes_images_atomic_write(const std::filesystem::path& path, crypto::ByteView bytes);

// Deletes "<id>.zimg" and "<id>.png" when the id is valid; every error
// (a missing file included) is ignored.
void notes_image_remove_files(std::string_view id);

// The bytes of an image that a note lists, from its file on this device or
// fetched from cloud storage (image_fetch.h). Errors: "Image not registered:
// <id>", the fetch's, "image read failed: <e>", and zimg_unseal's. Takes the
// store's lock only for the look-up.
core::Result<crypto::Bytes> zimg_open(const std::string& id);

// The file extension of an image by its first bytes: "jpg", "gif", "webp",
// "bmp", else "png".
std::string image_extension_of(crypto::ByteView bytes);

}  // namespace quillon::notes
