#pragma once
// openListeningSocket: the TCP socket a server of the monitor's (the line server, the web view)
// listens on, for a numeric address only: no name is looked up.
#include <cstdint>
#include <string>

#include "events/line_server.h"

namespace linovex {

struct ListeningSocket {
    int fd = -1;             // non-blocking, close-on-exec; the caller closes it
    std::uint16_t port = 0;  // the port bound (the system's choice for port 0)
    std::string host;        // the address as the system has it, IPv6 in brackets ("[::1]")
};

// openListeningSocket: fd -1 with error set when the address is no numeric address or cannot
// be bound. v6Only: an IPv6 socket takes no IPv4 connections.
ListeningSocket openListeningSocket(const EventServerAddress& address, int backlog, bool v6Only, std::string& error);

}  // namespace linovex
