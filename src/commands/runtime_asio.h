// The run time's io_context, for modules that post Asio work or run
// coroutines on it. Include from .cpp files only (Asio is a heavy header).
#pragma once

#include <boost/asio/io_context.hpp>

#include "core/result.h"

namespace quillon::commands {

// The io_context the run time's workers serve, or the error when they could
// not be started.
core::Result<boost::asio::io_context*> runtime_io_context();

}  // namespace quillon::commands
