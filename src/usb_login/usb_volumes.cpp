#include "usb_login/usb_volumes.h"

#include <memory>
#include <mutex>

#include <fmt/format.h>

namespace quillon::usb_login {

namespace {

struct Source {
  std::mutex mu;
  UsbVolumeSource fn;
};

Source& source() {
  static Source* s = new Source;
  return *s;
}

}  // namespace

std::vector<UsbVolume> usb_volumes_list() {
  UsbVolumeSource fn;
  {
    std::lock_guard g(source().mu);
    fn = source().fn;
  }
  // No removable-volume listing exists on this platform.
  if (!fn) return {};
  return fn();
}

std::string usb_volume_identity(const UsbVolume& v) {
  return fmt::format("usbv1|vendor={}|product={}|serial={}|volser={:08x}", v.vendor, v.product, v.serial,
                     v.volume_serial);
}

std::string_view usb_binding_name(const UsbVolume& v) { return v.serial.empty() ? "volume-serial only" : "strong"; }

std::filesystem::path usb_key_file_path(const std::filesystem::path& root) { return root / ".zorva" / "usb.key"; }

std::string usb_drive_letter(std::string_view arg) {
  if (arg.empty()) return {};
  auto c = static_cast<unsigned char>(arg[0]);
  size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
  std::string letter(arg.substr(0, std::min(n, arg.size())));
  if (letter.size() == 1 && letter[0] >= 'a' && letter[0] <= 'z') letter[0] = static_cast<char>(letter[0] - 'a' + 'A');
  return letter;
}

const UsbVolume* usb_volume_with_letter(const std::vector<UsbVolume>& volumes, std::string_view letter) {
  for (const auto& v : volumes)
    if (v.letter == letter) return &v;
  return nullptr;
}

void usb_volumes_set_source_for_testing(UsbVolumeSource fn) {
  std::lock_guard g(source().mu);
  source().fn = std::move(fn);
}

}  // namespace quillon::usb_login
