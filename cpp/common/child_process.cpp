/*
 * Starts a child process and supervises it on POSIX and on Windows. On POSIX, start_platform turns
 * the three Stream choices into descriptor redirects. It then hands them to a detached watcher
 * thread, which spawns the child, reports success or an errno through a promise, waits for the
 * exit without reaping, and then reaps under the State mutex. returncode, wait_for, terminate and
 * kill take that same mutex. On Windows, the process HANDLE kept in State answers those queries
 * directly. A piped standard error belongs to the Child as a read end, which read_error_output
 * reads or discard_error_output hands to a draining thread.
 */
#include "common/child_process.hpp"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <new>
#include <thread>

#include "common/deadline.hpp"
#include "common/spawn.hpp"

#ifdef _WIN32
#include <io.h>
#include <windows.h>

#include "common/quoting.hpp"
#else
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace orvanta::process {

using clock::after;
using clock::steady;

#ifndef _WIN32

// Shared by the handle and its watcher thread; the mutex orders signals against the reaping.
struct Child::State {
    // Written by the watcher before it fulfils the promise, so start_platform sees it after
    // outcome.get() returns.
    pid_t pid = -1;
    mutable std::mutex mutex;
    mutable std::condition_variable ended;
    // Set only after the reap. From then on returncode is final and the pid must not be signalled.
    bool done = false;
    // Stays 0 when waitpid did not report this pid.
    int returncode = 0;
};

namespace {

// Starts the child, reports the outcome through `started` (0, or the errno of the failure), then waits for
// it without reaping it and reaps it under the mutex, so terminate() and kill() (which take the mutex)
// never signal a process id that the system may already have handed out again. The child is started
// here because it dies with the thread that started it: this one lives exactly as long as the child.
void watch(std::shared_ptr<Child::State> state, std::vector<std::string> argv, std::vector<Redirect> redirects,
           sigset_t caller_mask, std::promise<int> started) {
    // Signals for the process are left to Python's main thread; the child gets the caller's mask.
    sigset_t all;
    // The mask is per thread, so blocking everything here leaves other threads unchanged.
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);
    pid_t pid = -1;
    // Preset to ENOMEM so that a bad_alloc inside spawn_program is reported as out of memory.
    // Otherwise it would escape the detached thread, which would end the program.
    int start_error = ENOMEM;
    try {
        start_error = spawn_program(argv, redirects, pid, &caller_mask);
    } catch (const std::bad_alloc&) {
    }
    if (start_error == 0) state->pid = pid;
    started.set_value(start_error);
    // On failure there is nothing to watch. start_platform returns nullptr, and this State is
    // dropped with done still false.
    if (start_error != 0) return;
    siginfo_t info{};
    // WNOWAIT leaves the child as a zombie, so its pid stays reserved until the locked reap below.
    // EINTR is retried; any other error falls through to the reap.
    while (::waitid(P_PID, static_cast<id_t>(state->pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
    }
    // With the lock held, a concurrent terminate() or kill() runs either before the reap, against
    // a zombie that still owns the pid, or after done is set, when it sends nothing.
    std::lock_guard<std::mutex> lock(state->mutex);
    int status = 0;
    pid_t reaped;
    while ((reaped = ::waitpid(state->pid, &status, 0)) < 0 && errno == EINTR) {
    }
    if (reaped == state->pid) {
        // Exit status 3 gives 3; a child ended by SIGTERM (15) gives -15.
        if (WIFEXITED(status)) state->returncode = WEXITSTATUS(status);
        else if (WIFSIGNALED(status)) state->returncode = -WTERMSIG(status);
    }
    state->done = true;
    // Wakes every wait_for blocked on this State.
    state->ended.notify_all();
}

void close_pipe(long long pipe) { ::close(static_cast<int>(pipe)); }

// Runs on its own detached thread with every signal blocked. It reads until end of file or a read
// error other than EINTR, so the child never stalls on a full pipe.
void drain_and_close(long long pipe) {
    int fd = static_cast<int>(pipe);
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);
    char buffer[4096];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        // n == 0 is end of file and stops the loop; EINTR is retried.
        if (n > 0 || (n < 0 && errno == EINTR)) continue;
        break;
    }
    ::close(fd);
}

}  // namespace

