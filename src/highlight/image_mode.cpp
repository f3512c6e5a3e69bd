// Image mode: the image regions that detection lists are labelled; typing a
// label picks one (its pixels to the pasteboard), Space with a label drills
// into its parts, Backspace goes back up the drill stack. Detection and the
// copy are ports: on this platform both answer that they are not available,
// and image mode shows "images: none".
#include <utility>

#include "app/logger.h"
#include "core/utf8.h"
#include "highlight/highlight.h"
#include "windows/hint_labels.h"

namespace quillon::highlight {

namespace {

inline constexpr std::chrono::milliseconds kImageCopyDelay{60};

ScopeWord rect_of(const ImageRegion& r) { return {"", r.x, r.y, r.w, r.h}; }

std::string size_of(const ImageRegion& r) { return std::to_string(r.w) + "x" + std::to_string(r.h); }

bool starts_with(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

}  // namespace

std::vector<ImageRegion> Highlight::images() const {
  std::lock_guard g(images_mu_);
  return images_;
}

size_t Highlight::drill_depth() const {
  std::lock_guard g(images_mu_);
  return drill_stack_.size();
}

void Highlight::image_reset() {
  image_gen_.fetch_add(1);
  std::lock_guard g(images_mu_);
  images_.clear();
  drill_stack_.clear();
  drillable_.clear();
  drill_capture_.reset();
}

std::vector<uint8_t> Highlight::drillable_flags(const std::vector<ImageRegion>& list) const {
  std::shared_ptr<const ImageCapture> cap;
  {
    std::lock_guard g(images_mu_);
    cap = drill_capture_;
  }
  std::vector<uint8_t> out(list.size(), 0);
  if (!cap) return out;
  for (size_t i = 0; i < list.size(); ++i) out[i] = image_region_children(*cap, list[i]).size() > 1 ? 1 : 0;
  return out;
}

void Highlight::start_images() {
  image_reset();
  set_state({Kind::Images, "", std::nullopt});
  emit_clear();
  emit_state();
  image_detect();
}

void Highlight::image_detect() {
  const uint32_t gen = image_gen_.load();
  auto st = ports_.spawn("highlight-detect", [this, gen] {
    auto found = ports_.detect_images();
    if (image_gen_.load() != gen || state().kind != Kind::Images) return;
    if (!found.ok()) {
      ports_.log(app::LogLevel::Info, "highlight/images", "detect failed: " + found.error());
      std::lock_guard g(images_mu_);
      drill_capture_.reset();
      images_.clear();
      drillable_.clear();
    } else if (!found->regions.empty()) {
      ports_.log(app::LogLevel::Info, "highlight/images",
                 "detected " + std::to_string(found->regions.size()) + " image region(s)");
      {
        std::lock_guard g(images_mu_);
        drill_capture_ = found->capture;
        images_ = found->regions;
        drill_stack_.clear();
      }
      auto flags = drillable_flags(found->regions);
      std::lock_guard g(images_mu_);
      drillable_ = std::move(flags);
    } else {
      ports_.log(app::LogLevel::Info, "highlight/images", "no images detected");
      std::lock_guard g(images_mu_);
      images_.clear();
      drillable_.clear();
    }
    image_redraw();
    emit_state();
  });
  if (!st) ports_.log(app::LogLevel::Warn, "highlight/images", "detect: thread not started: " + st.error());
}

void Highlight::image_redraw() {
  std::vector<ImageRegion> list;
  std::vector<uint8_t> drillable;
  {
    std::lock_guard g(images_mu_);
    list = images_;
    drillable = drillable_;
  }
  if (list.empty()) return emit_clear();
  const std::string typed = state().text;
  const auto labels = windows::hint_labels_assign(list.size(), kLabelledAlphabet);
  std::vector<ScopeWord> rects;
  std::vector<std::string> shown;
  std::vector<size_t> drill;
  for (size_t i = 0; i < list.size() && i < labels.size(); ++i) {
    if (!starts_with(labels[i], typed)) continue;
    if (i < drillable.size() && drillable[i]) drill.push_back(rects.size());
    rects.push_back(rect_of(list[i]));
    shown.push_back(labels[i]);
  }
  emit_highlights(rects, shown, {}, drill, true);
}

void Highlight::image_key(char32_t ch, bool space) {
  const std::vector<ImageRegion> list = images();
  if (list.empty()) return;
  const auto labels = windows::hint_labels_assign(list.size(), kLabelledAlphabet);
  const std::string typed = state().text + core::u32_to_utf8(std::u32string(1, ch));
  for (size_t i = 0; i < list.size() && i < labels.size(); ++i) {
    if (labels[i] != typed) continue;
    const ImageRegion image = list[i];
    if (space) {
      std::shared_ptr<const ImageCapture> cap;
      {
        std::lock_guard g(images_mu_);
        cap = drill_capture_;
      }
      auto children = cap ? image_region_children(*cap, image) : std::vector<ImageRegion>{};
      if (children.size() >= 2) {
        ports_.log(app::LogLevel::Info, "highlight/images",
                   "drill " + size_of(image) + " \u2192 " + std::to_string(children.size()) + " children");
        auto flags = drillable_flags(children);
        {
          std::lock_guard g(images_mu_);
          drill_stack_.push_back(images_);
          images_ = std::move(children);
          drillable_ = std::move(flags);
        }
        set_state({Kind::Images, "", std::nullopt});
        image_redraw();
        emit_state();
        return;
      }
      ports_.log(app::LogLevel::Info, "highlight/images", "drill " + size_of(image) + " terminal \u2192 capture");
    }
    set_state({});
    image_pick(image, true);
    return;
  }
  bool any = false;
  for (size_t i = 0; i < labels.size() && !any; ++i) any = starts_with(labels[i], typed);
  set_state({Kind::Images, any ? typed : "", std::nullopt});
  image_redraw();
  emit_state();
}

void Highlight::image_backspace() {
  HighlightState s = state();
  if (!s.text.empty()) {
    auto cps = core::utf8_to_u32(s.text);
    cps.pop_back();
    s.text = core::u32_to_utf8(cps);
    set_state(s);
    image_redraw();
    emit_state();
    return;
  }
  std::optional<std::vector<ImageRegion>> up;
  {
    std::lock_guard g(images_mu_);
    if (!drill_stack_.empty()) {
      up = std::move(drill_stack_.back());
      drill_stack_.pop_back();
    }
  }
  if (up) {
    // One drill level up.
    auto flags = drillable_flags(*up);
    {
      std::lock_guard g(images_mu_);
      images_ = std::move(*up);
      drillable_ = std::move(flags);
    }
    set_state({Kind::Images, "", std::nullopt});
    image_redraw();
    emit_state();
    return;
  }
  image_gen_.fetch_add(1);
  {
    std::lock_guard g(images_mu_);
    images_.clear();
    drillable_.clear();
    drill_capture_.reset();
  }
  set_state({});
  emit_clear();
  emit_state();
}

void Highlight::image_pick(const ImageRegion& image, bool stay) {
  busy_begin("highlight-image", [this, image, stay] {
    emit_clear();
    ports_.sleep(kImageCopyDelay);
    if (auto st = ports_.copy_image(image); st)
      ports_.log(app::LogLevel::Info, "highlight/images", "copied image " + size_of(image) + " to clipboard");
    else
      ports_.log(app::LogLevel::Info, "highlight/images", "image copy failed: " + st.error());
    emit_highlights({rect_of(image)}, {}, {0}, {}, true);
    if (!active()) return;
    if (stay) {
      set_state({Kind::Images, "", std::nullopt});
      image_reset();
      ports_.sleep(kLeaveDelay);
      emit_clear();
      emit_state();
      scope_probe();
      image_detect();
    } else {
      ports_.sleep(kLeaveDelay);
      exit();
    }
  });
}

}  // namespace quillon::highlight
