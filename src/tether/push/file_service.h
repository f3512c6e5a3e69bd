// The file transfer of the running program: the one file receiver and the
// outgoing result waiters, each made at first use with tether's real parts
// (the settings, the phone book, the action feedback and the transfer
// indicator). The session reader hands them the file messages. Any thread.
#pragma once

#include "tether/files/file_receiver.h"
#include "tether/files/result_waiters.h"

namespace quillon::tether {

FileReceiver& tether_file_receiver();
ResultWaiters& tether_result_waiters();

}  // namespace quillon::tether