std::shared_ptr<Child> Child::start_platform(const std::vector<std::string>& argv, Stream in, Stream out,
                                             Stream err, int& start_error) {
    int error_pipe[2] = {-1, -1};
    // O_CLOEXEC keeps both ends out of any other process this program starts; the redirect places
    // the write end on the child's descriptor 2.
    if (err.kind == Stream::Kind::pipe && ::pipe2(error_pipe, O_CLOEXEC) != 0) {
        start_error = errno;
        return nullptr;
    }

    std::vector<Redirect> redirects;
    // Adds one Redirect per stream that is not inherited, pushed in the order 0, 1, 2.
    auto route = [&](const Stream& stream, int target) {
        switch (stream.kind) {
            case Stream::Kind::inherit:
                break;
            case Stream::Kind::null:
                // The null device is opened read-only for standard input and write-only for the
                // two outputs.
                redirects.push_back({target, -1, "/dev/null", target == 0 ? O_RDONLY : O_WRONLY});
                break;
            case Stream::Kind::file:
                redirects.push_back({target, stream.fd});
                break;
            case Stream::Kind::pipe:
                redirects.push_back({target, error_pipe[1]});
                break;
            case Stream::Kind::to_stdout:
                redirects.push_back({target, 1});
                break;
        }
    };
    route(in, 0);
    route(out, 1);
    route(err, 2);
    sigset_t caller_mask;
    // A null new set makes this call only read the current mask. The watcher thread blocks every
    // signal, so without this copy the child would start with a full mask.
    pthread_sigmask(SIG_SETMASK, nullptr, &caller_mask);

    auto state = std::make_shared<State>();
    std::promise<int> started;
    std::future<int> outcome = started.get_future();
    int status = 0;
    try {
        // The thread holds its own shared_ptr to State, so reaping continues even after the Child
        // is destroyed.
        std::thread(watch, state, argv, std::move(redirects), caller_mask, std::move(started)).detach();
        // Blocks until the watcher reports. If the thread cannot be created, both pipe ends are
        // closed before the exception propagates.
        status = outcome.get();
    } catch (...) {
        for (int fd : error_pipe)
            if (fd >= 0) ::close(fd);
        throw;
    }
    // The parent drops its copy of the write end, so reads see end of file once the child and any
    // holders close theirs.
    if (error_pipe[1] >= 0) ::close(error_pipe[1]);
    if (status != 0) {
        if (error_pipe[0] >= 0) ::close(error_pipe[0]);
        start_error = status;
        return nullptr;
    }

    // The constructor is private, so make_shared cannot be used.
    std::shared_ptr<Child> child(new Child());
    child->pid_ = state->pid;
    child->error_pipe_ = error_pipe[0];
    child->state_ = std::move(state);
    return child;
}

// Closes only the read end. The watcher thread still reaps the child afterwards.
Child::~Child() {
    if (error_pipe_ >= 0) ::close(static_cast<int>(error_pipe_));
}

std::optional<int> Child::returncode() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    if (!state_->done) return std::nullopt;
    return state_->returncode;
}

bool Child::wait_for(double seconds) const {
    std::unique_lock<std::mutex> lock(state_->mutex);
    // Returns the value of done at the deadline, so a child that ends just in time still counts.
    return state_->ended.wait_until(lock, after(seconds), [&] { return state_->done; });
}

void Child::terminate() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    // While done is false under the mutex, the child has not been reaped, so this pid still names
    // it, even as a zombie.
    if (!state_->done) ::kill(state_->pid, SIGTERM);
}

void Child::kill() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    if (!state_->done) ::kill(state_->pid, SIGKILL);
}

