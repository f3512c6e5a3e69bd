#include "references/thumbnail/thumbnail_queue.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <utility>

#include "app/logger.h"
#include "core/thread.h"
#include "references/thumbnail/thumbnail.h"

namespace quillon::references {

namespace {

struct Queue {
  std::mutex mu;
  std::condition_variable idle;
  std::deque<std::pair<std::string, std::filesystem::path>> jobs;
  bool running = false;  // a worker owns the queue
};

Queue& queue() {
  static auto* q = new Queue();  // never destroyed: the worker may outlive main
  return *q;
}

void log_failure(const std::string& error) {
  app::session_log_line(app::LogLevel::Info, "references/ingest", "thumbnail generation failed: " + error);
}

void render(const std::string& key, const std::filesystem::path& pdf) {
  if (auto thumb = references_render_thumbnail(key, pdf); !thumb) log_failure(thumb.error());
}

void worker() {
  Queue& q = queue();
  std::unique_lock lk(q.mu);
  while (!q.jobs.empty()) {
    auto job = std::move(q.jobs.front());
    q.jobs.pop_front();
    lk.unlock();
    render(job.first, job.second);
    lk.lock();
  }
  q.running = false;
  q.idle.notify_all();
}

}  // namespace

void references_thumbnail_enqueue(std::string key, std::filesystem::path pdf_path) {
  Queue& q = queue();
  std::unique_lock lk(q.mu);
  q.jobs.emplace_back(std::move(key), std::move(pdf_path));
  if (q.running) return;
  q.running = true;
  if (core::spawn_detached("refs-thumb-queue", worker)) return;
  // No thread: render here, as the ingest did before the queue.
  auto job = std::move(q.jobs.back());
  q.jobs.pop_back();
  q.running = false;
  lk.unlock();
  render(job.first, job.second);
}

void references_thumbnail_queue_drop() {
  Queue& q = queue();
  std::unique_lock lk(q.mu);
  q.jobs.clear();
  q.idle.wait(lk, [&] { return !q.running; });
}

void references_thumbnail_queue_wait_idle() {
  Queue& q = queue();
  std::unique_lock lk(q.mu);
  q.idle.wait(lk, [&] { return !q.running && q.jobs.empty(); });
}

}  // namespace quillon::references
