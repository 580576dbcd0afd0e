// A small HTTP server on 127.0.0.1 with a port the kernel picks, run on a thread of the test that
// makes it. Each request's target goes to a handler that says what to send back: a reply, a reply
// without a length (the body then ends when the connection closes), or silence (the connection
// stays open and nothing is ever sent).
#pragma once

#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace yftest {

class LoopbackHttpServer {
public:
    struct Reply {
        int status = 200;
        std::string body;
        std::vector<std::string> headers;  // "Name: value"
        bool announceLength = true;
        bool silent = false;

        static Reply with(int status, std::string body = {}) {
            Reply r;
            r.status = status;
            r.body = std::move(body);
            return r;
        }
        static Reply ok(std::string body) { return with(200, std::move(body)); }
        // The body ends when the connection closes.
        static Reply unannounced(std::string body) {
            Reply r = ok(std::move(body));
            r.announceLength = false;
            return r;
        }
        static Reply redirect(const std::string& location) {
            Reply r = with(302);
            r.headers.push_back("Location: " + location);
            return r;
        }
        static Reply silence() {
            Reply r;
            r.silent = true;
            return r;
        }
    };
    using Handler = std::function<Reply(const std::string& target)>;

    explicit LoopbackHttpServer(Handler handler) : handler_(std::move(handler)) {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener_, 16) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0 || ::pipe(stop_) != 0)
            throw std::runtime_error("cannot start the loopback server");
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve(); });
    }

    ~LoopbackHttpServer() {
        (void)!::write(stop_[1], "x", 1);
        thread_.join();
        for (int fd : held_) ::close(fd);
        ::close(listener_);
        ::close(stop_[0]);
        ::close(stop_[1]);
    }

    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    int port() const { return port_; }
    std::string hostAndPort() const { return "127.0.0.1:" + std::to_string(port_); }
    std::string base() const { return "http://" + hostAndPort(); }

    // The request targets received so far ("/path?query"), in order.
    std::vector<std::string> targets() const {
        std::lock_guard lock(lock_);
        return targets_;
    }

private:
    // Waits for fd to be readable; false when the server is being stopped.
    bool waitReadable(int fd) {
        pollfd fds[2] = {{fd, POLLIN, 0}, {stop_[0], POLLIN, 0}};
        while (::poll(fds, 2, -1) < 0) {
        }
        return !(fds[1].revents & POLLIN);
    }

    void serve() {
        while (waitReadable(listener_)) {
            const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) continue;
            std::string head;
            char buffer[4096];
            while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536 && waitReadable(client)) {
                const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
                if (n <= 0) break;
                head.append(buffer, static_cast<std::size_t>(n));
            }
            const std::size_t start = head.find(' ');
            const std::size_t end = head.find(' ', start + 1);
            const std::string target = start == std::string::npos || end == std::string::npos
                                           ? std::string()
                                           : head.substr(start + 1, end - start - 1);
            {
                std::lock_guard lock(lock_);
                targets_.push_back(target);
            }
            const Reply reply = handler_(target);
            if (reply.silent) {
                held_.push_back(client);
                continue;
            }
            std::string out = "HTTP/1.1 " + std::to_string(reply.status) + " Whatever\r\nConnection: close\r\n";
            if (reply.announceLength) out += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
            for (const std::string& h : reply.headers) out += h + "\r\n";
            out += "\r\n" + reply.body;
            // The client may hang up early (a size cap); MSG_NOSIGNAL keeps that from ending the test.
            std::string_view rest = out;
            while (!rest.empty()) {
                const ssize_t n = ::send(client, rest.data(), rest.size(), MSG_NOSIGNAL);
                if (n <= 0) break;
                rest.remove_prefix(static_cast<std::size_t>(n));
            }
            ::close(client);
        }
    }

    Handler handler_;
    int listener_ = -1;
    int stop_[2] = {-1, -1};
    int port_ = 0;
    std::vector<int> held_;
    mutable std::mutex lock_;
    std::vector<std::string> targets_;
    std::thread thread_;
};

}  // namespace yftest