std::string Child::read_error_output(double max_seconds) {
    std::string text;
    if (error_pipe_ < 0) return text;
    int fd = static_cast<int>(error_pipe_);
    auto end = after(max_seconds);
    char buffer[65536];
    for (;;) {
        // Recomputes the time left on each pass. Once it converts to 0 ms or less, reading stops,
        // even while output keeps coming.
        int left = clock::poll_milliseconds(std::chrono::duration<double>(end - steady::now()).count());
        if (left <= 0) break;
        pollfd entry{fd, POLLIN, 0};
        int ready = ::poll(&entry, 1, left);
        if (ready < 0 && errno == EINTR) continue;
        // Zero means poll timed out with nothing to read.
        if (ready <= 0) break;
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        // Stops at end of file or at a read error other than EINTR; EINTR retries the poll.
        if (n > 0) text.append(buffer, static_cast<size_t>(n));
        else if (n == 0 || errno != EINTR) break;
    }
    return text;
}

#else  // _WIN32

struct Child::State {
    HANDLE process = nullptr;
    ~State() {
        if (process) CloseHandle(process);
    }
};

namespace {

// Returns an inheritable duplicate, since the caller's own handles may not be inheritable. A null
// or invalid source, or a failed DuplicateHandle, yields nullptr.
HANDLE inheritable(HANDLE source) {
    HANDLE copy = nullptr;
    if (source == nullptr || source == INVALID_HANDLE_VALUE) return nullptr;
    DuplicateHandle(GetCurrentProcess(), source, GetCurrentProcess(), &copy, 0, TRUE, DUPLICATE_SAME_ACCESS);
    return copy;
}

void close_pipe(long long pipe) { CloseHandle(reinterpret_cast<HANDLE>(pipe)); }

// ReadFile fails once every writer has closed, which ends the loop; a zero-byte read also ends it.
void drain_and_close(long long pipe) {
    char buffer[4096];
    DWORD n = 0;
    while (ReadFile(reinterpret_cast<HANDLE>(pipe), buffer, sizeof buffer, &n, nullptr) && n > 0) {
    }
    close_pipe(pipe);
}

}  // namespace

std::shared_ptr<Child> Child::start_platform(const std::vector<std::string>& argv, Stream in, Stream out,
                                             Stream err, int& start_error) {
    // bInheritHandle TRUE makes the pipe and the NUL handle inheritable by the child.
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE error_read = nullptr, error_write = nullptr;
    if (err.kind == Stream::Kind::pipe) {
        CreatePipe(&error_read, &error_write, &inherit, 0);
        // The read end is made non-inheritable. Otherwise the child would hold its own pipe open
        // and the parent would never see the end.
        SetHandleInformation(error_read, HANDLE_FLAG_INHERIT, 0);
    }
    std::vector<HANDLE> owned;
    // Only handles created here go into `owned`. The pipe's write end is closed separately, and
    // to_stdout reuses a handle that is already owned.
    auto handle_for = [&](const Stream& stream, DWORD standard, HANDLE out_handle) -> HANDLE {
        HANDLE h = nullptr;
        switch (stream.kind) {
            case Stream::Kind::inherit: h = inheritable(GetStdHandle(standard)); break;
            case Stream::Kind::null:
                h = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                OPEN_EXISTING, 0, nullptr);
                break;
            case Stream::Kind::file: h = inheritable(reinterpret_cast<HANDLE>(_get_osfhandle(stream.fd))); break;
            case Stream::Kind::pipe: return error_write;
            case Stream::Kind::to_stdout: return out_handle;
        }
        // A failed CreateFileW returns INVALID_HANDLE_VALUE. It is turned into nullptr, so that
        // stream is left unset and is not closed twice.
        if (h == INVALID_HANDLE_VALUE) h = nullptr;
        if (h) owned.push_back(h);
        return h;
    };
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = handle_for(in, STD_INPUT_HANDLE, nullptr);
    startup.hStdOutput = handle_for(out, STD_OUTPUT_HANDLE, nullptr);
    // Reuses the hStdOutput computed just above, which is why standard output is set up first.
    startup.hStdError = handle_for(err, STD_ERROR_HANDLE, startup.hStdOutput);

    PROCESS_INFORMATION info{};
    // CreateProcessW may write into the command line, so it gets the mutable buffer of a local
    // wstring.
    std::wstring line = widen(quoting::windows_command_line(argv));
    BOOL started = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &info);
    // GetLastError is read at once, before the CloseHandle calls below can overwrite it.
    DWORD failure = started ? 0 : GetLastError();
    // The parent's copies are closed whether or not the start succeeded; the child holds its own
    // inherited copies.
    for (HANDLE h : owned) CloseHandle(h);
    if (error_write) CloseHandle(error_write);
    if (!started) {
        if (error_read) CloseHandle(error_read);
        start_error = errno_from_windows(failure);
        return nullptr;
    }
    // Only the process handle is kept; the primary thread's handle is not needed.
    CloseHandle(info.hThread);
    std::shared_ptr<Child> child(new Child());
    child->pid_ = static_cast<long>(info.dwProcessId);
    child->state_ = std::make_shared<State>();
    child->state_->process = info.hProcess;
    // -1 when standard error was not piped, matching the POSIX convention.
    child->error_pipe_ = error_read ? reinterpret_cast<long long>(error_read) : -1;
    return child;
}

