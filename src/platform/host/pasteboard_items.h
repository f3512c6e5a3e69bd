// The pasteboard's items and their types, as every desktop's pasteboard
// hands them over: an item is an ordered set of (type, data) pairs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillon::platform::host {

using Bytes = std::vector<uint8_t>;

// Uniform type identifiers the host knows by name; any other type is raw data.
namespace uti {
inline constexpr std::string_view kPlainText = "public.utf8-plain-text";
inline constexpr std::string_view kHtml = "public.html";
inline constexpr std::string_view kRtf = "public.rtf";
inline constexpr std::string_view kPng = "public.png";
inline constexpr std::string_view kTiff = "public.tiff";
inline constexpr std::string_view kFileUrl = "public.file-url";
}  // namespace uti

struct HostPasteboardItem {
  std::vector<std::pair<std::string, Bytes>> entries;

  const Bytes* data_for(std::string_view type) const;
  void set(std::string_view type, Bytes data);  // replaces or appends
  bool operator==(const HostPasteboardItem&) const = default;
};

// Typed item builders, as applications put them on the pasteboard.
HostPasteboardItem text_item(std::string_view text);
HostPasteboardItem html_item(std::string_view html, std::optional<std::string_view> plain = {});
HostPasteboardItem rtf_item(const Bytes& rtf);
HostPasteboardItem png_item(const Bytes& png);
// One item per file, as a file manager copies files: "file://" URL of the absolute path.
std::vector<HostPasteboardItem> file_url_items(const std::vector<std::string>& paths);

// What a platform-layer operation on the pasteboard was (the model's hook
// runs after each).
enum class PasteboardOp { ChangeCount, Read, Clear, Write };

}  // namespace quillon::platform::host
