#pragma once
// A plain HTTP/1.1 client over a loopback socket, for the web view's tests: one request with
// "Connection: close" read to its end, and a live-events reader that takes the chunked stream
// apart. Raw sockets as well, for the requests no well-behaved client sends.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "loopback_socket.h"

namespace linovex::testing {

struct HttpReply {
    int status = 0;  // 0: no answer
    std::map<std::string, std::string> headers;  // names in lower case
    std::string body;
    std::string header(const std::string& name) const {
        const auto found = headers.find(name);
        return found == headers.end() ? std::string() : found->second;
    }
};

inline bool sendAll(int fd, const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

// receiveSome: what arrives within limit (appended to into); false at the end of the stream
// (or an error), true when it is still open.
inline bool receiveSome(int fd, std::string& into, std::chrono::milliseconds limit) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(limit.count())) <= 0) return true;
    char buffer[65536];
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) return false;
    into.append(buffer, static_cast<std::size_t>(n));
    return true;
}

// closedWithin: the server ends the connection within limit (the bytes before are read away).
inline bool closedWithin(int fd, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    std::string ignored;
    while (std::chrono::steady_clock::now() < end) {
        if (!receiveSome(fd, ignored, std::chrono::milliseconds(50))) return true;
        ignored.clear();
    }
    return false;
}

inline std::string lower(std::string text) {
    for (char& c : text) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    return text;
}

// parseReply: the status line, the headers and the body of a whole answer (Content-Length or
// the end of the stream).
inline HttpReply parseReply(const std::string& raw) {
    HttpReply reply;
    const auto headEnd = raw.find("\r\n\r\n");
    if (raw.rfind("HTTP/1.", 0) != 0 || headEnd == std::string::npos) return reply;
    reply.status = std::stoi(raw.substr(9, 3));
    std::size_t at = raw.find("\r\n") + 2;
    while (at < headEnd) {
        const auto end = raw.find("\r\n", at);
        const std::string line = raw.substr(at, end - at);
        const auto colon = line.find(':');
        if (colon != std::string::npos) {
            std::string value = line.substr(colon + 1);
            while (!value.empty() && value.front() == ' ') value.erase(0, 1);
            reply.headers[lower(line.substr(0, colon))] = value;
        }
        at = end + 2;
    }
    reply.body = raw.substr(headEnd + 4);
    return reply;
}

// request: one request (method, path, extra header lines each ending in CRLF) to 127.0.0.1:port,
// read to the end of the connection (10 s at most).
inline HttpReply request(std::uint16_t port, const std::string& method, const std::string& path,
                         const std::string& headers = "") {
    const int fd = connectTo(port);
    if (fd < 0) return {};
    sendAll(fd, method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" + headers + "\r\n");
    std::string raw;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < end && receiveSome(fd, raw, std::chrono::milliseconds(100))) {
    }
    ::close(fd);
    return parseReply(raw);
}

inline HttpReply get(std::uint16_t port, const std::string& path, const std::string& headers = "") {
    return request(port, "GET", path, headers);
}

// EventReader: GET /api/events; the events as "name\ndata" in the order they came.
class EventReader {
public:
    explicit EventReader(std::uint16_t port, const std::string& headers = "", int receiveBuffer = 0)
        : fd_(connectTo(port, receiveBuffer)) {
        if (fd_ >= 0) sendAll(fd_, "GET /api/events HTTP/1.1\r\nHost: 127.0.0.1\r\n" + headers + "\r\n");
    }
    ~EventReader() {
        if (fd_ >= 0) ::close(fd_);
    }
    EventReader(const EventReader&) = delete;
    EventReader& operator=(const EventReader&) = delete;

    int fd() const { return fd_; }
    const std::string& head() const { return head_; }
    bool ended() const { return ended_; }

    // next: the next event ("name\ndata") within limit, "" when none came (ended() tells why).
    std::string next(std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        const auto end = std::chrono::steady_clock::now() + limit;
        for (;;) {
            if (const auto block = body_.find("\n\n"); block != std::string::npos) {
                std::string text = body_.substr(0, block);
                body_.erase(0, block + 2);
                if (text.rfind(":", 0) == 0) continue;  // a comment (keep-alive)
                std::string name;
                std::string data;
                std::size_t at = 0;
                while (at <= text.size()) {
                    auto lineEnd = text.find('\n', at);
                    if (lineEnd == std::string::npos) lineEnd = text.size();
                    const std::string line = text.substr(at, lineEnd - at);
                    if (line.rfind("event: ", 0) == 0) name = line.substr(7);
                    if (line.rfind("data: ", 0) == 0) data = line.substr(6);
                    at = lineEnd + 1;
                }
                return name + "\n" + data;
            }
            if (ended_ || std::chrono::steady_clock::now() >= end) return {};
            if (!receiveSome(fd_, raw_, std::chrono::milliseconds(20))) ended_ = true;
            unchunk();
        }
    }

private:
    void unchunk() {
        if (head_.empty()) {
            const auto end = raw_.find("\r\n\r\n");
            if (end == std::string::npos) return;
            head_ = raw_.substr(0, end + 4);
            raw_.erase(0, end + 4);
        }
        for (;;) {
            const auto lineEnd = raw_.find("\r\n");
            if (lineEnd == std::string::npos) return;
            const std::size_t size = std::stoul(raw_.substr(0, lineEnd), nullptr, 16);
            if (raw_.size() < lineEnd + 2 + size + 2) return;
            body_ += raw_.substr(lineEnd + 2, size);
            raw_.erase(0, lineEnd + 2 + size + 2);
        }
    }

    int fd_ = -1;
    std::string raw_;
    std::string head_;
    std::string body_;
    bool ended_ = false;
};

}  // namespace linovex::testing
