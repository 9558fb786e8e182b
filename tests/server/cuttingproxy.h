/*
 * Relays every connection accepted on a loopback port to a server port on the loopback address,
 * one message at a time, from a single background thread. The constructor opens the listener and
 * starts run(), which polls the listener, a wake-up pipe and both sockets of each open Pair, and
 * hands readable sockets to relay(). relay() buffers bytes until whole messages have arrived and
 * forwards them. While a cut is armed through arm(), relay() instead closes both sockets of the
 * pair at the first matching commit message. Tests connect to port(), arm a cut, and read hasCut()
 * afterwards.
 */
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace tolva {

// A relay on the loopback address between the program and a PostgreSQL server that cuts the
// connection at a commit, once, when armed: either before the commit reaches the server
// (Request), or after the server committed, before its answer reaches the program (Reply). The
// sessions must not use TLS (sslmode=disable, gssencmode=disable): the relay reads the messages.
class CuttingProxy {
public:
    // None forwards everything; the other two choose which direction's commit message triggers the
    // cut.
    enum class Cut { None, Request, Reply };

    explicit CuttingProxy(int serverPort) : serverPort_(serverPort)
    {
        // Binding to port 0 lets the system pick a free port, and getsockname then reads the
        // chosen port into port_, which sessions connect to.
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a = loopback(0);
        ::bind(listener_, reinterpret_cast<sockaddr *>(&a), sizeof a);
        ::listen(listener_, 8);
        socklen_t size = sizeof a;
        ::getsockname(listener_, reinterpret_cast<sockaddr *>(&a), &size);
        port_ = ntohs(a.sin_port);
        ::pipe(wake_);
        // The thread starts last, once the listener, port and pipe exist, because run() uses all
        // of them.
        thread_ = std::thread([this] { run(); });
    }
    ~CuttingProxy()
    {
        // poll waits with no timeout, so the byte written to the pipe is what wakes the loop to
        // see stop_. The join comes before any close, so the thread never polls a descriptor that
        // has already been closed.
        stop_ = true;
        ::write(wake_[1], "x", 1);
        thread_.join();
        for (Pair &p : pairs_) {
            ::close(p.client);
            ::close(p.server);
        }
        ::close(listener_);
        ::close(wake_[0]);
        ::close(wake_[1]);
    }

    int port() const { return port_; }
    // Atomic because the test thread arms while the relay thread reads cut_. An arm holds for one
    // cut only, since cutPair sets cut_ back to None.
    void arm(Cut cut) { cut_ = cut; }
    // True once a cut has happened and no later arm is still waiting. For example, after
    // arm(Request) and a cut, cuts_ is 1 and cut_ is None again; a second arm makes this false
    // until the next cut.
    bool hasCut() const { return cut_ == Cut::None && cuts_ > 0; }

private:
    // One client connection and the server connection opened for it. Both descriptors become -1
    // once closed; the pair then stays in pairs_ but run() no longer polls it.
    struct Pair {
        int client = -1, server = -1;
        std::string fromServer; // what the server said that is not yet a whole message
        std::string fromClient;
        bool started = false;   // the client's startup message (it has no type byte) has passed
    };

    static sockaddr_in loopback(int port)
    {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return a;
    }

    // Loops over partial sends. MSG_NOSIGNAL makes a send to a closed peer return an error instead
    // of raising SIGPIPE. Returns false on an error or on a send of zero bytes.
    static bool sendAll(int fd, const char *data, size_t size)
    {
        while (size > 0) {
            const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            data += n;
            size -= static_cast<size_t>(n);
        }
        return true;
    }

    // Takes whole messages (a type byte, then a length that counts itself) off the front of `buffer`.
    static std::vector<std::string> messages(std::string &buffer, bool typed = true)
    {
        std::vector<std::string> out;
        for (;;) {
            // Only the startup message is untyped and has just the 4-byte length.
            const size_t head = typed ? 5 : 4;
            if (buffer.size() < head)
                return out;
            uint32_t length = 0;
            std::memcpy(&length, buffer.data() + (typed ? 1 : 0), 4);
            // The length field counts itself but not the type byte. For example, a 'Q' whose
            // length field is 11 takes 12 bytes. An incomplete tail stays in buffer until the next
            // recv adds to it.
            const size_t whole = ntohl(length) + (typed ? 1 : 0);
            if (buffer.size() < whole)
                return out;
            out.push_back(buffer.substr(0, whole));
            buffer.erase(0, whole);
        }
    }

    // Both sides see their connection drop. With Request the commit never reaches the server; with
    // Reply the server has committed but the program never gets the answer.
    void cutPair(Pair &p)
    {
        ::close(p.client);
        ::close(p.server);
        p.client = p.server = -1;
        cut_ = Cut::None;
        ++cuts_;
    }

    void relay(Pair &p, bool fromClient)
    {
        char chunk[65536];
        const ssize_t n = ::recv(fromClient ? p.client : p.server, chunk, sizeof chunk, 0);
        // A closed or failed socket on either side ends the whole pair, so the other side sees the
        // drop too.
        if (n <= 0) {
            ::close(p.client);
            ::close(p.server);
            p.client = p.server = -1;
            return;
        }
        std::string &buffer = fromClient ? p.fromClient : p.fromServer;
        buffer.append(chunk, static_cast<size_t>(n));
        std::vector<std::string> whole;
        // Nothing is forwarded until a whole startup message has arrived. Typed messages that came
        // in the same chunk are parsed right after it, so none wait for another recv.
        if (fromClient && !p.started) {
            whole = messages(buffer, false);
            if (whole.empty())
                return;
            p.started = true;
            for (std::string &m : messages(buffer))
                whole.push_back(std::move(m));
        } else {
            whole = messages(buffer);
        }
        for (const std::string &m : whole) {
            // Byte 5 is the first byte after the type and length, so only a simple query whose
            // text begins with lowercase "commit" matches, and only a command-complete reply whose
            // tag begins with "COMMIT".
            const bool commitAsked = fromClient && m[0] == 'Q' && m.compare(5, 6, "commit") == 0;
            const bool commitDone = !fromClient && m[0] == 'C' && m.compare(5, 6, "COMMIT") == 0;
            if ((commitAsked && cut_ == Cut::Request) || (commitDone && cut_ == Cut::Reply)) {
                cutPair(p);
                return;
            }
            // Messages are forwarded whole and in order, so a cut never leaves half a message on
            // the other side.
            if (!sendAll(fromClient ? p.server : p.client, m.data(), m.size())) {
                ::close(p.client);
                ::close(p.server);
                p.client = p.server = -1;
                return;
            }
        }
    }

    void run()
    {
        while (!stop_) {
            std::vector<pollfd> fds{{listener_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
            for (const Pair &p : pairs_)
                if (p.client >= 0) {
                    fds.push_back({p.client, POLLIN, 0});
                    fds.push_back({p.server, POLLIN, 0});
                }
            // A failed poll, such as one interrupted by a signal, simply retries after stop_ is
            // checked again.
            if (::poll(fds.data(), fds.size(), -1) < 0)
                continue;
            if (fds[0].revents & POLLIN) {
                Pair p;
                p.client = ::accept(listener_, nullptr, nullptr);
                p.server = ::socket(AF_INET, SOCK_STREAM, 0);
                sockaddr_in a = loopback(serverPort_);
                // If the server refuses the connection, the client's socket is closed at once and
                // no pair is kept.
                if (::connect(p.server, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0) {
                    pairs_.push_back(std::move(p));
                } else {
                    ::close(p.client);
                    ::close(p.server);
                }
                continue; // the list of sockets changed
            }
            // From index 2 the entries come in client/server couples. The pair is looked up by
            // descriptor because a relay on the client side can close both sockets; the server
            // entry then matches no pair and is skipped.
            for (size_t i = 2; i + 1 < fds.size(); i += 2)
                for (const bool fromClient : {true, false}) {
                    const pollfd &f = fds[fromClient ? i : i + 1];
                    if (!(f.revents & (POLLIN | POLLHUP | POLLERR)))
                        continue;
                    for (Pair &p : pairs_)
                        if ((fromClient ? p.client : p.server) == f.fd) {
                            relay(p, fromClient);
                            break;
                        }
                }
        }
    }

    int serverPort_;
    int listener_ = -1;
    int port_ = 0;
    int wake_[2] = {-1, -1};
    std::atomic<bool> stop_{false};
    std::atomic<Cut> cut_{Cut::None};
    std::atomic<int> cuts_{0};
    // Only the relay thread touches pairs_ until the destructor, which reads it after the join.
    std::vector<Pair> pairs_;
    std::thread thread_;
};

} // namespace tolva
