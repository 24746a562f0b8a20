#include "common/process.hpp"

#include <nanobind/stl/string.h>
#include <nanobind/stl/vector.h>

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
#include <sys/wait.h>
#include <unistd.h>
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

// Reads both pipes until both reach end of file, so neither child stream can fill up and block.
void drain(int out_fd, int err_fd, std::string& out, std::string& err) {
    pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
    std::string* sinks[2] = {&out, &err};
    int open_count = 2;
    char buffer[65536];
    while (open_count > 0) {
        int ready = ::poll(fds, 2, -1);
        if (ready < 0) {
            if (errno == EINTR) continue;
            break;
        }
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
    }
}

}  // namespace

Outcome run_native(const std::vector<std::string>& argv) {
    Outcome outcome;
    if (argv.empty()) {
        outcome.start_error = EINVAL;
        return outcome;
    }
    Pipe out_pipe, err_pipe;
    if (!out_pipe.open() || !err_pipe.open()) {
        outcome.start_error = errno;
        out_pipe.close_all();
        err_pipe.close_all();
        return outcome;
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out_pipe.write_end, 1);
    posix_spawn_file_actions_adddup2(&actions, err_pipe.write_end, 2);
    pid_t pid = -1;
    int status = spawn_program(argv, actions, pid);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out_pipe.write_end);
    ::close(err_pipe.write_end);
    out_pipe.write_end = err_pipe.write_end = -1;
    if (status != 0) {
        outcome.start_error = status;
        out_pipe.close_all();
        err_pipe.close_all();
        return outcome;
    }

    drain(out_pipe.read_end, err_pipe.read_end, outcome.out, outcome.err);
    out_pipe.close_all();
    err_pipe.close_all();

    int wait_status = 0;
    while (::waitpid(pid, &wait_status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(wait_status)) outcome.returncode = WEXITSTATUS(wait_status);
    else if (WIFSIGNALED(wait_status)) outcome.returncode = -WTERMSIG(wait_status);
    return outcome;
}

#else  // _WIN32

namespace {

void read_all(HANDLE handle, std::string* sink) {
    char buffer[65536];
    DWORD n = 0;
    while (ReadFile(handle, buffer, sizeof buffer, &n, nullptr) && n > 0) sink->append(buffer, n);
}

}  // namespace

// The program is started directly with a command line quoted by the standard rules; the command
// interpreter is never involved, so & | < > ^ in an argument stay plain characters.
Outcome run_native(const std::vector<std::string>& argv) {
    Outcome outcome;
    if (argv.empty()) {
        outcome.start_error = EINVAL;
        return outcome;
    }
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
    read_all(out_read, &outcome.out);
    err_reader.join();
    WaitForSingleObject(info.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(info.hProcess, &code);
    outcome.returncode = static_cast<int>(code);
    CloseHandle(info.hProcess);
    CloseHandle(info.hThread);
    CloseHandle(out_read);
    CloseHandle(err_read);
    return outcome;
}

#endif

nb::object run(nb::handle args) {
    std::vector<std::string> argv;
    for (nb::handle item : args) argv.push_back(nb::cast<std::string>(nb::str(item)));
    Outcome outcome;
    {
        nb::gil_scoped_release release;
        outcome = run_native(argv);
    }
    if (outcome.start_error != 0) py::raise_os_error(outcome.start_error, argv.empty() ? "" : argv[0]);
    nb::object completed = nb::module_::import_("subprocess").attr("CompletedProcess");
    return completed(args, outcome.returncode, py::to_str(text::decode_output(outcome.out)),
                     py::to_str(text::decode_output(outcome.err)));
}

nb::object run(const std::vector<std::string>& argv) { return run(nb::cast(argv)); }

}  // namespace orvanta::process
