/*
 * Opens a non-blocking TCP listening socket on a numeric address and reports the address and port
 * that were really bound. The host text is tried as IPv4, then as IPv6, and the match decides the
 * socket's family. On failure the result keeps fd -1 and error says why; on success the caller
 * owns the descriptor.
 */
#include "events/listening_socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace linovex {

ListeningSocket openListeningSocket(const EventServerAddress& address, int backlog, bool v6Only, std::string& error) {
    ListeningSocket out;
    sockaddr_storage storage{};
    socklen_t length = 0;
    int family = AF_INET;
    // Both pointers view the same storage, which is large enough for either form; length records
    // which one bind gets.
    auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
    if (inet_pton(AF_INET, address.host.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(address.port);
        length = sizeof *v4;
    } else if (inet_pton(AF_INET6, address.host.c_str(), &v6->sin6_addr) == 1) {
        family = AF_INET6;
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(address.port);
        length = sizeof *v6;
    } else {
        error = "not a numeric address: " + address.host;
        return out;
    }
    const int fd = ::socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = std::strerror(errno);
        return out;
    }
    // Set before bind, where it takes effect: on Linux it lets a restarted server bind while old
    // connections on the port are still in TIME_WAIT.
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (family == AF_INET6 && v6Only) ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&storage), length) != 0 || ::listen(fd, backlog) != 0) {
        // The text is made before close, which could overwrite errno.
        error = address.host + ":" + std::to_string(address.port) + ": " + std::strerror(errno);
        ::close(fd);
        return out;
    }
    // Read back from the socket because a request for port 0 leaves the choice to the system.
    sockaddr_storage bound{};
    socklen_t boundLength = sizeof bound;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &boundLength);
    out.fd = fd;
    out.port = ntohs(family == AF_INET ? reinterpret_cast<sockaddr_in*>(&bound)->sin_port
                                       : reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port);
    // The address as the system has it ("::1" for "0:0::1").
    char text[INET6_ADDRSTRLEN] = {};
    const void* boundAddress = family == AF_INET
                                   ? static_cast<const void*>(&reinterpret_cast<sockaddr_in*>(&bound)->sin_addr)
                                   : static_cast<const void*>(&reinterpret_cast<sockaddr_in6*>(&bound)->sin6_addr);
    const std::string host = inet_ntop(family, boundAddress, text, sizeof text) != nullptr ? text : address.host;
    // The brackets keep the address apart from a port appended later, as in "[::1]:1012".
    out.host = family == AF_INET6 ? "[" + host + "]" : host;
    return out;
}

}  // namespace linovex
