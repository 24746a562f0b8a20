/*
 * Opens a blocking TCP connection to a host and port and moves bytes over it, releasing the GIL
 * for the name lookup, the connect and sending. connect tries each address getaddrinfo returns
 * until one connects, waiting in slices so a pending signal can end the attempt. A SignalCheck
 * carries that signal's exception out of the GIL-free section, and it is raised ahead of any
 * lookup or connect error. receive waits up to a time limit for one read of at most 4096 bytes and
 * reports the outcome instead of raising; send_all raises OSError on failure. The socket is held
 * as a long long, with -1 meaning closed.
 */
#include "common/tcp_client.hpp"

#include <nanobind/nanobind.h>

#include <cerrno>
#include <cstring>
#include <functional>

#include "common/deadline.hpp"
#include "common/gil.hpp"
#include "common/pytext.hpp"
#include "common/signal_check.hpp"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#pragma comment(lib, "ws2_32.lib")
using socket_t = SOCKET;
static constexpr socket_t kNoSocket = INVALID_SOCKET;
static int last_socket_error() { return WSAGetLastError(); }
static void close_socket(socket_t s) { closesocket(s); }
#else
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
using socket_t = int;
static constexpr socket_t kNoSocket = -1;
static int last_socket_error() { return errno; }
static void close_socket(socket_t s) { ::close(s); }
#endif

namespace nb = nanobind;

