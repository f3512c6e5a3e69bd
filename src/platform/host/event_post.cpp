#include "platform/host/event_post.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "core/panic.h"
#include "core/thread.h"
#include "platform/host/apps.h"
#include "platform/host/event_source.h"
#include "platform/host/sim_desktop.h"

namespace quillon::platform::host {

namespace {

struct Pipeline {
  std::mutex mu;
  std::condition_variable queued;
  std::condition_variable processed_cv;
  std::deque<std::pair<uint64_t, EventRef>> queue;
  uint64_t next_ticket = 1;
  uint64_t processed = 0;
  bool started = false;
  bool recording = false;
  std::vector<PostedEvent> recorded;
};

Pipeline& pipeline() {
  static Pipeline* p = new Pipeline;
  return *p;
}

void process(const EventRef& event, uint64_t ticket) {
  if (!event) {
    std::lock_guard g(pipeline().mu);
    pipeline().processed = ticket;
    pipeline().processed_cv.notify_all();
    return;
  }
  auto copy = std::make_shared<Event>(*event);  // the record keeps the event as posted
  hid_state_apply(*event);
  EventRef out = event_taps_process(event);
  if (out) apps_deliver_event(*out);
  auto& p = pipeline();
  std::lock_guard g(p.mu);
  if (p.recording) p.recorded.push_back({copy, out == nullptr});
  p.processed = ticket;
  p.processed_cv.notify_all();
}

void run() {
  auto& p = pipeline();
  for (;;) {
    std::pair<uint64_t, EventRef> item;
    {
      std::unique_lock lk(p.mu);
      p.queued.wait(lk, [&] { return !p.queue.empty(); });
      item = std::move(p.queue.front());
      p.queue.pop_front();
    }
    process(item.second, item.first);
  }
}

}  // namespace

uint64_t SimInput::post(TapLocation, const EventRef& event) {
  auto& p = pipeline();
  std::lock_guard g(p.mu);
  if (!p.started) {
    // The host's own thread, the model of the system's input pipeline: it
    // lives as long as the process, like the system's (not the program's).
    auto st = core::spawn_detached("host-hid", run);
    if (!st.ok()) core::panic("host-hid thread: " + st.error());
    p.started = true;
  }
  uint64_t ticket = p.next_ticket++;
  p.queue.emplace_back(ticket, event);
  p.queued.notify_one();
  return ticket;
}

uint64_t SimInput::post_last_ticket() {
  auto& p = pipeline();
  std::lock_guard g(p.mu);
  return p.next_ticket - 1;
}

bool SimInput::wait_processed(uint64_t ticket, std::chrono::milliseconds limit) {
  auto& p = pipeline();
  std::unique_lock lk(p.mu);
  return p.processed_cv.wait_for(lk, limit, [&] { return p.processed >= ticket; });
}

void event_post_record(bool on) {
  std::lock_guard g(pipeline().mu);
  pipeline().recording = on;
  pipeline().recorded.clear();
}

std::vector<PostedEvent> event_post_take_recorded() {
  std::lock_guard g(pipeline().mu);
  return std::exchange(pipeline().recorded, {});
}

}  // namespace quillon::platform::host
