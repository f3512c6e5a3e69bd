// The receive side of a file transfer over a direct session: an Offer is
// accepted or refused (tether off 5, over the size limit 1, busy 2, no
// receive folder or part file 3), Chunks go straight to "<name>.<id hex>.part"
// in the receive folder (created exclusively, never through a link) and into
// a running SHA-256, and a Done checks size and digest (4 on a mismatch),
// syncs the part file and renames it to the first free name ("report.pdf",
// "report (2).pdf", … "report (9999).pdf", then "report (<unix time>).pdf")
// without ever replacing a file, then marks it quarantined and answers 0.
// A stream past its size fails with 6, a write or save failure with 3; a
// Cancel or a connection that ends drops the transfer without a Result. In
// every end state no part file remains.
//
// At most one transfer per sending device (two devices may send at once).
// The table lock is held for a chunk's write and never across logging,
// feedback, the indicator or a send. Log target "tether"; a peer is named by
// the first 6 characters of its fingerprint, its data by lengths only.
// Any thread (one session's messages arrive in order on its reader).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "core/env.h"
#include "core/result.h"
#include "tether/files/message.h"
#include "tether/inbox/transfer_indicator.h"

namespace quillon::tether {

// The session a message came on, as the receive side sees it.
struct SessionPeer {
  std::string fingerprint;
  uint64_t serial = 0;
  // Sends one message on that session.
  std::function<core::Status(const TetherMessage&)> send;
};

// What the receive side uses of the rest of tether. Every member is required.
struct ReceiveOps {
  // Whether tether is available (signed in, verified, switched on).
  std::function<bool()> available;
  // The sender's label: its phone-book label when not blank, else "device".
  std::function<std::string(const std::string& fingerprint)> sender_label;
  std::function<core::Path()> receive_dir;
  std::function<uint64_t()> max_bytes;
  // The action-feedback popup ("ok" or "fail").
  std::function<void(std::string_view style, const std::string& text)> feedback;
  std::function<void(TransferDir)> begin;
  std::function<void(TransferDir, uint64_t done, uint64_t total)> progress;
  std::function<void(TransferDir, bool success)> finish;
};

class FileReceiver {
 public:
  explicit FileReceiver(ReceiveOps ops);
  ~FileReceiver();
  FileReceiver(const FileReceiver&) = delete;
  FileReceiver& operator=(const FileReceiver&) = delete;

  void offer(const SessionPeer& from, const OfferMsg& m);
  // Takes the chunk's data for the running digest.
  void chunk(const SessionPeer& from, ChunkMsg m);
  void done(const SessionPeer& from, const DoneMsg& m);
  void cancel(const SessionPeer& from, const CancelMsg& m);
  // The session `serial` of the device ended: its transfer on that session
  // is dropped ("✗ Incoming file interrupted").
  void connection_ended(const std::string& fingerprint, uint64_t serial);
  // Drops every running transfer (tether stopping, a sign-out or a change
  // of user): no Result, no feedback, no part file left. Answers how many.
  size_t clear();
  // Transfers running now.
  size_t running();

 private:
  struct Incoming;
  std::shared_ptr<Incoming> take_if(const std::string& fingerprint, uint64_t id);
  void fail(const SessionPeer& from, const std::shared_ptr<Incoming>& t, uint8_t status, const std::string& reason);
  void refuse(const SessionPeer& from, uint64_t id, uint8_t status, const std::string& reason);
  void drop_part(Incoming& t);

  ReceiveOps ops_;
  std::mutex mu_;
  std::map<std::string, std::shared_ptr<Incoming>, std::less<>> table_;
};

}  // namespace quillon::tether
