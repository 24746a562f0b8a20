#include "common/spawn.hpp"

#include <stdexcept>

namespace orvanta::process {

void refuse_embedded_null(const std::vector<std::string>& argv) {
    for (const std::string& item : argv)
        if (item.find('\0') != std::string::npos) throw std::invalid_argument("embedded null byte");
}

}  // namespace orvanta::process

#ifdef _WIN32
#include <cerrno>

namespace orvanta::process {

std::wstring widen(const std::string& utf8) {
    if (utf8.empty()) return {};
    int size = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), (int)utf8.size(), nullptr, 0);
    std::wstring wide(size, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), (int)utf8.size(), wide.data(), size);
    return wide;
}

int errno_from_windows(DWORD code) {
    switch (code) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
            return ENOENT;
        case ERROR_ACCESS_DENIED:
            return EACCES;
        default:
            return EINVAL;
    }
}

}  // namespace orvanta::process

#elif defined(__linux__)
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace orvanta::process {

namespace {

// Everything the child needs, prepared by the parent: between the start and the program's own code the
// child shares the parent's memory and may only make system calls.
struct Launch {
    char* const* argv;
    const char* const* paths;  // where argv[0] is looked for, in order
    size_t path_count;
    char* const* envp;
    const Redirect* redirects;
    size_t redirect_count;
    sigset_t child_mask;
    pid_t parent;
    long max_fd;
    volatile int error;  // set by the child when the program could not be run
};

// The candidates for argv[0], as execvp looks for them: a name with a "/" as it is, else each folder of
// PATH (an empty entry is the working folder; without PATH, /bin and /usr/bin).
std::vector<std::string> program_paths(const std::string& name) {
    if (name.find('/') != std::string::npos) return {name};
    const char* search = getenv("PATH");
    std::string folders = search ? search : "/bin:/usr/bin";
    std::vector<std::string> paths;
    size_t start = 0;
    for (;;) {
        size_t end = folders.find(':', start);
        std::string folder = folders.substr(start, end == std::string::npos ? std::string::npos : end - start);
        paths.push_back(folder.empty() ? name : folder + "/" + name);
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return paths;
}

[[noreturn]] void fail(Launch* launch, int error) {
    launch->error = error;
    _exit(127);
}

// The child, on a stack of its own until execve. A signal arriving before the program runs takes the
// default action, never a handler of the parent's (whose memory it shares).
__attribute__((no_sanitize("address", "undefined"))) int run_child(void* raw) {
    Launch* launch = static_cast<Launch*>(raw);
    for (int number = 1; number < NSIG; ++number) {
        struct sigaction current;
        if (sigaction(number, nullptr, &current) != 0) continue;
        if ((current.sa_handler != SIG_DFL && current.sa_handler != SIG_IGN) || number == SIGPIPE ||
            number == SIGXFSZ) {
            struct sigaction standard {};
            standard.sa_handler = SIG_DFL;
            sigaction(number, &standard, nullptr);
        }
    }
    // Dies with the thread that started it; a parent already gone means nobody waits for this child.
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) fail(launch, errno);
    if (getppid() != launch->parent) _exit(127);
    for (size_t k = 0; k < launch->redirect_count; ++k) {
        const Redirect& redirect = launch->redirects[k];
        int fd = redirect.path ? open(redirect.path, redirect.flags) : redirect.source;
        if (fd < 0) fail(launch, errno);
        if (fd == redirect.target) {
            if (fcntl(fd, F_SETFD, 0) != 0) fail(launch, errno);  // dup2 onto itself keeps close-on-exec
            continue;
        }
        if (dup2(fd, redirect.target) < 0) fail(launch, errno);
        if (redirect.path) close(fd);
    }
#ifdef SYS_close_range
    if (syscall(SYS_close_range, 3U, ~0U, 0U) != 0)
#endif
        for (long fd = 3; fd < launch->max_fd; ++fd) close(static_cast<int>(fd));
    sigprocmask(SIG_SETMASK, &launch->child_mask, nullptr);
    // As execvp: a program found but not runnable in one folder is refused (EACCES) unless found elsewhere.
    int error = ENOENT;
    bool denied = false;
    for (size_t k = 0; k < launch->path_count; ++k) {
        execve(launch->paths[k], launch->argv, launch->envp);
        error = errno;
        if (error == EACCES) denied = true;
        else if (error != ENOENT && error != ENOTDIR && error != ESTALE && error != ENODEV && error != ETIMEDOUT)
            fail(launch, error);
    }
    fail(launch, denied ? EACCES : error);
}

}  // namespace

int spawn_program(const std::vector<std::string>& argv, const std::vector<Redirect>& redirects, pid_t& pid,
                  const sigset_t* child_mask) {
    std::vector<char*> c_argv;
    c_argv.reserve(argv.size() + 1);
    for (const std::string& item : argv) c_argv.push_back(const_cast<char*>(item.c_str()));
    c_argv.push_back(nullptr);
    std::vector<std::string> paths = program_paths(argv[0]);
    std::vector<const char*> c_paths;
    for (const std::string& path : paths) c_paths.push_back(path.c_str());

    constexpr size_t kStackSize = 64 * 1024;
    void* stack = mmap(nullptr, kStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (stack == MAP_FAILED) return errno;

    Launch launch{c_argv.data(), c_paths.data(), c_paths.size(), environ, redirects.data(), redirects.size(),
                  {}, getpid(), sysconf(_SC_OPEN_MAX), 0};
    // No signal handler may run in the child while it shares this memory: all are blocked until it has
    // set its dispositions back to the defaults.
    sigset_t all, previous;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &previous);
    launch.child_mask = child_mask ? *child_mask : previous;
    // CLONE_VFORK: this thread resumes once the child runs the program or has given up.
    long child = clone(run_child, static_cast<char*>(stack) + kStackSize, CLONE_VM | CLONE_VFORK | SIGCHLD, &launch);
    int status = child < 0 ? errno : launch.error;
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    munmap(stack, kStackSize);
    if (child >= 0 && status != 0) {
        while (::waitpid(static_cast<pid_t>(child), nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    if (status == 0) pid = static_cast<pid_t>(child);
    return status;
}

}  // namespace orvanta::process

#else
#include <spawn.h>

extern char** environ;

namespace orvanta::process {

int spawn_program(const std::vector<std::string>& argv, const std::vector<Redirect>& redirects, pid_t& pid,
                  const sigset_t* child_mask) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (const Redirect& redirect : redirects) {
        if (redirect.path) posix_spawn_file_actions_addopen(&actions, redirect.target, redirect.path, redirect.flags, 0);
        else posix_spawn_file_actions_adddup2(&actions, redirect.source, redirect.target);
    }
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGXFSZ);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    short flags = POSIX_SPAWN_SETSIGDEF;
    if (child_mask) {
        posix_spawnattr_setsigmask(&attributes, child_mask);
        flags |= POSIX_SPAWN_SETSIGMASK;
    }
    posix_spawnattr_setflags(&attributes, flags);

    std::vector<char*> c_argv;
    c_argv.reserve(argv.size() + 1);
    for (const std::string& item : argv) c_argv.push_back(const_cast<char*>(item.c_str()));
    c_argv.push_back(nullptr);

    int status = ::posix_spawnp(&pid, c_argv[0], &actions, &attributes, c_argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return status;
}

}  // namespace orvanta::process
#endif
