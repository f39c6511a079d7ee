#include "kestrin/git/internal/sealed.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "kestrin/fs.h"

namespace kestrin::git::internal {
namespace {

bool name_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
}

bool valid_name(std::string_view s, bool letter_first) {
    if (s.empty())
        return false;
    if (letter_first && !((s[0] >= 'a' && s[0] <= 'z') || (s[0] >= 'A' && s[0] <= 'Z')))
        return false;
    for (char c : s)
        if (!name_char(c))
            return false;
    return true;
}

void quote_into(std::string& out, std::string_view s) {
    out += '"';
    for (char c : s) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '"':
                out += "\\\"";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\b':
                out += "\\b";
                break;
            default:
                out += c;
        }
    }
    out += '"';
}

// Entries that only make sense in the repository's own file, or that would
// make git read another file: includes (already followed in the entries),
// the work tree's place (given to git directly) and per-worktree files
// (their entries are among the checked ones).
bool left_out(std::string_view key) {
    return key.starts_with("include.") || key.starts_with("includeif.") || key == "core.worktree" ||
           key == "extensions.worktreeconfig";
}

std::string joined(const std::string& base, std::string_view name) {
    if (name.starts_with('/'))
        return std::string(name);
    return base + "/" + std::string(name);
}

// The first line of a small file, without its line end.
std::optional<std::string> first_line(const std::string& path) {
    Result<std::string> text = fs::read_file(path);
    if (!text || text->size() > 4096)
        return std::nullopt;
    std::string line = text->substr(0, text->find('\n'));
    while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
        line.pop_back();
    return line;
}

bool is_dir(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Empties the folder `dir` and removes it. Async-signal-safe: runs in a
// child forked from a process that may have other threads.
void remove_folder(const char* dir) {
    const int fd = ::open(dir, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
        // Passes until one finds nothing to remove: removing while reading
        // may make a pass skip a name.
        for (bool removed = true; removed;) {
            removed = false;
            ::lseek(fd, 0, SEEK_SET);
            alignas(dirent64) char buf[4096];
            ssize_t n;
            while ((n = ::getdents64(fd, buf, sizeof buf)) > 0) {
                for (ssize_t at = 0; at < n;) {
                    const auto* d = reinterpret_cast<const dirent64*>(buf + at);
                    at += d->d_reclen;
                    if (std::strcmp(d->d_name, ".") == 0 || std::strcmp(d->d_name, "..") == 0)
                        continue;
                    removed = ::unlinkat(fd, d->d_name, 0) == 0 || removed;
                }
            }
        }
        ::close(fd);
    }
    ::rmdir(dir);
}

// The child that removes the folder when its maker ends first. It waits on
// its end of `link`: a byte means the maker removed the folder itself; the
// end of the stream without one means the maker is gone, however it ended (a
// kill or an exit with a read under way included). Only async-signal-safe
// calls: it is forked from a process that may have other threads.
[[noreturn]] void remove_when_orphaned(int link, const char* dir) {
    // Nothing of the maker's signal handling runs here, and signals meant for
    // the maker's group (Ctrl+C in a terminal) leave this child waiting.
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    for (int s = 1; s < NSIG; ++s)
        ::sigaction(s, &dfl, nullptr);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    for (int s : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGUSR1, SIGUSR2})
        ::sigaction(s, &ignore, nullptr);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::setpgid(0, 0);
    // No descriptor of the maker stays open here (a pipe another thread
    // waits to see closed, say): only `link`, as 0.
    if (::dup2(link, 0) < 0)
        ::_exit(1);
    ::close_range(1, ~0U, 0);
    char byte = 0;
    ssize_t n;
    while ((n = ::read(0, &byte, 1)) < 0 && errno == EINTR) {
    }
    if (n == 0)
        remove_folder(dir);
    ::_exit(0);
}

}  // namespace

std::optional<std::string> config_text(std::span<const ConfigEntry> entries) {
    std::string out;
    for (const ConfigEntry& e : entries) {
        std::string_view key = e.key;
        size_t first = key.find('.');
        size_t last = key.rfind('.');
        if (first == std::string_view::npos || key.find('\0') != std::string_view::npos)
            return std::nullopt;
        std::string_view section = key.substr(0, first);
        std::string_view name = key.substr(last + 1);
        if (!valid_name(section, false) || !valid_name(name, true))
            return std::nullopt;
        out += '[';
        out += section;
        if (last > first) {
            std::string_view sub = key.substr(first + 1, last - first - 1);
            if (sub.find('\n') != std::string_view::npos)
                return std::nullopt;
            out += ' ';
            quote_into(out, sub);
        }
        out += "]\n\t";
        out += name;
        if (e.value) {
            if (e.value->find('\0') != std::string::npos)
                return std::nullopt;
            out += " = ";
            quote_into(out, *e.value);
        }
        out += '\n';
    }
    return out;
}

