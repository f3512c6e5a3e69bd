// Entry and exit, the key queue and its drain, and the operations that run
// on threads of their own (scope probe, range capture, click pick).
#include <utility>

#include "app/logger.h"
#include "core/clock.h"
#include "core/console.h"
#include "core/utf8.h"
#include "highlight/highlight.h"

namespace quillon::highlight {

HighlightState Highlight::state() const {
  std::lock_guard g(state_mu_);
  return state_;
}

void Highlight::set_state(HighlightState s) {
  std::lock_guard g(state_mu_);
  state_ = std::move(s);
}

Invoker Highlight::invoker() const {
  std::lock_guard g(invoker_mu_);
  return invoker_;
}

size_t Highlight::queued() const {
  std::lock_guard g(queue_mu_);
  return madness::queued_presses(queue_.entries());
}

std::vector<LabelledWord> Highlight::labelled() const {
  std::lock_guard g(labelled_mu_);
  return labelled_.value_or(std::vector<LabelledWord>{});
}

bool Highlight::takes_text() const {
  if (!active()) return false;
  const Kind k = state().kind;
  return k == Kind::Query || k == Kind::Click || k == Kind::Range || k == Kind::Images;
}

HighlightState Highlight::entry_state() const {
  HighlightState s;
  if (ports_.settings().autoinit_query) s.kind = Kind::Query;
  return s;
}

void Highlight::enter(Invoker invoker) {
  if (active_.exchange(true)) return;
  {
    std::lock_guard g(invoker_mu_);
    invoker_ = invoker;
  }
  set_state(entry_state());
  gen_.store(ports_.show());
  emit_state();
  scope_probe();
  core::print_out("[Highlight] ENTERED (invoker={})", invoker_name(invoker));
}

void Highlight::drop_scope() {
  probe_gen_.fetch_add(1);
  ports_.scope_set(std::nullopt);
}

void Highlight::exit() {
  if (!active_.exchange(false)) return;
  clear_queue("on exit");
  ports_.hide_before_state();
  set_state({});
  click_kind_.store(0);
  drop_scope();
  {
    std::lock_guard g(labelled_mu_);
    labelled_.reset();
  }
  image_reset();
  emit_clear();
  emit_state();
  ports_.hide_after_state();
  core::print_out("[Highlight] EXITED");
}

void Highlight::overlay_ready(const std::string& label) {
  if (active() && label.rfind("command-overlay-", 0) == 0) emit_state();
}

void Highlight::clear_queue(const char* why) {
  size_t n = 0;
  {
    std::lock_guard g(queue_mu_);
    n = queue_.size();
    queue_.clear();
  }
  if (n > 0) ports_.log(app::LogLevel::Info, "highlight", "queue: cleared " + std::to_string(n) + " entries " + why);
}

// A live key waits while an operation runs or queued keys are replayed.
// True when it was queued (or dropped).
bool Highlight::enqueue(const HighlightKey& k) {
  madness::PushResult r;
  {
    std::lock_guard g(queue_mu_);
    if (busy_.load() == 0 && !draining_.load() && queue_.empty()) return false;
    madness::QueuedKey q;
    q.key = k.key;
    q.payload = k.payload;
    q.enqueued = core::clock().now();
    q.ch = k.ch.value_or(madness::kNoChar);
    q.ctrl = k.ctrl;
    q.alt = k.alt;
    q.shift = k.shift;
    q.cmd = k.cmd;
    q.space = k.space;
    r = queue_.push(q);
  }
  if (r == madness::PushResult::Dropped) {
    ports_.log(app::LogLevel::Warn, "highlight",
        "queue: full at " + std::to_string(madness::kQueueCapacity) + " entries, key dropped");
    ports_.cue("10");
  }
  return true;
}

bool Highlight::busy_begin(const std::string& name, std::function<void()> body) {
  busy_.fetch_add(1);
  auto st = ports_.spawn(name, [this, body = std::move(body)] {
    body();
    busy_end();
  });
  if (!st) {
    ports_.log(app::LogLevel::Warn, "highlight", name + ": thread not started: " + st.error());
    busy_end();
    return false;
  }
  return true;
}

void Highlight::busy_end() {
  if (busy_.fetch_sub(1) != 1) return;
  if (ports_.mode_active("madness")) ports_.madness_probe_kick();
  for (;;) {
    if (draining_.exchange(true)) return;
    size_t replayed = 0;
    while (active() && busy_.load() == 0) {
      std::optional<madness::QueuedKey> next;
      {
        std::lock_guard g(queue_mu_);
        if (queue_.empty()) break;
        if (queue_.oldest_stale(core::clock().now())) {
          const size_t n = queue_.size();
          queue_.clear();
          set_state({});
          ports_.log(app::LogLevel::Info, "highlight", "queue: discarded " + std::to_string(n) + " entries (stale)");
          next.reset();
          ports_.cue("10");
          break;
        }
        next = queue_.take_one();
      }
      if (!next) break;
      HighlightKey k{next->key, next->payload, std::nullopt, next->ctrl, next->alt, next->shift, next->cmd,
                     next->space};
      if (next->ch != madness::kNoChar) k.ch = next->ch;
      ++replayed;
      handle_key(k, true);
    }
    if (!active()) clear_queue("on exit");
    if (replayed > 0) ports_.log(app::LogLevel::Info, "highlight", "queue: drained " + std::to_string(replayed) + " entries");
    bool again = false;
    {
      std::lock_guard g(queue_mu_);
      draining_.store(false);
      again = active() && busy_.load() == 0 && !queue_.empty();
    }
    if (!again) return;
  }
}

void Highlight::scope_probe() {
  const uint32_t gen = probe_gen_.fetch_add(1) + 1;
  busy_begin("highlight-probe", [this, gen] {
    madness::ScreenCapture cap = ports_.recognise(kProbeLimitMs);
    if (probe_gen_.load() != gen || !active()) return;
    if (!cap.ok) {
      ports_.log(app::LogLevel::Info, "highlight/scope", "probe failed: " + cap.error);
      return;
    }
    ports_.log(app::LogLevel::Info, "highlight/scope",
        "probe ok: words=" + std::to_string(cap.words.size()) + " source=" + cap.source);
    ports_.scope_set(std::move(cap.words));
    const HighlightSettings s = ports_.settings();
    const Kind k = state().kind;
    if (s.labeled_query && (k == Kind::Query || k == Kind::Click || k == Kind::Range)) {
      label_scope();
      label_filter();
      emit_state();
    } else if (!autopick(s)) {
      redraw();
    }
  });
}

void Highlight::capture_text(const ScopeWord& anchor, const ScopeWord& end, bool stay) {
  busy_begin("highlight-capture", [this, anchor, end, stay] {
    emit_highlights({anchor, end}, {}, {0, 1}, {}, false);
    const auto scope = ports_.scope();
    const std::vector<ScopeWord> words = scope ? scope->words : std::vector<ScopeWord>{};
    auto text = ports_.range_copy(anchor, end, words);
    if (text)
      ports_.log(app::LogLevel::Info, "highlight/capture",
          "captured " + std::to_string(core::utf8_char_count(*text)) + " chars");
    else
      ports_.log(app::LogLevel::Info, "highlight/capture", "capture returned no text (both strategies failed)");
    if (!active()) return;
    if (stay) {
      set_state(entry_state());
      drop_scope();
      ports_.sleep(kRecaptureDelay);
      redraw();
      emit_state();
      scope_probe();
    } else {
      ports_.sleep(kLeaveDelay);
      exit();
    }
  });
}

void Highlight::click_pick(const ScopeWord& word, bool stay) {
  busy_begin("highlight-click", [this, word, stay] {
    emit_clear();
    ports_.sleep(kClickFlashDelay);
    emit_highlights({word}, {}, {0}, {}, false);
    // The word is clicked with the kind the buffer shows, at its centre.
    if (auto st = ports_.click(click_kind(), word.x + word.w / 2, word.y + word.h / 2); !st)
      ports_.log(app::LogLevel::Info, "highlight", "click failed: " + st.error());
    if (!active()) return;
    if (stay) {
      set_state({Kind::Click, "", std::nullopt});
      drop_scope();
      ports_.sleep(kLeaveDelay);
      emit_clear();
      emit_state();
      scope_probe();
    } else {
      ports_.sleep(kLeaveDelay);
      exit();
    }
  });
}

}  // namespace quillon::highlight
