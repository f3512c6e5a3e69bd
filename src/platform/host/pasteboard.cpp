#include "platform/host/pasteboard.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "core/utf8.h"

namespace quillon::platform::host {

const Bytes* HostPasteboardItem::data_for(std::string_view type) const {
  for (const auto& [t, d] : entries) {
    if (t == type) return &d;
  }
  return nullptr;
}

void HostPasteboardItem::set(std::string_view type, Bytes data) {
  for (auto& [t, d] : entries) {
    if (t == type) {
      d = std::move(data);
      return;
    }
  }
  entries.emplace_back(std::string(type), std::move(data));
}

static Bytes to_bytes(std::string_view s) { return Bytes(s.begin(), s.end()); }

HostPasteboardItem text_item(std::string_view text) {
  HostPasteboardItem item;
  item.set(uti::kPlainText, to_bytes(text));
  return item;
}

HostPasteboardItem html_item(std::string_view html, std::optional<std::string_view> plain) {
  HostPasteboardItem item;
  item.set(uti::kHtml, to_bytes(html));
  if (plain) item.set(uti::kPlainText, to_bytes(*plain));
  return item;
}

HostPasteboardItem rtf_item(const Bytes& rtf) {
  HostPasteboardItem item;
  item.set(uti::kRtf, rtf);
  return item;
}

HostPasteboardItem png_item(const Bytes& png) {
  HostPasteboardItem item;
  item.set(uti::kPng, png);
  return item;
}

std::vector<HostPasteboardItem> file_url_items(const std::vector<std::string>& paths) {
  std::vector<HostPasteboardItem> items;
  for (const auto& p : paths) {
    std::string abs = std::filesystem::absolute(p).string();
    std::string url = "file://";
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (unsigned char c : abs) {
      if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
        url += static_cast<char>(c);
      } else {
        url += '%';
        url += kHex[c >> 4];
        url += kHex[c & 15];
      }
    }
    HostPasteboardItem item;
    item.set(uti::kFileUrl, to_bytes(url));
    items.push_back(std::move(item));
  }
  return items;
}

int64_t Pasteboard::change_count() const {
  std::lock_guard g(mu_);
  return change_count_;
}

int64_t Pasteboard::clear_contents() {
  std::lock_guard g(mu_);
  items_.clear();
  return ++change_count_;
}

bool Pasteboard::write_objects(std::vector<HostPasteboardItem> items) {
  std::lock_guard g(mu_);
  if (faults_.refuse_writes > 0) {
    --faults_.refuse_writes;
    return false;
  }
  for (auto& item : items) items_.push_back(std::move(item));
  return true;
}

bool Pasteboard::set_data_for_type(std::string_view type, Bytes data) {
  std::lock_guard g(mu_);
  if (faults_.refuse_writes > 0) {
    --faults_.refuse_writes;
    return false;
  }
  if (items_.empty()) items_.emplace_back();
  items_.front().set(type, std::move(data));
  return true;
}

std::vector<HostPasteboardItem> Pasteboard::items() const {
  std::lock_guard g(mu_);
  return items_;
}

std::vector<std::string> Pasteboard::types() const {
  std::lock_guard g(mu_);
  std::vector<std::string> out;
  for (const auto& item : items_) {
    for (const auto& [t, d] : item.entries) {
      if (std::find(out.begin(), out.end(), t) == out.end()) out.push_back(t);
    }
  }
  return out;
}

std::optional<Bytes> Pasteboard::data_for_type(std::string_view type) const {
  std::lock_guard g(mu_);
  for (const auto& item : items_) {
    if (const Bytes* d = item.data_for(type)) return *d;
  }
  return std::nullopt;
}

std::optional<std::string> Pasteboard::string_for_type(std::string_view type) const {
  auto data = data_for_type(type);
  if (!data) return std::nullopt;
  std::string text(data->begin(), data->end());
  if (!core::utf8_valid(text)) return std::nullopt;
  return text;
}

std::optional<Bytes> Pasteboard::make_data(const Bytes& bytes) {
  std::lock_guard g(mu_);
  if (faults_.data_failures > 0) {
    --faults_.data_failures;
    return std::nullopt;
  }
  return bytes;
}

void Pasteboard::third_party_copy(std::vector<HostPasteboardItem> items) {
  std::lock_guard g(mu_);
  items_ = std::move(items);
  ++change_count_;
}

void Pasteboard::third_party_copy_text(std::string_view text) { third_party_copy({text_item(text)}); }

PasteboardFaults Pasteboard::faults() const {
  std::lock_guard g(mu_);
  return faults_;
}

void Pasteboard::set_faults(PasteboardFaults faults) {
  std::lock_guard g(mu_);
  faults_ = std::move(faults);
}

void Pasteboard::set_operation_hook(std::function<void(PasteboardOp)> hook) {
  std::lock_guard g(mu_);
  hook_ = std::move(hook);
}

void Pasteboard::after_operation(PasteboardOp op) {
  std::function<void(PasteboardOp)> hook;
  {
    std::lock_guard g(mu_);
    hook = hook_;
  }
  if (hook) hook(op);
}

void Pasteboard::reset() {
  std::lock_guard g(mu_);
  items_.clear();
  change_count_ = 0;
  faults_ = {};
  hook_ = nullptr;
}

bool Pasteboard::available() const { return !faults().unavailable; }
bool Pasteboard::item_class_available() const { return !faults().item_class_missing; }
bool Pasteboard::array_class_available() const { return !faults().array_class_missing; }

Pasteboard& general_pasteboard_host() {
  static Pasteboard* pb = new Pasteboard();  // lives for the process; no destructor at exit
  return *pb;
}

}  // namespace quillon::platform::host
