#include "platform/macos/panels/panel_classes.h"

#include "platform/host/panels_objc_runtime.h"

namespace quillon::platform::macos {

const host::ObjcClass* panel_class(bool focusable) {
  host::ObjcRuntime& rt = host::objc_runtime();
  const char* name = focusable ? kKeyPanelClassName : kPopupPanelClassName;
  if (const host::ObjcClass* existing = rt.get_class(name)) return existing;
  const host::ObjcClass* ns_panel = rt.get_class("NSPanel");
  if (!ns_panel) return nullptr;
  host::ObjcClass* cls = rt.allocate_class_pair(ns_panel, name, 0);
  if (!cls) return nullptr;
  rt.add_ivar(cls, "focusable", 1, 0);
  rt.add_method(cls, "canBecomeKeyWindow", focusable);
  rt.add_method(cls, "canBecomeMainWindow", false);
  rt.register_class_pair(cls);
  return cls;
}

}  // namespace quillon::platform::macos
