#include "platform/host/pasteboard_library.h"

#include "platform/host/pasteboard.h"

namespace quillon::platform::host {

core::Status Pasteboard::library_open() {
  auto faults = this->faults();
  if (faults.unavailable) return core::err("the clipboard is not available");
  if (faults.library_open_error) return core::err(*faults.library_open_error);
  return {};
}

core::Result<std::string> Pasteboard::library_get_text() {
  Pasteboard& pb = *this;
  auto faults = pb.faults();
  if (faults.library_read_error) return core::err(*faults.library_read_error);
  auto text = pb.string_for_type(uti::kPlainText);
  pb.after_operation(PasteboardOp::Read);
  if (!text) return core::err("the clipboard holds no text");
  return *text;
}

core::Status Pasteboard::library_set_text(std::string_view text) {
  Pasteboard& pb = *this;
  auto faults = pb.faults();
  if (faults.library_write_error) return core::err(*faults.library_write_error);
  pb.clear_contents();
  bool written = pb.write_objects({text_item(text)});
  pb.after_operation(PasteboardOp::Write);
  if (!written) return core::err("the pasteboard refused the text");
  return {};
}

}  // namespace quillon::platform::host