namespace orvanta::net {

namespace {

#ifdef _WIN32
void ensure_winsock() {
    // The static local runs WSAStartup once per process, on the first connect.
    static bool started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    (void)started;
}
#endif

// Connects the socket, waiting in slices so a signal can end the wait. Returns 0, the socket error, or
// kInterrupted. The socket is left blocking, as the rest of the client expects.
constexpr int kInterrupted = -1;

int connect_in_slices(socket_t s, const sockaddr* address, int length, const Interrupted& interrupted) {
#ifdef _WIN32
    // A refused or unreachable local peer answers at once; Windows keeps the plain blocking connect.
    (void)interrupted;
    return ::connect(s, address, length) == 0 ? 0 : last_socket_error();
#else
    // Non-blocking mode makes connect return EINPROGRESS at once instead of blocking with no
    // chance to check for signals; the saved flags are restored once the attempt ends.
    int flags = ::fcntl(s, F_GETFL);
    ::fcntl(s, F_SETFL, flags | O_NONBLOCK);
    int failure = 0;
    if (::connect(s, address, static_cast<socklen_t>(length)) != 0) {
        failure = errno;
        // A connect interrupted by a signal carries on in the background, so EINTR is waited for
        // the same way as EINPROGRESS.
        while (failure == EINPROGRESS || failure == EINTR) {
            pollfd entry{s, POLLOUT, 0};
            // With kCheckInterval at 0.1, each poll slice lasts 100 ms.
            int ready = ::poll(&entry, 1, static_cast<int>(kCheckInterval * 1000));
            if (ready > 0) {
                socklen_t size = sizeof failure;
                // Writable means the attempt has finished, successfully or not; SO_ERROR holds its
                // result, which is 0 on success.
                if (::getsockopt(s, SOL_SOCKET, SO_ERROR, &failure, &size) != 0) failure = errno;
                break;
            }
            if (ready < 0 && errno != EINTR) {
                failure = errno;
                break;
            }
            // A slice that timed out, or a poll cut short by EINTR, reaches this check. The flags
            // are not restored here because connect closes the socket on kInterrupted.
            if (interrupted()) return kInterrupted;
        }
    }
    ::fcntl(s, F_SETFL, flags);
    return failure;
#endif
}

}  // namespace

void raise_socket_error(int error_number) {
    // Python picks the OSError subclass from the errno, so ECONNREFUSED comes out as
    // ConnectionRefusedError.
    nb::object exc = py::import("builtins")
                         .attr("OSError")(error_number, nb::str(std::strerror(error_number)));
    py::raise(exc);
}

TcpClient TcpClient::connect(const std::string& host, int port) {
#ifdef _WIN32
    ensure_winsock();
#endif
    socket_t connected = kNoSocket;
    int failure = 0;
    std::string resolve_failure;
    SignalCheck signal_check;
    gil::released([&] {
        addrinfo hints{};
        // AF_UNSPEC asks for both IPv4 and IPv6 addresses, which are tried in the order
        // getaddrinfo returns them.
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        std::string service = std::to_string(port);
        int status = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
        if (status != 0) {
            // Only the message is kept while the GIL is released; the gaierror is created after
            // the GIL is back.
            resolve_failure = ::gai_strerror(status);
        } else {
            for (addrinfo* a = found; a != nullptr; a = a->ai_next) {
                socket_t s = ::socket(a->ai_family, a->ai_socktype, a->ai_protocol);
                if (s == kNoSocket) {
                    failure = last_socket_error();
                    continue;
                }
                // std::ref makes the std::function refer to signal_check itself, so the kept
                // exception lands where raise_if_interrupted reads it; SignalCheck cannot be
                // copied anyway.
                failure = connect_in_slices(s, a->ai_addr, static_cast<int>(a->ai_addrlen), std::ref(signal_check));
                if (failure == 0) {
                    connected = s;
                    break;
                }
                close_socket(s);
                // An interrupted attempt stops the loop, and the remaining addresses are not
                // tried.
                if (failure == kInterrupted) break;
            }
            ::freeaddrinfo(found);
        }
    });
    // The handler's exception (KeyboardInterrupt, say) takes precedence over any lookup or connect
    // failure.
    signal_check.raise_if_interrupted();
    if (!resolve_failure.empty()) {
        nb::object gaierror = py::import("socket").attr("gaierror");
        py::raise(gaierror, resolve_failure);
    }
    // failure is still 0 when getaddrinfo returned no addresses to try, and ECONNREFUSED stands in
    // for it then.
    if (connected == kNoSocket) raise_socket_error(failure != 0 ? failure : ECONNREFUSED);
    return TcpClient(static_cast<long long>(connected));
}

// The moved-from client holds -1, so its destructor's close does nothing.
TcpClient::TcpClient(TcpClient&& other) noexcept : socket_(other.socket_) { other.socket_ = -1; }

TcpClient::~TcpClient() { close(); }

void TcpClient::close() {
    if (socket_ != -1) close_socket(static_cast<socket_t>(socket_));
    socket_ = -1;
}

TcpClient::Received TcpClient::receive(std::string& sink, double seconds, int& error) {
    error = 0;
    if (socket_ == -1) return Received::closed;
    socket_t s = static_cast<socket_t>(socket_);
    int timeout_ms = clock::poll_milliseconds(seconds);
#ifdef _WIN32
    WSAPOLLFD entry{s, POLLRDNORM, 0};
    int ready = WSAPoll(&entry, 1, timeout_ms);
#else
    pollfd entry{s, POLLIN, 0};
    int ready;
    // An EINTR restarts the poll with the full timeout_ms, so signals can lengthen the total wait.
    do {
        ready = ::poll(&entry, 1, timeout_ms);
    } while (ready < 0 && errno == EINTR);
#endif
    if (ready < 0) {
        error = last_socket_error();
        return Received::failed;
    }
    // Nothing arrived within the limit; the socket stays open.
    if (ready == 0) return Received::timed_out;
    char buffer[4096];
    auto n = ::recv(s, buffer, sizeof buffer, 0);
    if (n > 0) {
        sink.append(buffer, static_cast<size_t>(n));
        return Received::data;
    }
    // recv returning 0 means the peer has closed its end in an orderly way.
    if (n == 0) return Received::closed;
    error = last_socket_error();
    return Received::failed;
}

void TcpClient::send_all(std::string_view data) {
    if (socket_ == -1) raise_socket_error(EBADF);
    socket_t s = static_cast<socket_t>(socket_);
    int failure = gil::released([&] {
        size_t sent = 0;
        while (sent < data.size()) {
#ifdef _WIN32
            int n = ::send(s, data.data() + sent, static_cast<int>(data.size() - sent), 0);
#else
            // MSG_NOSIGNAL makes a send to a closed peer fail with EPIPE instead of raising
            // SIGPIPE.
            ssize_t n = ::send(s, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
#endif
            if (n < 0) {
                if (last_socket_error() == EINTR) continue;
                return last_socket_error();
            }
            // send may take only part of the buffer, so the loop continues from the first unsent
            // byte.
            sent += static_cast<size_t>(n);
        }
        return 0;
    });
    // The OSError is raised only after gil::released returns, with the GIL held again.
    if (failure != 0) raise_socket_error(failure);
}

}  // namespace orvanta::net
