#include "core/thread.h"

#include <pthread.h>
#include <sys/prctl.h>

#include <cstring>

namespace quillon::core {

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

NamedThread::NamedThread(NamedThread&& o) noexcept
    : tid_(o.tid_), joinable_(o.joinable_), name_(std::move(o.name_)) {
  o.joinable_ = false;
}

NamedThread& NamedThread::operator=(NamedThread&& o) noexcept {
  if (this != &o) {
    detach();
    tid_ = o.tid_;
    joinable_ = o.joinable_;
    name_ = std::move(o.name_);
    o.joinable_ = false;
  }
  return *this;
}
NamedThread::~NamedThread() { detach(); }

void NamedThread::join() {
  if (!joinable_) return;
  pthread_join(tid_, nullptr);
  joinable_ = false;
}

void NamedThread::detach() {
  if (!joinable_) return;
  pthread_detach(tid_);
  joinable_ = false;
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
  // Named here as well, so the name is in place when spawn returns even if
  // the new thread has not run yet (the thread names itself too; a thread
  // that already ended cannot be renamed, which does not matter).
  pthread_setname_np(tid, name.substr(0, 15).c_str());
  NamedThread t;
  t.tid_ = tid;
  t.joinable_ = true;
  t.name_ = std::move(name);
  return t;
}

Status spawn_detached(std::string name, std::function<void()> fn, size_t stack_size) {
  auto t = spawn_thread(std::move(name), stack_size, std::move(fn));
  if (!t) return std::move(t).take_error();
  t->detach();
  return {};
}

void run_parts(size_t parts, const std::string& name, const std::function<void(size_t)>& fn) {
  std::vector<NamedThread> threads;
  std::vector<size_t> here;
  for (size_t p = 1; p < parts; ++p) {
    auto t = spawn_thread(name, kDefaultThreadStack, [&fn, p] { fn(p); });
    if (t) threads.push_back(std::move(*t));
    else here.push_back(p);
  }
  if (parts > 0) fn(0);
  for (size_t p : here) fn(p);
  for (auto& t : threads) t.join();
}

std::string current_thread_name() {
  char buf[32] = {0};
  pthread_getname_np(pthread_self(), buf, sizeof buf);
  return buf;
}

PreciseTimers::PreciseTimers() {
  const int slack = prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0);
  if (slack > 1 && prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0) == 0) previous_ = slack;
}

PreciseTimers::~PreciseTimers() {
  if (previous_ > 0) (void)prctl(PR_SET_TIMERSLACK, static_cast<unsigned long>(previous_), 0, 0, 0);
}

}  // namespace quillon::core
