// The host's general pasteboard: an ordered list of items, each an ordered set
// of (type, data) pairs, and a change count that grows with every clear. It
// stands for NSPasteboard: the platform layer reads and writes it only through
// the members below, which mirror the system calls it uses (clearContents,
// writeObjects:, setData:forType:, pasteboardItems, dataForType:, types).
//
// Tests act as the user or as "a third party" through the third_party_* calls,
// which never fail and never run the hook; they can inject failures of the
// system calls (PasteboardFaults) and install a hook that runs after each
// platform-layer operation, to make another program write in the middle of a
// round trip. Every member may be called from any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/host/desktop.h"
#include "platform/host/pasteboard_items.h"

namespace quillon::platform::host {

// Failures of the system calls, consumed as they trigger (counts) or standing (flags).
struct PasteboardFaults {
  bool unavailable = false;          // no general pasteboard at all
  bool item_class_missing = false;   // NSPasteboardItem cannot be looked up
  bool array_class_missing = false;  // NSMutableArray cannot be looked up
  int refuse_writes = 0;             // the next N writes (writeObjects:, setData:forType:) answer NO
  int data_failures = 0;             // the next N NSData creations fail
  // The clipboard library's own failures (its error texts), standing until cleared.
  std::optional<std::string> library_open_error{};
  std::optional<std::string> library_read_error{};
  std::optional<std::string> library_write_error{};
};

// The model's pasteboard: the simulated desktop's PasteboardService.
class Pasteboard final : public PasteboardService {
 public:
  // --- the system calls the platform layer uses ---
  // The faults' `unavailable`, `item_class_missing`, `array_class_missing`.
  bool available() const override;
  bool item_class_available() const override;
  bool array_class_available() const override;
  int64_t change_count() const override;
  // Empties the pasteboard and increments the change count; returns the new count.
  int64_t clear_contents() override;
  // Appends the items; false (and nothing written) when a refusal is injected.
  bool write_objects(std::vector<HostPasteboardItem> items) override;
  // Sets data for a type on the first item (creating it); false on a refusal.
  bool set_data_for_type(std::string_view type, Bytes data) override;
  std::vector<HostPasteboardItem> items() const override;
  // Every type of every item, first occurrence order, no repeats.
  std::vector<std::string> types() const override;
  // The data of the first item that has the type.
  std::optional<Bytes> data_for_type(std::string_view type) const override;
  // data_for_type decoded as UTF-8; none when absent or not valid UTF-8.
  std::optional<std::string> string_for_type(std::string_view type) const override;
  // An NSData from bytes; none when a data failure is injected.
  std::optional<Bytes> make_data(const Bytes& bytes) override;

  // --- the user, other programs, tests ---
  // Clears and writes the items in one step (another program copying).
  void third_party_copy(std::vector<HostPasteboardItem> items);
  void third_party_copy_text(std::string_view text);

  PasteboardFaults faults() const;
  void set_faults(PasteboardFaults faults);
  // Runs after every operation of the platform layer that touched the pasteboard
  // (outside the pasteboard's lock, so it may call third_party_copy).
  void set_operation_hook(std::function<void(PasteboardOp)> hook);
  // Runs the hook; called by the platform layer after each operation.
  void after_operation(PasteboardOp op) override;

  // The clipboard library (pasteboard_library.h), with its own faults.
  core::Status library_open() override;
  core::Result<std::string> library_get_text() override;
  core::Status library_set_text(std::string_view text) override;

  // Empty pasteboard, change count 0, no faults, no hook.
  void reset();

 private:
  mutable std::mutex mu_;
  std::vector<HostPasteboardItem> items_;
  int64_t change_count_ = 0;
  PasteboardFaults faults_;
  std::function<void(PasteboardOp)> hook_;
};

// The one general pasteboard of the host.
Pasteboard& general_pasteboard_host();

}  // namespace quillon::platform::host