bool git_dirs(const std::string& root, std::string& git_dir, std::string& common_dir) {
    const std::string dot_git = root + "/.git";
    struct stat st {};
    if (root.find('\0') != std::string::npos || ::lstat(dot_git.c_str(), &st) != 0)
        return false;
    if (S_ISDIR(st.st_mode)) {
        git_dir = dot_git;
    } else if (S_ISREG(st.st_mode)) {
        std::optional<std::string> line = first_line(dot_git);
        constexpr std::string_view kPrefix = "gitdir: ";
        if (!line || !line->starts_with(kPrefix) || line->size() == kPrefix.size())
            return false;
        git_dir = joined(root, std::string_view(*line).substr(kPrefix.size()));
    } else {
        return false;
    }
    common_dir = git_dir;
    struct stat cst {};
    if (::lstat((git_dir + "/commondir").c_str(), &cst) == 0) {
        std::optional<std::string> line = first_line(git_dir + "/commondir");
        if (!line || line->empty())
            return false;
        common_dir = joined(git_dir, *line);
    }
    return is_dir(git_dir) && is_dir(common_dir);
}

std::unique_ptr<Sealed> Sealed::make(const std::string& root, std::span<const ConfigEntry> entries) {
    std::string git_dir, common_dir;
    if (!git_dirs(root, git_dir, common_dir))
        return nullptr;
    std::vector<ConfigEntry> kept;
    for (const ConfigEntry& e : entries)
        if (!left_out(e.key))
            kept.push_back(e);
    std::optional<std::string> text = config_text(kept);
    if (!text)
        return nullptr;

    const char* tmp = std::getenv("TMPDIR");
    std::string base = tmp && tmp[0] == '/' ? tmp : "/tmp";
    std::string pattern = base + "/kestrin-git-XXXXXX";
    if (!::mkdtemp(pattern.data()))
        return nullptr;
    std::unique_ptr<Sealed> sealed(new Sealed());
    sealed->dir_ = pattern;
    if (!sealed->guard())
        return nullptr;

    fs::Fd config(::open((pattern + "/config").c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!config.valid())
        return nullptr;
    sealed->made_.push_back("config");
    if (!fs::write_full(config.get(), *text))
        return nullptr;

    DIR* dir = ::opendir(common_dir.c_str());
    if (!dir)
        return nullptr;
    while (dirent* d = ::readdir(dir)) {
        std::string_view name = d->d_name;
        if (name == "." || name == ".." || name == "config")
            continue;
        std::string link = pattern + "/" + std::string(name);
        if (::symlink((common_dir + "/" + std::string(name)).c_str(), link.c_str()) != 0) {
            ::closedir(dir);
            return nullptr;
        }
        sealed->made_.emplace_back(name);
    }
    ::closedir(dir);

    sealed->env_ = {"GIT_DIR=" + git_dir, "GIT_COMMON_DIR=" + pattern, "GIT_WORK_TREE=" + root};
    return sealed;
}

bool Sealed::guard() {
    int link[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, link) != 0)
        return false;
    const char* dir = dir_.c_str();
    const pid_t pid = ::fork();
    if (pid == 0)
        remove_when_orphaned(link[1], dir);
    ::close(link[1]);
    if (pid < 0) {
        ::close(link[0]);
        return false;
    }
    link_ = link[0];
    remover_ = pid;
    return true;
}

Sealed::~Sealed() {
    for (const std::string& name : made_)
        ::unlink((dir_ + "/" + name).c_str());
    ::rmdir(dir_.c_str());
    if (link_ >= 0) {
        // Removed: the child may end without touching it.
        const char done = 1;
        (void)::send(link_, &done, 1, MSG_NOSIGNAL);
        ::close(link_);
    }
    if (remover_ > 0) {
        while (::waitpid(remover_, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
}

}  // namespace kestrin::git::internal
