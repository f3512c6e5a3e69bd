// The host's native dialogs (open file, save file, message) when no display
// exists to show them: each one waits in a queue, as a person would sit in
// front of it, until the control surface answers the oldest (POST /dialog).
// A dialog is never answered by a time-out.
//
// Any thread. The answer callback runs once, on the thread that answers,
// outside the queue's lock.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/result.h"

namespace quillon::platform::host {

enum class DialogKind { Open, Save, Message };
const char* dialog_kind_name(DialogKind kind);

struct DialogAnswer {
  // The chosen paths; none when the dialog was cancelled.
  std::optional<std::vector<std::string>> paths;
  // The label of the button pressed, when one was named.
  std::optional<std::string> button;
};

struct PendingDialog {
  uint64_t id = 0;
  DialogKind kind = DialogKind::Message;
  std::string title;
};

class HostDialogs {
 public:
  using OnAnswer = std::function<void(const DialogAnswer&)>;

  // Queues a dialog and returns its id.
  uint64_t show(DialogKind kind, std::string title, OnAnswer on_answer);
  // The waiting dialogs, oldest first.
  std::vector<PendingDialog> pending() const;
  // Answers the oldest waiting dialog; fails with "no dialog is waiting".
  core::Result<PendingDialog> answer_oldest(const DialogAnswer& answer);
  // Drops every waiting dialog without answering it (tests).
  void reset();

 private:
  struct Entry {
    PendingDialog info;
    OnAnswer on_answer;
  };
  mutable std::mutex mu_;
  std::vector<Entry> queue_;
  uint64_t next_id_ = 1;
};

HostDialogs& dialogs_host();

}  // namespace quillon::platform::host
