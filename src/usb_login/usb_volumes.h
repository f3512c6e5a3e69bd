// Removable volumes as USB sign-in keys see them: where the volume is, what
// it is called, and the identity of the device behind it, from which the
// credential file's key is derived. This platform lists no removable volume:
// usb_volumes_list() is empty, so enrolment never finds a stick and no stick
// is ever offered for sign-in. Tests put folders behind the listing through
// usb_volumes_set_source_for_testing.
//
// Any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace quillon::usb_login {

struct UsbVolume {
  std::filesystem::path root;
  std::string volume_label;
  std::string vendor;
  std::string product;
  std::string serial;  // the device's hardware serial; may be empty
  std::string letter;  // the drive letter, one upper-case character
  uint32_t volume_serial = 0;
};

std::vector<UsbVolume> usb_volumes_list();

// "usbv1|vendor=<v>|product=<p>|serial=<s>|volser=<8 lower-case hex digits>".
std::string usb_volume_identity(const UsbVolume& v);
// A hardware serial binds an enrolment "strong"; without one it is bound to
// the volume serial only.
std::string_view usb_binding_name(const UsbVolume& v);
// <root>/.zorva/usb.key
std::filesystem::path usb_key_file_path(const std::filesystem::path& root);

// The drive letter of a command argument: its first character, ASCII a-z
// upper-cased; empty for an empty argument.
std::string usb_drive_letter(std::string_view arg);
// The listed volume with that letter, if any.
const UsbVolume* usb_volume_with_letter(const std::vector<UsbVolume>& volumes, std::string_view letter);

using UsbVolumeSource = std::function<std::vector<UsbVolume>()>;
// Replaces the listing (tests); nullptr restores this platform's empty one.
void usb_volumes_set_source_for_testing(UsbVolumeSource source);

}  // namespace quillon::usb_login
