// Pieces shared by the process runner and the long-lived child processes.
// POSIX: starting a program the way Python's subprocess does: looked up on the search path, only the
// three standard streams kept open, and SIGPIPE / SIGXFSZ back at their default actions (Python ignores
// SIGPIPE, and an ignored disposition would pass to the child).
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
#include <spawn.h>
#include <sys/types.h>

namespace orvanta::process {

// Runs posix_spawnp with the caller's file actions (stream redirections), to which it adds the closing of
// every other descriptor. Returns 0 and sets `pid`, or the errno value of the failure.
int spawn_program(const std::vector<std::string>& argv, posix_spawn_file_actions_t& actions, pid_t& pid);

}  // namespace orvanta::process
#endif
