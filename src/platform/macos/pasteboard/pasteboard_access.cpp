#include "platform/macos/pasteboard/pasteboard_access.h"

#include <algorithm>
#include <memory>

#include "clipboard/base64.h"
#include "platform/host/desktop.h"

namespace quillon::platform::macos {
namespace {

using host::PasteboardOp;

constexpr std::string_view kImageOrFileTypes[] = {
    "public.png",         "public.tiff",   "public.jpeg",     "public.heic",
    "com.compuserve.gif", "com.adobe.pdf", "public.file-url", "NSFilenamesPboardType"};

}  // namespace

host::PasteboardService* general_pasteboard() {
  host::PasteboardService& pb = host::desktop().pasteboard();
  if (!pb.available()) return nullptr;
  return &pb;
}

int64_t pasteboard_change_count() {
  host::PasteboardService* pb = general_pasteboard();
  if (!pb) return 0;
  int64_t count = pb->change_count();
  pb->after_operation(PasteboardOp::ChangeCount);
  return count;
}

std::optional<std::string> pasteboard_string_for_type(std::string_view type) {
  host::PasteboardService* pb = general_pasteboard();
  if (!pb) return std::nullopt;
  auto text = pb->string_for_type(type);
  pb->after_operation(PasteboardOp::Read);
  return text;
}

ClipboardData pasteboard_read_items() {
  ClipboardData data;
  auto items = std::make_shared<std::vector<PasteboardItem>>();
  data.raw_items = items;
  host::PasteboardService* pb = general_pasteboard();
  if (!pb) return data;
  for (const auto& host_item : pb->items()) {
    PasteboardItem item;
    item.entries.assign(host_item.entries.begin(), host_item.entries.end());
    items->push_back(std::move(item));
  }
  pb->after_operation(PasteboardOp::Read);
  data.p = pasteboard_string_for_type(kTypePlainText);
  data.h = pasteboard_string_for_type(kTypeHtml);
  {
    auto rtf = pb->data_for_type(kTypeRtf);
    pb->after_operation(PasteboardOp::Read);
    if (rtf && !rtf->empty()) data.r = clipboard::base64_encode(*rtf);
  }
  return data;
}

core::Status pasteboard_write_items(const std::vector<PasteboardItem>& items) {
  host::PasteboardService* pb = general_pasteboard();
  if (!pb) return core::err("NSPasteboard unavailable");
  if (!pb->item_class_available()) return core::err("NSPasteboardItem unavailable");
  if (!pb->array_class_available()) return core::err("NSMutableArray unavailable");
  pb->clear_contents();
  if (items.empty()) {
    pb->after_operation(PasteboardOp::Write);
    return {};
  }
  std::vector<host::HostPasteboardItem> objects;
  objects.reserve(items.size());
  for (const auto& item : items) {
    host::HostPasteboardItem object;
    for (const auto& [type, bytes] : item.entries) {
      auto data = pb->make_data(bytes);
      if (!data) {
        pb->after_operation(PasteboardOp::Write);
        return core::err("NSData unavailable");
      }
      object.set(type, std::move(*data));
    }
    objects.push_back(std::move(object));
  }
  bool written = pb->write_objects(std::move(objects));
  pb->after_operation(PasteboardOp::Write);
  if (!written) return core::err("NSPasteboard writeObjects failed");
  return {};
}

core::Status pasteboard_write_item(const PasteboardItem& item) {
  return pasteboard_write_items({item});
}

bool pasteboard_types_check() {
  host::PasteboardService* pb = general_pasteboard();
  if (!pb) return false;
  auto types = pb->types();
  pb->after_operation(PasteboardOp::Read);
  return std::any_of(types.begin(), types.end(), [](const std::string& t) {
    return std::find(std::begin(kImageOrFileTypes), std::end(kImageOrFileTypes), t) !=
           std::end(kImageOrFileTypes);
  });
}

}  // namespace quillon::platform::macos
