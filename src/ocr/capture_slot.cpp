#include "ocr/capture_slot.h"

#include <mutex>

namespace quillon::ocr {

namespace {

struct Slot {
  std::mutex mu;
  std::optional<OcrResult> result;
};

Slot& slot() {
  static auto* s = new Slot();  // never destroyed: a capture may end at exit
  return *s;
}

std::atomic<bool>& waiting_flag() {
  static std::atomic<bool> f{false};
  return f;
}

std::atomic<bool>& cancel_flag() {
  static std::atomic<bool> f{false};
  return f;
}

}  // namespace

void ocr_capture_arm(bool waiting) {
  if (waiting) {
    {
      std::lock_guard g(slot().mu);
      slot().result.reset();
    }
    cancel_flag().exchange(false);
  }
  waiting_flag().exchange(waiting);
}

void ocr_capture_cancel() {
  cancel_flag().exchange(true);
  waiting_flag().exchange(false);
}

void ocr_capture_hand_over(const OcrResult& result) {
  {
    std::lock_guard g(slot().mu);
    slot().result = result;
  }
  waiting_flag().exchange(false);
}

std::optional<OcrResult> ocr_capture_slot_take() {
  std::lock_guard g(slot().mu);
  std::optional<OcrResult> out = std::move(slot().result);
  slot().result.reset();
  return out;
}

bool ocr_capture_waiting() { return waiting_flag().load(); }
bool ocr_capture_cancelled() { return cancel_flag().load(); }

std::atomic<bool>& capture_overlay_flag() {
  static std::atomic<bool> f{false};
  return f;
}

bool ocr_models_available() { return false; }

}  // namespace quillon::ocr