Child::~Child() {
    if (error_pipe_ >= 0) CloseHandle(reinterpret_cast<HANDLE>(error_pipe_));
}

std::optional<int> Child::returncode() const {
    // A zero timeout only polls; WAIT_OBJECT_0 means the process has ended.
    if (WaitForSingleObject(state_->process, 0) != WAIT_OBJECT_0) return std::nullopt;
    DWORD code = 0;
    GetExitCodeProcess(state_->process, &code);
    return static_cast<int>(code);
}

bool Child::wait_for(double seconds) const {
    DWORD ms = static_cast<DWORD>(clock::poll_milliseconds(seconds));
    return WaitForSingleObject(state_->process, ms) == WAIT_OBJECT_0;
}

void Child::terminate() const {
    // TerminateProcess makes the exit code 1; kill() does exactly the same thing.
    if (!returncode()) TerminateProcess(state_->process, 1);
}

void Child::kill() const { terminate(); }

std::string Child::read_error_output(double) {
    std::string text;
    if (error_pipe_ < 0) return text;
    HANDLE pipe = reinterpret_cast<HANDLE>(error_pipe_);
    char buffer[65536];
    DWORD available = 0, n = 0;
    // Only what is already in the pipe: a grandchild holding it open must not block the caller.
    while (PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr) && available > 0 &&
           ReadFile(pipe, buffer, sizeof buffer < available ? sizeof buffer : available, &n, nullptr) && n > 0) {
        // Each read asks for at most what PeekNamedPipe reported, so ReadFile never waits for more
        // data.
        text.append(buffer, n);
    }
    return text;
}

#endif

// Resets start_error, then refuses an empty argv with EINVAL before anything is created.
std::shared_ptr<Child> Child::start(const std::vector<std::string>& argv, Stream in, Stream out, Stream err,
                                    int& start_error) {
    start_error = 0;
    if (argv.empty()) {
        start_error = EINVAL;
        return nullptr;
    }
    refuse_embedded_null(argv);
    return start_platform(argv, in, out, err, start_error);
}

// Clears error_pipe_ before handing the pipe on, so the destructor and read_error_output no longer
// touch it; the draining thread now owns it.
void Child::discard_error_output() {
    if (error_pipe_ < 0) return;
    long long pipe = error_pipe_;
    error_pipe_ = -1;
    try {
        std::thread(drain_and_close, pipe).detach();
    } catch (...) {
        close_pipe(pipe);  // the child then meets a closed pipe instead of a full one
    }
}

}  // namespace orvanta::process
