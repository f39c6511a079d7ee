#include "tools/spawn.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

extern char** environ;

namespace tools {
namespace {

std::string resolve(const std::string& program) {
    if (program.find('/') != std::string::npos)
        return program;
    const char* path = std::getenv("PATH");
    std::string_view list = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t pos = 0;
    while (pos <= list.size()) {
        size_t end = list.find(':', pos);
        if (end == std::string_view::npos)
            end = list.size();
        if (end > pos) {
            std::string candidate = std::string(list.substr(pos, end - pos)) + "/" + program;
            struct stat st {};
            if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0) {
                return candidate;
            }
        }
        pos = end + 1;
    }
    return {};
}

}  // namespace

kestrin::Status spawn_detached(const std::vector<std::string>& argv, const std::string& workdir) {
    if (argv.empty() || argv[0].empty())
        return kestrin::Error(kestrin::ErrorCode::InvalidInput, "nothing to start");
    const std::string program = resolve(argv[0]);
    if (program.empty())
        return kestrin::errno_error(ENOENT, "couldn't find " + argv[0]);

    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawnattr_init(&attr);
    if (!workdir.empty())
        ::posix_spawn_file_actions_addchdir_np(&actions, workdir.c_str());
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    ::posix_spawnattr_setsigmask(&attr, &none);
    ::posix_spawnattr_setsigdefault(&attr, &all);
    ::posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    // The intermediate child starts the program and exits at once, so the
    // program is reparented and never waits to be reaped by us.
    pid_t child = ::fork();
    if (child == 0) {
        pid_t grandchild = 0;
        int err = ::posix_spawn(&grandchild, program.c_str(), &actions, &attr, args.data(), environ);
        ::_exit(err == 0 ? 0 : (err & 0xff) | 0x80);
    }
    ::posix_spawn_file_actions_destroy(&actions);
    ::posix_spawnattr_destroy(&attr);
    if (child < 0)
        return kestrin::errno_error(errno, "couldn't start " + argv[0]);

    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status))
        return kestrin::Error(kestrin::ErrorCode::Io, "couldn't start " + argv[0]);
    int code = WEXITSTATUS(status);
    if (code != 0)
        return kestrin::errno_error(code & 0x7f, "couldn't start " + argv[0]);
    return kestrin::Ok{};
}

}  // namespace tools
