#include "platform/host/panels_objc_runtime.h"

#include <algorithm>

namespace quillon::platform::host {
namespace {

constexpr size_t kWord = 8;
constexpr size_t kWindowInstanceSize = 248;

size_t round_up(size_t v, size_t to) { return (v + to - 1) / to * to; }

}  // namespace

ObjcRuntime::ObjcRuntime() {
  ObjcClass* object = make("NSObject", nullptr, kWord);
  object->methods["isProxy"] = false;
  ObjcClass* responder = make("NSResponder", object, 16);
  ObjcClass* window = make("NSWindow", responder, kWindowInstanceSize);
  window->methods["canBecomeKeyWindow"] = true;
  window->methods["canBecomeMainWindow"] = true;
  window->methods["_setPreventsActivation:"] = true;
  ObjcClass* panel = make("NSPanel", window, kWindowInstanceSize);
  panel->methods["canBecomeMainWindow"] = false;
  ObjcClass* shell = make("QuillonShellWindow", window, kWindowInstanceSize + kWord);
  shell->ivars.emplace_back("shellState", kWord);
}

ObjcClass* ObjcRuntime::make(std::string_view name, const ObjcClass* super, size_t size) {
  auto cls = std::make_unique<ObjcClass>();
  cls->name = std::string(name);
  cls->superclass = super;
  cls->instance_size = size;
  cls->registered = true;
  classes_.push_back(std::move(cls));
  return classes_.back().get();
}

const ObjcClass* ObjcRuntime::get_class(std::string_view name) const {
  std::lock_guard g(mu_);
  if (std::find(missing_.begin(), missing_.end(), name) != missing_.end()) return nullptr;
  for (const auto& c : classes_) {
    if (c->registered && c->name == name) return c.get();
  }
  return nullptr;
}

ObjcClass* ObjcRuntime::allocate_class_pair(const ObjcClass* superclass, std::string_view name,
                                            size_t extra_bytes) {
  std::lock_guard g(mu_);
  if (!superclass || allocation_fails_) return nullptr;
  for (const auto& c : classes_) {
    if (c->name == name) return nullptr;
  }
  auto cls = std::make_unique<ObjcClass>();
  cls->name = std::string(name);
  cls->superclass = superclass;
  cls->instance_size = superclass->instance_size + extra_bytes;
  classes_.push_back(std::move(cls));
  return classes_.back().get();
}

bool ObjcRuntime::add_ivar(ObjcClass* cls, std::string_view name, size_t size, uint8_t alignment_log2) {
  std::lock_guard g(mu_);
  if (!cls || cls->registered) return false;
  size_t align = size_t{1} << alignment_log2;
  cls->instance_size = round_up(cls->instance_size, align) + size;
  cls->ivars.emplace_back(std::string(name), size);
  return true;
}

bool ObjcRuntime::add_method(ObjcClass* cls, std::string_view selector, bool answer) {
  std::lock_guard g(mu_);
  if (!cls) return false;
  return cls->methods.emplace(std::string(selector), answer).second;
}

void ObjcRuntime::register_class_pair(ObjcClass* cls) {
  std::lock_guard g(mu_);
  if (!cls) return;
  cls->instance_size = round_up(cls->instance_size, kWord);
  cls->registered = true;
}

size_t ObjcRuntime::instance_size(const ObjcClass* cls) const {
  std::lock_guard g(mu_);
  return cls ? cls->instance_size : 0;
}

std::optional<bool> ObjcRuntime::send(const ObjcClass* cls, std::string_view selector) const {
  std::lock_guard g(mu_);
  for (const ObjcClass* c = cls; c; c = c->superclass) {
    auto it = c->methods.find(selector);
    if (it != c->methods.end()) return it->second;
  }
  return std::nullopt;
}

bool ObjcRuntime::responds_to(const ObjcClass* cls, std::string_view selector) const {
  return send(cls, selector).has_value();
}

void ObjcRuntime::set_allocation_fails(bool fails) {
  std::lock_guard g(mu_);
  allocation_fails_ = fails;
}

void ObjcRuntime::set_class_missing(std::string_view name, bool missing) {
  std::lock_guard g(mu_);
  auto it = std::find(missing_.begin(), missing_.end(), name);
  if (missing && it == missing_.end()) missing_.emplace_back(name);
  if (!missing && it != missing_.end()) missing_.erase(it);
}

bool ObjcRuntime::remove_method(std::string_view class_name, std::string_view selector) {
  std::lock_guard g(mu_);
  for (auto& c : classes_) {
    if (c->name == class_name) {
      auto it = c->methods.find(selector);
      if (it == c->methods.end()) return false;
      c->methods.erase(it);
      return true;
    }
  }
  return false;
}

bool ObjcRuntime::restore_method(std::string_view class_name, std::string_view selector, bool answer) {
  std::lock_guard g(mu_);
  for (auto& c : classes_) {
    if (c->name == class_name) return c->methods.insert_or_assign(std::string(selector), answer).second;
  }
  return false;
}

const ObjcClass* ObjcRuntime::define_window_class(std::string_view name, size_t extra_ivar_bytes) {
  const ObjcClass* window = get_class("NSWindow");
  ObjcClass* cls = allocate_class_pair(window, name, 0);
  if (!cls) return get_class(name);
  if (extra_ivar_bytes) add_ivar(cls, "extra", extra_ivar_bytes, 0);
  register_class_pair(cls);
  return cls;
}

ObjcRuntime& objc_runtime() {
  static ObjcRuntime* r = new ObjcRuntime();
  return *r;
}

}  // namespace quillon::platform::host
