#include "common/process.hpp"

#include <nanobind/stl/string.h>
#include <nanobind/stl/vector.h>

#include <algorithm>
#include <chrono>

#include "common/deadline.hpp"
#include "common/gil.hpp"
#include "common/pytext.hpp"
#include "common/spawn.hpp"
#include "common/text_decode.hpp"

#ifdef _WIN32
#include <windows.h>

#include <thread>

#include "common/quoting.hpp"
#else
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#endif

namespace orvanta::process {

#ifndef _WIN32

namespace {

struct Pipe {
    int read_end = -1;
    int write_end = -1;
    bool open() {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return false;
        read_end = fds[0];
        write_end = fds[1];
        return true;
    }
    void close_all() {
        if (read_end >= 0) ::close(read_end);
        if (write_end >= 0) ::close(write_end);
        read_end = write_end = -1;
    }
};

// A descriptor that becomes readable when the child ends (Linux 5.3 and later), or -1.
int open_pidfd(pid_t pid) {
#ifdef SYS_pidfd_open
    long fd = ::syscall(SYS_pidfd_open, pid, 0);
    if (fd >= 0) {
        ::fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
        return static_cast<int>(fd);
    }
#endif
    (void)pid;
    return -1;
}

int poll_timeout_ms(const Interrupted& interrupted) {
    return interrupted ? static_cast<int>(kCheckInterval * 1000) : -1;
}

// Kills the child at once and reaps it.
void end_child(pid_t pid) {
    ::kill(pid, SIGKILL);
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

// Reads both pipes until both reach end of file, so neither child stream can fill up and block, then waits
// for the child to end. False when `interrupted` ended the wait first (the child is still to be ended).
bool drain_and_wait(pid_t pid, int out_fd, int err_fd, std::string& out, std::string& err, int& wait_status,
                    const Interrupted& interrupted) {
    int pid_fd = open_pidfd(pid);
    pollfd fds[3] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}, {pid_fd, POLLIN, 0}};
    std::string* sinks[2] = {&out, &err};
    int open_count = 2;
    bool ended = pid_fd < 0;  // without a process descriptor the end is awaited after the pipes
    char buffer[65536];
    bool finished = true;
    // A child that writes without pause keeps poll from timing out: it is asked at least every check interval.
    auto last_check = std::chrono::steady_clock::now();
    const auto check_every = std::chrono::duration<double>(kCheckInterval);
    while (open_count > 0 || !ended) {
        int ready = ::poll(fds, 3, poll_timeout_ms(interrupted));
        if (ready < 0 && errno != EINTR) break;
        if (interrupted && (ready <= 0 || std::chrono::steady_clock::now() - last_check >= check_every)) {
            last_check = std::chrono::steady_clock::now();
            if (interrupted()) {
                finished = false;
                break;
            }
        }
        if (ready <= 0) continue;
        for (int k = 0; k < 2; ++k) {
            if (fds[k].fd < 0 || fds[k].revents == 0) continue;
            ssize_t n = ::read(fds[k].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[k]->append(buffer, static_cast<size_t>(n));
            } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
                fds[k].fd = -1;
                --open_count;
            }
        }
        if (fds[2].fd >= 0 && fds[2].revents != 0) {
            fds[2].fd = -1;
            ended = true;
        }
    }
    if (pid_fd >= 0) ::close(pid_fd);
    if (!finished) return false;
    // Without a process descriptor: ask in short slices, so the wait can still be given up.
    double pause = 0.001;
    for (;;) {
        pid_t reaped = ::waitpid(pid, &wait_status, interrupted ? WNOHANG : 0);
        if (reaped == pid) return true;
        if (reaped < 0 && errno != EINTR) return true;
        if (interrupted && interrupted()) return false;
        if (reaped == 0) {
            timespec slice{0, static_cast<long>(pause * 1e9)};
            ::nanosleep(&slice, nullptr);
            pause = std::min(pause * 2, kCheckInterval);
        }
    }
}

Outcome run_platform(const std::vector<std::string>& argv, const Interrupted& interrupted) {
    Outcome outcome;
    Pipe out_pipe, err_pipe;
    if (!out_pipe.open() || !err_pipe.open()) {
        outcome.start_error = errno;
        out_pipe.close_all();
        err_pipe.close_all();
        return outcome;
    }

    // The child is waited for on this thread, so it may die with it (see spawn_program).
    pid_t pid = -1;
    int status = spawn_program(argv, {{1, out_pipe.write_end}, {2, err_pipe.write_end}}, pid);
    ::close(out_pipe.write_end);
    ::close(err_pipe.write_end);
    out_pipe.write_end = err_pipe.write_end = -1;
    if (status != 0) {
        outcome.start_error = status;
        out_pipe.close_all();
        err_pipe.close_all();
        return outcome;
    }

    int wait_status = 0;
    bool finished =
        drain_and_wait(pid, out_pipe.read_end, err_pipe.read_end, outcome.out, outcome.err, wait_status, interrupted);
    out_pipe.close_all();
    err_pipe.close_all();
    if (!finished) {
        end_child(pid);
        outcome.interrupted = true;
        return outcome;
    }
    if (WIFEXITED(wait_status)) outcome.returncode = WEXITSTATUS(wait_status);
    else if (WIFSIGNALED(wait_status)) outcome.returncode = -WTERMSIG(wait_status);
    return outcome;
}

}  // namespace

#else  // _WIN32

