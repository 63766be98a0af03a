#pragma once

// The runtime's Asio objects, for the server and the client; only .cpp files include this.

#include <boost/asio/io_context.hpp>
#include <boost/asio/thread_pool.hpp>

#include "net/runtime.h"

namespace kolibrant::runtime {

boost::asio::io_context& io();
boost::asio::thread_pool& pool();

}  // namespace kolibrant::runtime
