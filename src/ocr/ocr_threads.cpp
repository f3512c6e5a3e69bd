#include "ocr/ocr_threads.h"

namespace quillon::ocr {

core::ThreadGroup& ocr_threads() {
  static auto* g = new core::ThreadGroup("ocr");  // never destroyed: a capture may run at exit
  return *g;
}

}  // namespace quillon::ocr
