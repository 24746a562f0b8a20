// Long-lived child processes: a program started directly (never through a shell) with each standard
// stream inherited, sent to the null device, written into an open file or read through a pipe; then
// polled, terminated, killed or waited for. On POSIX a watcher thread reaps the child the moment it ends,
// so no zombie stays behind even when the handle is dropped without a wait, and a signal is never sent
// to a process id that has already been released.
// Every member is pure C++ and touches no Python object: callers release the GIL around the waits.
#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvanta::process {

// Where one standard stream of the child goes.
struct Stream {
    enum class Kind { inherit, null, file, pipe, to_stdout };
    Kind kind = Kind::inherit;
    int fd = -1;  // Kind::file: an open descriptor of the caller, duplicated into the child

    static Stream inherited() { return {Kind::inherit, -1}; }
    static Stream null_device() { return {Kind::null, -1}; }
    static Stream file(int descriptor) { return {Kind::file, descriptor}; }
    static Stream piped() { return {Kind::pipe, -1}; }    // standard error only
    static Stream to_stdout() { return {Kind::to_stdout, -1}; }  // standard error only
};

class Child {
public:
    // Starts argv[0], looked up on the search path, with the remaining items as its arguments.
    // Returns nullptr and sets `start_error` to the errno value when it cannot be started.
    static std::shared_ptr<Child> start(const std::vector<std::string>& argv, Stream in, Stream out, Stream err,
                                        int& start_error);

    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child();

    long pid() const { return pid_; }

    // The exit status (minus the signal number when a signal ended it), or nothing while it runs.
    std::optional<int> returncode() const;

    // Blocks until the child has ended or `seconds` of real time have passed; true when it has ended.
    bool wait_for(double seconds) const;

    // Asks the child to end (SIGTERM; TerminateProcess on Windows); nothing once it has ended.
    void terminate() const;

    // Ends the child at once (SIGKILL; TerminateProcess on Windows); nothing once it has ended.
    void kill() const;

    // Reads the error pipe until its end or until `max_seconds` pass without it ending (a grandchild may
    // hold it open). Empty when standard error was not piped or the pipe has been handed over.
    std::string read_error_output(double max_seconds = 1.0);

    // From now on the error pipe is read and discarded in the background, so a chatty child never blocks.
    void discard_error_output();

    struct State;

private:
    Child() = default;
    static std::shared_ptr<Child> start_platform(const std::vector<std::string>& argv, Stream in, Stream out,
                                                 Stream err, int& start_error);
    long pid_ = -1;
    std::shared_ptr<State> state_;
    long long error_pipe_ = -1;  // read end of the piped standard error (descriptor or HANDLE value)
};

}  // namespace orvanta::process
