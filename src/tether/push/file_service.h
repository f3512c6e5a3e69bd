// The file transfer of the running program: the one file receiver, the
// outgoing result waiters and the one file pusher, each made at first use
// with tether's real parts (the session table, the settings, the phone book,
// the action feedback and the transfer indicator). The session reader hands
// them the file messages; the push action starts file pushes through them.
// Any thread.
#pragma once

#include <optional>
#include <string>

#include "tether/files/file_receiver.h"
#include "tether/files/result_waiters.h"
#include "tether/push/push_files.h"

namespace quillon::tether {

FileReceiver& tether_file_receiver();
// Drops every incoming transfer; when one was running, the receive
// indicator ends as failed.
void tether_transfers_reset();
ResultWaiters& tether_result_waiters();
FilePusher& tether_file_pusher();

// Sends one message to the device over its direct session; with
// `expected_serial`, only while that session is still the device's ("link
// changed mid-transfer", or "closed" when it has none any more). Without a
// session and without `expected_serial`: not connected. A write error shuts
// the session down ("write: …").
LinkSend tether_link_check(const std::string& fingerprint, std::optional<uint64_t> expected_serial,
                           const TetherMessage& m);

}  // namespace quillon::tether