namespace {

void read_all(HANDLE handle, std::string* sink) {
    char buffer[65536];
    DWORD n = 0;
    while (ReadFile(handle, buffer, sizeof buffer, &n, nullptr) && n > 0) sink->append(buffer, n);
}

// The program is started directly with a command line quoted by the standard rules; the command
// interpreter is never involved, so & | < > ^ in an argument stay plain characters.
// The readers block in ReadFile; the wait for the end is given up (the child terminated) on `interrupted`.
Outcome run_platform(const std::vector<std::string>& argv, const Interrupted& interrupted) {
    Outcome outcome;
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE out_read, out_write, err_read, err_write;
    CreatePipe(&out_read, &out_write, &inherit, 0);
    CreatePipe(&err_read, &err_write, &inherit, 0);
    SetHandleInformation(out_read, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(err_read, HANDLE_FLAG_INHERIT, 0);

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = out_write;
    startup.hStdError = err_write;
    PROCESS_INFORMATION info{};
    std::wstring line = widen(quoting::windows_command_line(argv));
    BOOL started = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                                  nullptr, &startup, &info);
    CloseHandle(out_write);
    CloseHandle(err_write);
    if (!started) {
        outcome.start_error = errno_from_windows(GetLastError());
        CloseHandle(out_read);
        CloseHandle(err_read);
        return outcome;
    }
    std::thread err_reader(read_all, err_read, &outcome.err);
    std::thread out_reader(read_all, out_read, &outcome.out);
    DWORD slice = interrupted ? static_cast<DWORD>(kCheckInterval * 1000) : INFINITE;
    while (WaitForSingleObject(info.hProcess, slice) == WAIT_TIMEOUT) {
        if (interrupted()) {
            TerminateProcess(info.hProcess, 1);
            WaitForSingleObject(info.hProcess, INFINITE);
            outcome.interrupted = true;
            break;
        }
    }
    // A grandchild may still hold the pipes: closing our ends would not wake the readers, so they are
    // joined only once the child has ended (its own ends are closed then).
    out_reader.join();
    err_reader.join();
    DWORD code = 0;
    GetExitCodeProcess(info.hProcess, &code);
    outcome.returncode = static_cast<int>(code);
    CloseHandle(info.hProcess);
    CloseHandle(info.hThread);
    CloseHandle(out_read);
    CloseHandle(err_read);
    return outcome;
}

}  // namespace

#endif

Outcome run_native(const std::vector<std::string>& argv, const Interrupted& interrupted) {
    if (argv.empty()) {
        Outcome outcome;
        outcome.start_error = EINVAL;
        return outcome;
    }
    refuse_embedded_null(argv);
    return run_platform(argv, interrupted);
}

nb::object run(nb::handle args) { return run(args, std::nullopt); }

nb::object run(nb::handle args, std::optional<double> timeout) {
    // Saturating: no limit for an infinite or huge one; NaN is refused before anything starts.
    const clock::steady::time_point end = timeout ? clock::after(*timeout) : clock::steady::time_point::max();
    std::vector<std::string> argv;
    for (nb::handle item : args) argv.push_back(py::str(item));
    SignalCheck signal_check;
    bool expired = false;
    Interrupted check = [&] {
        if (clock::steady::now() >= end) {
            expired = true;
            return true;
        }
        return signal_check();
    };
    Outcome outcome = gil::released([&] { return run_native(argv, check); });
    signal_check.raise_if_interrupted();
    if (outcome.start_error != 0) py::raise_os_error(outcome.start_error, argv.empty() ? "" : argv[0]);
    if (expired) py::raise(py::import("subprocess").attr("TimeoutExpired")(args, nb::float_(*timeout)));
    return completed(args, outcome.returncode, outcome.out, outcome.err);
}

namespace {

// The record's attribute that pairs its stdout str with that str's UTF-8 text: (stdout, bytes).
constexpr const char* kStdoutUtf8 = "_stdout_utf8";

}  // namespace

nb::object completed(nb::handle args, int returncode, std::string_view out, std::string_view err) {
    std::string out_text = text::decode_output(out);
    nb::str stdout_text = py::to_str(out_text);
    nb::object record = py::import("subprocess").attr("CompletedProcess")(
        args, returncode, stdout_text, py::to_str(text::decode_output(err)));
    // An ASCII str is its own UTF-8 text; any other would be encoded again by each reader that parses it.
    if (!PyUnicode_IS_ASCII(stdout_text.ptr())) {
        nb::object utf8 = nb::steal(PyBytes_FromStringAndSize(out_text.data(), static_cast<Py_ssize_t>(out_text.size())));
        if (!utf8.is_valid()) throw nb::python_error();
        nb::setattr(record, kStdoutUtf8, nb::make_tuple(stdout_text, utf8));
    }
    return record;
}

nb::object stdout_utf8(nb::handle record, nb::handle text) {
    nb::object pair = nb::getattr(record, kStdoutUtf8, nb::none());
    if (!PyTuple_CheckExact(pair.ptr()) || PyTuple_GET_SIZE(pair.ptr()) != 2) return {};
    if (PyTuple_GET_ITEM(pair.ptr(), 0) != text.ptr() || !PyBytes_CheckExact(PyTuple_GET_ITEM(pair.ptr(), 1)))
        return {};
    return nb::borrow(PyTuple_GET_ITEM(pair.ptr(), 1));
}

nb::object run(const std::vector<std::string>& argv) { return run(nb::cast(argv)); }

}  // namespace orvanta::process
