#include "platform/host/accessibility.h"
#include "platform/host/focused_role.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <optional>

#include "core/clock.h"
#include "platform/host/apps.h"
#include "platform/host/field_layout.h"
#include "platform/host/permissions.h"
#include "core/utf8.h"
#include "platform/host/sim_desktop.h"

namespace quillon::platform::host {

namespace {

// The calls counted by each thread on its own (a walk makes thousands, and a
// shared counter would be a locked write each), summed when asked.
struct CallCounts {
  std::mutex mu;
  std::vector<const std::atomic<int>*> running;  // each thread's count
  int ended = 0;                                 // of the threads that ended
  std::atomic<int> after_end{0};                 // made while a thread ends
};
CallCounts& call_counts() {
  static auto* c = new CallCounts;
  return *c;
}
thread_local std::atomic<int>* t_calls = nullptr;  // this thread's count, once it made a call
thread_local bool t_calls_ended = false;
struct ThreadCalls {
  std::atomic<int> n{0};  // written only by its thread
  ThreadCalls() {
    std::lock_guard g(call_counts().mu);
    call_counts().running.push_back(&n);
  }
  ~ThreadCalls() {
    t_calls = nullptr;
    t_calls_ended = true;
    auto& c = call_counts();
    std::lock_guard g(c.mu);
    c.ended += n.load(std::memory_order_relaxed);
    c.running.erase(std::find(c.running.begin(), c.running.end(), &n));
  }
};
[[gnu::noinline]] void count_first_call() {
  if (t_calls_ended) {
    call_counts().after_end.fetch_add(1);
    return;
  }
  thread_local ThreadCalls calls;
  t_calls = &calls.n;
  calls.n.store(1, std::memory_order_relaxed);
}
inline void count_call() {
  if (std::atomic<int>* n = t_calls) n->store(n->load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
  else count_first_call();
}

std::mutex g_timeout_mu;
double g_system_timeout = kAxDefaultMessagingTimeout;

// Whether the element's application runs and answers within the element's
// timeout (after its delay).
int32_t answer(const AxElement& e, int delay) {
  double timeout = e.timeout > 0 ? e.timeout : ax_system_wide_timeout();
  if (delay > timeout * 1000.0) return kAxErrorCannotComplete;
  if (delay > 0) core::clock().sleep_for(std::chrono::milliseconds(delay));
  return kAxErrorSuccess;
}

// The application behind the element, when it runs and answers in time.
int32_t reach(const AxElement& e, std::optional<AppSnapshot>& app) {
  count_call();
  if (!permissions_host().ax_is_process_trusted()) return kAxErrorApiDisabled;
  if (e.kind == AxKind::SystemWide) return kAxErrorSuccess;
  app = apps_by_pid(e.pid);
  if (!app) return kAxErrorInvalidUIElement;
  return answer(e, app->options.ax_delay_ms);
}

// The same for an element inside a window, without copying the application
// (a walk of a large window reads thousands of them).
int32_t reach_element(const AxElement& e) {
  count_call();
  if (!permissions_host().ax_is_process_trusted()) return kAxErrorApiDisabled;
  auto delay = apps_ax_delay(e.pid);
  if (!delay) return kAxErrorInvalidUIElement;
  return answer(e, *delay);
}

// The element index of a window's close button.
constexpr int kCloseButtonIndex = -1;

const AppWindowSnapshot* window_of(const AppSnapshot& app, int32_t number) {
  for (const auto& w : app.windows) {
    if (w.number == number) return &w;
  }
  return nullptr;
}

std::string substring_chars(const std::string& utf8, int64_t from, int64_t len) {
  auto u = core::utf8_to_u32(utf8);
  if (from < 0 || len < 0 || static_cast<size_t>(from) > u.size()) return {};
  return core::u32_to_utf8(u.substr(static_cast<size_t>(from), static_cast<size_t>(len)));
}

int32_t app_attribute(const AppSnapshot& app, std::string_view a, AxValue& out) {
  if (a == "AXRole") { out = std::string("AXApplication"); return kAxErrorSuccess; }
  if (a == "AXTitle") { out = app.name; return kAxErrorSuccess; }
  if (a == "AXFrontmost") { out = app.frontmost; return kAxErrorSuccess; }
  if (a == "AXEnhancedUserInterface") { out = app.enhanced_ui; return kAxErrorSuccess; }
  if (a == "AXWindows") {
    std::vector<AxElement> list;
    for (const auto& w : app.windows) list.push_back({AxKind::Window, app.pid, w.number, 0, 0});
    out = std::move(list);
    return kAxErrorSuccess;
  }
  if (a == "AXFocusedWindow" || a == "AXMainWindow") {
    for (const auto& w : app.windows) {
      if (!w.minimized) { out = AxElement{AxKind::Window, app.pid, w.number, 0, 0}; return kAxErrorSuccess; }
    }
    return kAxErrorNoValue;
  }
  if (a == "AXFocusedUIElement") { out = AxElement{AxKind::TextField, app.pid, 0, 0, 0}; return kAxErrorSuccess; }
  return kAxErrorAttributeUnsupported;
}

int32_t window_attribute(const AppWindowSnapshot& w, const AxElement& e, std::string_view a, AxValue& out) {
  if (a == "AXRole") { out = std::string("AXWindow"); return kAxErrorSuccess; }
  if (a == "AXSubrole") { out = w.subrole; return kAxErrorSuccess; }
  if (a == "AXTitle") { out = w.title; return kAxErrorSuccess; }
  if (a == "AXMinimized") { out = w.minimized; return kAxErrorSuccess; }
  if (a == "AXPosition") { out = AxPoint{w.frame.x, w.frame.y}; return kAxErrorSuccess; }
  if (a == "AXSize") { out = AxSize{w.frame.width, w.frame.height}; return kAxErrorSuccess; }
  if (a == "AXMain") { out = apps_window_is_main(w.number); return kAxErrorSuccess; }
  if (a == "AXCloseButton") {
    out = AxElement{AxKind::Element, e.pid, w.number, kCloseButtonIndex, 0};
    return kAxErrorSuccess;
  }
  if (a == "AXChildren") {
    auto top = apps_window_children(w.number);
    if (!top) return kAxErrorInvalidUIElement;
    std::vector<AxElement> list;
    for (int i : *top) list.push_back({AxKind::Element, e.pid, w.number, i, 0});
    out = std::move(list);
    return kAxErrorSuccess;
  }
  return kAxErrorAttributeUnsupported;
}

int32_t field_attribute(const AppSnapshot& app, std::string_view a, AxValue& out) {
  int64_t s = static_cast<int64_t>(app.selection_start), n = static_cast<int64_t>(app.selection_end) - s;
  if (a == "AXRole") { out = focused_role(app.pid); return kAxErrorSuccess; }
  if (a == "AXValue") { out = app.text; return kAxErrorSuccess; }
  if (a == "AXSelectedTextRange") { out = AxRange{s, n}; return kAxErrorSuccess; }
  if (a == "AXSelectedTextMarkerRange") {
    if (app.options.ax_text_bounds == AxTextBounds::None) return kAxErrorAttributeUnsupported;
    out = AxTextMarkerRange{s, s + n};
    return kAxErrorSuccess;
  }
  if (a == "AXSelectedText") { out = substring_chars(app.text, s, n); return kAxErrorSuccess; }
  if (a == "AXNumberOfCharacters") {
    out = static_cast<double>(core::utf8_to_u32(app.text).size());
    return kAxErrorSuccess;
  }
  return kAxErrorAttributeUnsupported;
}

// The attributes an element inside a window answers, by name.
enum class ElementAttribute : uint8_t { Role, Children, Title, Enabled, Position, Size, Unsupported };

[[gnu::always_inline]] inline ElementAttribute element_attribute_of(std::string_view a) {
  // By length, then the bytes (compared inline): a walk names the same few
  // attributes for every element it reads.
  switch (a.size()) {
    case 6:
      if (std::memcmp(a.data(), "AXRole", 6) == 0) return ElementAttribute::Role;
      if (std::memcmp(a.data(), "AXSize", 6) == 0) return ElementAttribute::Size;
      break;
    case 7:
      if (std::memcmp(a.data(), "AXTitle", 7) == 0) return ElementAttribute::Title;
      break;
    case 9:
      if (std::memcmp(a.data(), "AXEnabled", 9) == 0) return ElementAttribute::Enabled;
      break;
    case 10:
      if (std::memcmp(a.data(), "AXChildren", 10) == 0) return ElementAttribute::Children;
      if (std::memcmp(a.data(), "AXPosition", 10) == 0) return ElementAttribute::Position;
      break;
    default: break;
  }
  return ElementAttribute::Unsupported;
}

// Whether two texts are equal; those of 4 to 16 bytes (a role) by two
// overlapping words each, inline.
template <typename Word>
Word word_at(const char* p) {
  Word w;
  std::memcpy(&w, p, sizeof w);
  return w;
}
[[gnu::always_inline]] inline bool same_text(const std::string& a, const std::string& b) {
  const size_t n = a.size();
  if (n != b.size()) return false;
  const char *p = a.data(), *q = b.data();
  if (n >= 8 && n <= 16)
    return word_at<uint64_t>(p) == word_at<uint64_t>(q) && word_at<uint64_t>(p + n - 8) == word_at<uint64_t>(q + n - 8);
  if (n >= 4 && n < 8)
    return word_at<uint32_t>(p) == word_at<uint32_t>(q) && word_at<uint32_t>(p + n - 4) == word_at<uint32_t>(q + n - 4);
  return std::memcmp(p, q, n) == 0;
}

// Writes the value into `out`, reusing the storage it holds (a walk reads
// into the same values element after element).
[[gnu::always_inline]] inline int32_t element_attribute(const AxElement& e, const AppElementInfo& el,
                                                        ElementAttribute a, AxValue& out) {
  switch (a) {
    case ElementAttribute::Role:
      // Siblings mostly share a role: a walk often finds it there already.
      if (auto* s = std::get_if<std::string>(&out)) {
        if (!same_text(*s, el.role)) *s = el.role;
      } else {
        out = el.role;
      }
      return kAxErrorSuccess;
    case ElementAttribute::Children: {
      auto* list = std::get_if<std::vector<AxElement>>(&out);
      if (!list) list = &out.emplace<std::vector<AxElement>>();
      const size_t n = el.children.size();
      list->resize(n);
      // Through plain pointers: the stores would otherwise make the compiler
      // read both vectors' bounds again for every child.
      const int* from = el.children.data();
      AxElement* to = list->data();
      for (size_t k = 0; k < n; ++k) to[k] = {AxKind::Element, e.pid, e.window, from[k], 0};
      return kAxErrorSuccess;
    }
    case ElementAttribute::Title:
      if (auto* s = std::get_if<std::string>(&out)) *s = el.title;
      else out = el.title;
      return kAxErrorSuccess;
    case ElementAttribute::Enabled: out = el.enabled; return kAxErrorSuccess;
    case ElementAttribute::Position: out = AxPoint{el.frame.x, el.frame.y}; return kAxErrorSuccess;
    case ElementAttribute::Size: out = AxSize{el.frame.width, el.frame.height}; return kAxErrorSuccess;
    case ElementAttribute::Unsupported: break;
  }
  return kAxErrorAttributeUnsupported;
}

int32_t element_attribute(const AxElement& e, const AppElementInfo& el, std::string_view a, AxValue& out) {
  return element_attribute(e, el, element_attribute_of(a), out);
}

}  // namespace

AxElement ax_create_system_wide() { return {AxKind::SystemWide, 0, 0, 0, 0}; }

AxElement ax_create_application(int32_t pid) { return {AxKind::Application, pid, 0, 0, 0}; }

int32_t SimAccessibility::set_system_wide_messaging_timeout(AxElement& element, double seconds) {
  if (seconds < 0) return kAxErrorIllegalArgument;
  element.timeout = seconds;
  if (element.kind == AxKind::SystemWide) {
    std::lock_guard g(g_timeout_mu);
    g_system_timeout = seconds > 0 ? seconds : kAxDefaultMessagingTimeout;
  }
  return kAxErrorSuccess;
}

double SimAccessibility::system_wide_timeout() {
  std::lock_guard g(g_timeout_mu);
  return g_system_timeout;
}

namespace {

// An element inside a window: the close button, or one of the window's elements.
int32_t read_element(const AxElement& e, std::string_view a, AxValue& out) {
  if (e.index == kCloseButtonIndex) {
    if (!apps_window_children(e.window)) return kAxErrorInvalidUIElement;
    if (a == "AXRole") { out = std::string("AXButton"); return kAxErrorSuccess; }
    if (a == "AXSubrole") { out = std::string("AXCloseButton"); return kAxErrorSuccess; }
    return kAxErrorAttributeUnsupported;
  }
  auto el = apps_element(e.window, e.index);
  if (!el) return kAxErrorInvalidUIElement;
  return element_attribute(e, *el, a, out);
}

}  // namespace

namespace {

// A read of several attributes of anything but an element inside a window
// (or of the close button): each attribute on its own.
int32_t read_each(const AxElement& e, const std::vector<std::string_view>& attributes, std::vector<AxValue>& out) {
  out.assign(attributes.size(), AxValue{});
  if (e.kind != AxKind::Element) {
    for (size_t i = 0; i < attributes.size(); ++i) (void)ax_copy_attribute_value(e, attributes[i], out[i]);
    return kAxErrorSuccess;
  }
  if (int32_t rc = reach_element(e); rc != kAxErrorSuccess) return rc;
  for (size_t i = 0; i < attributes.size(); ++i) (void)read_element(e, attributes[i], out[i]);
  return kAxErrorSuccess;
}

// A walk reads thousands of elements: the application and the window are
// looked up under one lock, the elements are read in place, not copied,
// and the values go into the storage `out` already holds, `n` of them, which
// `write(el, values)` writes.
template <typename Write>
[[gnu::always_inline]] inline int32_t read_in_window(const AxElement& e, size_t n, Write write,
                                                    std::vector<AxValue>& out) {
  count_call();
  if (!permissions_host().ax_is_process_trusted()) return kAxErrorApiDisabled;
  const AppWindowElements* tree = apps_window_elements_of(e.pid, e.window);
  if (!tree) return kAxErrorInvalidUIElement;
  const std::vector<AppElementInfo>* elements = tree->elements.get();
  std::shared_ptr<const std::vector<AppElementInfo>> after_delay;
  if (tree->ax_delay_ms > 0) {  // without a delay the answer comes at once
    if (int32_t rc = answer(e, tree->ax_delay_ms); rc != kAxErrorSuccess) return rc;
    after_delay = apps_window_elements(e.window);  // as it is after the delay
    elements = after_delay.get();
  }
  if (!elements || e.index < 0 || static_cast<size_t>(e.index) >= elements->size()) return kAxErrorInvalidUIElement;
  if (out.size() != n) out.resize(n);
  write((*elements)[static_cast<size_t>(e.index)], out.data());
  return kAxErrorSuccess;
}

// Each value in turn, by what its attribute reads.
template <typename AttributeOf>
[[gnu::always_inline]] inline void write_each(const AxElement& e, const AppElementInfo& el, AxValue* values, size_t n,
                                              AttributeOf attribute) {
  for (size_t i = 0; i < n; ++i)
    if (element_attribute(e, el, attribute(i), values[i]) != kAxErrorSuccess) values[i] = std::monostate{};
}

}  // namespace

int32_t SimAccessibility::copy_multiple_attribute_values(const AxElement& e,
                                                         const std::vector<std::string_view>& attributes,
                                                         std::vector<AxValue>& out) {
  if (e.kind != AxKind::Element || e.index == kCloseButtonIndex) return read_each(e, attributes, out);
  const std::string_view* names = attributes.data();
  const size_t n = attributes.size();
  return read_in_window(
      e, n,
      [&e, names, n](const AppElementInfo& el, AxValue* values) {
        write_each(e, el, values, n, [names](size_t i) { return element_attribute_of(names[i]); });
      },
      out);
}

AxAttributeList::AxAttributeList(const std::vector<std::string_view>& names) : names_(names.begin(), names.end()) {
  static_assert(static_cast<size_t>(ElementAttribute::Unsupported) <= sizeof slot_of_, "a slot for every attribute");
  views_.assign(names_.begin(), names_.end());
  std::fill(std::begin(slot_of_), std::end(slot_of_), int8_t{-1});
  distinct_ = names_.size() <= 64;
  for (size_t i = 0; i < views_.size(); ++i) {
    const ElementAttribute a = element_attribute_of(views_[i]);
    ids_.push_back(static_cast<uint8_t>(a));
    if (a == ElementAttribute::Unsupported) {
      unsupported_.push_back(static_cast<uint8_t>(i));
    } else if (slot_of_[static_cast<size_t>(a)] >= 0) {
      distinct_ = false;  // read twice: in turn
    } else {
      slot_of_[static_cast<size_t>(a)] = static_cast<int8_t>(i);
    }
  }
}

int32_t SimAccessibility::copy_multiple_attribute_values(const AxElement& e, const AxAttributeList& attributes,
                                                         std::vector<AxValue>& out) {
  if (e.kind != AxKind::Element || e.index == kCloseButtonIndex) return read_each(e, attributes.views_, out);
  const size_t n = attributes.ids_.size();
  if (!attributes.distinct_) {
    const uint8_t* ids = attributes.ids_.data();
    return read_in_window(
        e, n,
        [&e, ids, n](const AppElementInfo& el, AxValue* values) {
          write_each(e, el, values, n, [ids](size_t i) { return static_cast<ElementAttribute>(ids[i]); });
        },
        out);
  }
  // Each attribute at most once: written straight, by kind, without a
  // lookup per value (every answer is known to succeed here).
  return read_in_window(
      e, n,
      [&e, &attributes](const AppElementInfo& el, AxValue* values) {
        const int8_t* at = attributes.slot_of_;
        auto put = [&](ElementAttribute a) {
          if (const int8_t i = at[static_cast<size_t>(a)]; i >= 0) (void)element_attribute(e, el, a, values[i]);
        };
        put(ElementAttribute::Role);
        put(ElementAttribute::Position);
        put(ElementAttribute::Size);
        put(ElementAttribute::Enabled);
        put(ElementAttribute::Children);
        put(ElementAttribute::Title);
        for (uint8_t i : attributes.unsupported_) values[i] = std::monostate{};
      },
      out);
}

int32_t SimAccessibility::copy_attribute_value(const AxElement& e, std::string_view a, AxValue& out) {
  if (e.kind == AxKind::Element) {
    if (int32_t rc = reach_element(e); rc != kAxErrorSuccess) return rc;
    return read_element(e, a, out);
  }
  std::optional<AppSnapshot> app;
  if (int32_t rc = reach(e, app); rc != kAxErrorSuccess) return rc;
  switch (e.kind) {
    case AxKind::SystemWide:
      if (a == "AXFocusedApplication") {
        auto front = apps_frontmost();
        if (!front) return kAxErrorNoValue;
        out = ax_create_application(front->pid);
        return kAxErrorSuccess;
      }
      return kAxErrorAttributeUnsupported;
    case AxKind::Application: return app_attribute(*app, a, out);
    case AxKind::TextField: return field_attribute(*app, a, out);
    case AxKind::Window: {
      const AppWindowSnapshot* w = window_of(*app, e.window);
      if (!w) return kAxErrorInvalidUIElement;
      return window_attribute(*w, e, a, out);
    }
    case AxKind::Element: break;  // read above
  }
  return kAxErrorFailure;
}

int32_t SimAccessibility::set_attribute_value(const AxElement& e, std::string_view a, const AxValue& v) {
  std::optional<AppSnapshot> app;
  if (int32_t rc = reach(e, app); rc != kAxErrorSuccess) return rc;
  if (e.kind == AxKind::Window && a == "AXMain") {
    const bool* b = std::get_if<bool>(&v);
    if (!b) return kAxErrorIllegalArgument;
    if (!*b) return kAxErrorSuccess;
    return apps_window_raise(e.window) ? kAxErrorSuccess : kAxErrorInvalidUIElement;
  }
  if (e.kind == AxKind::Application) {
    if (a == "AXEnhancedUserInterface" || a == "AXManualAccessibility") {
      const bool* b = std::get_if<bool>(&v);
      if (!b) return kAxErrorIllegalArgument;
      if (a == "AXEnhancedUserInterface") apps_set_enhanced_ui(e.pid, *b);
      return kAxErrorSuccess;
    }
    return kAxErrorAttributeUnsupported;
  }
  if (e.kind == AxKind::TextField) {
    if (a != "AXSelectedTextRange") return kAxErrorAttributeUnsupported;
    const AxRange* r = std::get_if<AxRange>(&v);
    if (!r || r->location < 0 || r->length < 0) return kAxErrorIllegalArgument;
    apps_field_select(e.pid, static_cast<size_t>(r->location), static_cast<size_t>(r->location + r->length));
    return kAxErrorSuccess;
  }
  if (e.kind != AxKind::Window) return kAxErrorAttributeUnsupported;
  if (!window_of(*app, e.window)) return kAxErrorInvalidUIElement;
  if (a == "AXMinimized") {
    const bool* b = std::get_if<bool>(&v);
    if (!b) return kAxErrorIllegalArgument;
    return apps_window_set_minimized(e.window, *b) ? kAxErrorSuccess : kAxErrorFailure;
  }
  if (a == "AXPosition") {
    const AxPoint* p = std::get_if<AxPoint>(&v);
    if (!p) return kAxErrorIllegalArgument;
    return apps_window_set_position(e.window, p->x, p->y) ? kAxErrorSuccess : kAxErrorCannotComplete;
  }
  if (a == "AXSize") {
    const AxSize* s = std::get_if<AxSize>(&v);
    if (!s) return kAxErrorIllegalArgument;
    return apps_window_set_size(e.window, s->width, s->height) ? kAxErrorSuccess : kAxErrorCannotComplete;
  }
  return kAxErrorAttributeUnsupported;
}

namespace {

// The bounds of [start, start + length) on the field's grid, as the
// application's bounds style answers them.
int32_t field_bounds(const AppSnapshot& app, int64_t start, int64_t length, bool marker, AxValue& out) {
  const AxTextBounds style = app.options.ax_text_bounds;
  if (marker && style == AxTextBounds::None) return kAxErrorAttributeUnsupported;
  if (start < 0 || length < 0 || !app.field_window) return kAxErrorIllegalArgument;
  auto r = field_range_bounds(*app.field_window, core::utf8_to_u32(app.text), static_cast<size_t>(start),
                              static_cast<size_t>(length));
  if (!r) return kAxErrorIllegalArgument;
  bool flat = !marker && (style == AxTextBounds::FlatRanges || style == AxTextBounds::None ||
                          (style == AxTextBounds::FlatEmptyRanges && length == 0));
  out = AxRect{r->x, r->y, flat ? 0 : r->width, flat ? 0 : r->height};
  return kAxErrorSuccess;
}

}  // namespace

int32_t SimAccessibility::copy_parameterized_attribute_value(const AxElement& e, std::string_view a,
                                                             const AxValue& parameter, AxValue& out) {
  std::optional<AppSnapshot> app;
  if (int32_t rc = reach(e, app); rc != kAxErrorSuccess) return rc;
  if (e.kind != AxKind::TextField) return kAxErrorAttributeUnsupported;
  if (a == "AXStringForRange" || a == "AXBoundsForRange") {
    const AxRange* r = std::get_if<AxRange>(&parameter);
    if (!r) return kAxErrorIllegalArgument;
    if (a == "AXBoundsForRange") return field_bounds(*app, r->location, r->length, false, out);
    out = substring_chars(app->text, r->location, r->length);
    return kAxErrorSuccess;
  }
  if (a == "AXBoundsForTextMarkerRange") {
    const AxTextMarkerRange* m = std::get_if<AxTextMarkerRange>(&parameter);
    if (!m || m->end < m->start) return kAxErrorIllegalArgument;
    return field_bounds(*app, m->start, m->end - m->start, true, out);
  }
  return kAxErrorAttributeUnsupported;
}

int32_t SimAccessibility::perform_action(const AxElement& e, std::string_view action) {
  if (e.kind == AxKind::Element) {
    if (int32_t rc = reach_element(e); rc != kAxErrorSuccess) return rc;
    if (action != "AXPress") return kAxErrorActionUnsupported;
    if (e.index == kCloseButtonIndex) return apps_window_close(e.window) ? kAxErrorSuccess : kAxErrorInvalidUIElement;
    if (!apps_element(e.window, e.index)) return kAxErrorInvalidUIElement;
    return apps_element_press(e.window, e.index) ? kAxErrorSuccess : kAxErrorActionUnsupported;
  }
  std::optional<AppSnapshot> app;
  if (int32_t rc = reach(e, app); rc != kAxErrorSuccess) return rc;
  if (e.kind == AxKind::Window && action == "AXRaise") {
    return apps_window_raise(e.window) ? kAxErrorSuccess : kAxErrorInvalidUIElement;
  }
  return kAxErrorActionUnsupported;
}

int32_t SimAccessibility::get_window(const AxElement& e, int32_t& number) {
  count_call();
  if (e.kind != AxKind::Window) return kAxErrorIllegalArgument;
  number = e.window;
  return kAxErrorSuccess;
}

int ax_call_count() {
  auto& c = call_counts();
  std::lock_guard g(c.mu);
  int total = c.ended + c.after_end.load();
  for (const auto* n : c.running) total += n->load(std::memory_order_relaxed);
  return total;
}

}  // namespace quillon::platform::host
