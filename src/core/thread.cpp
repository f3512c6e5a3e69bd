#include "core/thread.h"

#include <pthread.h>

#include <cstring>

namespace quillon::core {

struct NamedThread::Handle {
  pthread_t tid;
};

namespace {
struct Start {
  std::string name;
  std::function<void()> fn;
};

void* thread_main(void* arg) {
  std::unique_ptr<Start> start(static_cast<Start*>(arg));
  pthread_setname_np(pthread_self(), start->name.substr(0, 15).c_str());
  start->fn();
  return nullptr;
}
}  // namespace

NamedThread::NamedThread(NamedThread&& o) noexcept = default;
NamedThread& NamedThread::operator=(NamedThread&& o) noexcept {
  if (this != &o) {
    detach();
    handle_ = std::move(o.handle_);
    name_ = std::move(o.name_);
  }
  return *this;
}
NamedThread::~NamedThread() { detach(); }

void NamedThread::join() {
  if (!handle_) return;
  pthread_join(handle_->tid, nullptr);
  handle_.reset();
}

void NamedThread::detach() {
  if (!handle_) return;
  pthread_detach(handle_->tid);
  handle_.reset();
}

Result<NamedThread> spawn_thread(std::string name, size_t stack_size, std::function<void()> fn) {
  pthread_attr_t attr;
  if (int rc = pthread_attr_init(&attr); rc != 0) return err(std::strerror(rc));
  if (int rc = pthread_attr_setstacksize(&attr, stack_size); rc != 0) {
    pthread_attr_destroy(&attr);
    return err(std::strerror(rc));
  }
  auto start = std::make_unique<Start>(Start{name, std::move(fn)});
  pthread_t tid;
  int rc = pthread_create(&tid, &attr, thread_main, start.get());
  pthread_attr_destroy(&attr);
  if (rc != 0) return err(std::strerror(rc));
  start.release();
  NamedThread t;
  t.handle_ = std::make_unique<NamedThread::Handle>(NamedThread::Handle{tid});
  t.name_ = std::move(name);
  return t;
}

Status spawn_detached(std::string name, std::function<void()> fn, size_t stack_size) {
  auto t = spawn_thread(std::move(name), stack_size, std::move(fn));
  if (!t) return std::move(t).take_error();
  t->detach();
  return {};
}

std::string current_thread_name() {
  char buf[32] = {0};
  pthread_getname_np(pthread_self(), buf, sizeof buf);
  return buf;
}

}  // namespace quillon::core
