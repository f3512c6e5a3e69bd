// The host's object runtime, standing for the parts of libobjc the panel code
// uses: classes by name, creating and registering a subclass with instance
// variables and methods, instance sizes, and method lookup through the
// superclass chain. Methods are argument-less and answer a boolean, which is
// all the panel classes add.
//
// Built-in classes: NSObject, NSResponder, NSWindow, NSPanel (the same instance
// size as NSWindow) and QuillonShellWindow, the application shell's window
// class (an NSWindow subclass with one pointer-sized instance variable).
// Classes live for the process. Any thread.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillon::platform::host {

struct ObjcClass {
  std::string name;
  const ObjcClass* superclass = nullptr;
  size_t instance_size = 0;  // word-aligned, as class_getInstanceSize reports it
  std::vector<std::pair<std::string, size_t>> ivars;
  std::map<std::string, bool, std::less<>> methods;  // selector -> answer
  bool registered = false;
};

class ObjcRuntime {
 public:
  ObjcRuntime();

  // objc_getClass: a registered class, or null.
  const ObjcClass* get_class(std::string_view name) const;
  // objc_allocateClassPair: null when the superclass is null, the name is taken
  // or an allocation failure is injected.
  ObjcClass* allocate_class_pair(const ObjcClass* superclass, std::string_view name, size_t extra_bytes);
  // class_addIvar (alignment as log2 of bytes); only before registration.
  bool add_ivar(ObjcClass* cls, std::string_view name, size_t size, uint8_t alignment_log2);
  // class_addMethod for an argument-less method answering a constant boolean.
  bool add_method(ObjcClass* cls, std::string_view selector, bool answer);
  void register_class_pair(ObjcClass* cls);
  size_t instance_size(const ObjcClass* cls) const;
  // The answer of the method found on the class or its superclasses.
  std::optional<bool> send(const ObjcClass* cls, std::string_view selector) const;
  bool responds_to(const ObjcClass* cls, std::string_view selector) const;

  // Test controls.
  void set_allocation_fails(bool fails);
  void set_class_missing(std::string_view name, bool missing);
  // Removes a method from a class (e.g. a private selector an OS version lacks).
  bool remove_method(std::string_view class_name, std::string_view selector);
  bool restore_method(std::string_view class_name, std::string_view selector, bool answer);
  // A registered subclass of NSWindow with extra instance variable bytes.
  const ObjcClass* define_window_class(std::string_view name, size_t extra_ivar_bytes);

 private:
  ObjcClass* make(std::string_view name, const ObjcClass* super, size_t size);
  mutable std::mutex mu_;
  std::vector<std::unique_ptr<ObjcClass>> classes_;
  std::vector<std::string> missing_;
  bool allocation_fails_ = false;
};

ObjcRuntime& objc_runtime();

}  // namespace quillon::platform::host
