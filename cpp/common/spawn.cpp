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

#else
#include <signal.h>

extern char** environ;

namespace orvanta::process {

int spawn_program(const std::vector<std::string>& argv, posix_spawn_file_actions_t& actions, pid_t& pid) {
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
#endif
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGXFSZ);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);

    std::vector<char*> c_argv;
    c_argv.reserve(argv.size() + 1);
    for (const std::string& item : argv) c_argv.push_back(const_cast<char*>(item.c_str()));
    c_argv.push_back(nullptr);

    int status = ::posix_spawnp(&pid, c_argv[0], &actions, &attributes, c_argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    return status;
}

}  // namespace orvanta::process
#endif
