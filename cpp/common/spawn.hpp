// Pieces shared by the process runner and the long-lived child processes.
// POSIX: starting a program the way Python's subprocess does: looked up on the search path, only the
// three standard streams kept open, and SIGPIPE / SIGXFSZ back at their default actions (Python ignores
// SIGPIPE, and an ignored disposition would pass to the child). On Linux the child also dies with the
// thread that started it (even when a SIGTERM or SIGKILL ends the whole process without any cleanup).
// Windows: UTF-16 command lines and errno values for CreateProcessW failures.
#pragma once
#include <string>
#include <vector>

namespace orvanta::process {

// Refuses a command line before anything is started: an argument holding a NUL byte would be cut there
// by the system (and a device shell would then pair its quotes with the next argument). Throws
// std::invalid_argument("embedded null byte"), which reaches Python as the ValueError subprocess gives.
// Every child process passes here: the process runner and the long-lived children.
void refuse_embedded_null(const std::vector<std::string>& argv);

}  // namespace orvanta::process

#ifdef _WIN32
#include <windows.h>

namespace orvanta::process {

std::wstring widen(const std::string& utf8);
int errno_from_windows(DWORD code);  // ENOENT, EACCES or EINVAL, as Python maps them for a failed start

}  // namespace orvanta::process
#else
#include <signal.h>
#include <sys/types.h>

namespace orvanta::process {

// One standard stream of the child, set up in order before the program runs: `target` becomes a copy of
// the caller's descriptor `source`, or the file `path` opened with `flags`.
struct Redirect {
    int target;
    int source = -1;
    const char* path = nullptr;
    int flags = 0;
};

// Starts argv[0] (looked up on the search path) with the redirections applied and every other descriptor
// closed. The child gets `child_mask` as its blocked signals (nullptr: the calling thread's). On Linux the
// child is killed when the calling thread ends, so a child that must outlive the call is started from a
// thread that lives as long as the child. Returns 0 and sets `pid`, or the errno value of the failure (the
// failed child already reaped).
int spawn_program(const std::vector<std::string>& argv, const std::vector<Redirect>& redirects, pid_t& pid,
                  const sigset_t* child_mask = nullptr);

}  // namespace orvanta::process
#endif
