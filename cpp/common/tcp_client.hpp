// A plain TCP client for short text exchanges with local services (the emulator console).
// Connecting and sending release the GIL while they block and raise OSError the way Python's socket
// module does; receiving is pure C++ so callers can wait in slices with the GIL released.
#pragma once
#include <string>
#include <string_view>

namespace orvanta::net {

class TcpClient {
public:
    // Connects to `host` on `port`, trying every address the resolver gives, in order, with no time
    // limit of its own. GIL held on entry; raises OSError (ConnectionRefusedError, ...) on failure, and
    // the exception of a signal that arrives while it waits (KeyboardInterrupt, ...).
    static TcpClient connect(const std::string& host, int port);

    TcpClient(TcpClient&& other) noexcept;
    TcpClient& operator=(TcpClient&&) = delete;
    TcpClient(const TcpClient&) = delete;
    ~TcpClient();

    enum class Received { data, timed_out, closed, failed };

    // Waits up to `seconds` of real time for bytes and appends whatever arrives to `sink`.
    // `closed`: the peer ended the connection; `failed`: a socket error, its errno in `error`. GIL-free:
    // callers wait in slices and ask PyErr_CheckSignals between them.
    Received receive(std::string& sink, double seconds, int& error);

    // Sends every byte of `data`. GIL held on entry; raises OSError on failure.
    void send_all(std::string_view data);

    // Closes the connection; further calls do nothing.
    void close();

private:
    explicit TcpClient(long long socket) : socket_(socket) {}
    long long socket_ = -1;
};

// Raises OSError(error_number, strerror(error_number)), which Python maps to its subclass
// (ConnectionRefusedError, ConnectionResetError, ...).
[[noreturn]] void raise_socket_error(int error_number);

}  // namespace orvanta::net
