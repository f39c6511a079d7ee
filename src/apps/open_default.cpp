#include "apps/open_default.h"

#include <spawn.h>
#include <sys/wait.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <cctype>
#include <cerrno>
#include <thread>

extern char** environ;

namespace apps {
namespace {

// xdg-open's exit codes.
constexpr int kSyntax = 1, kNotFound = 2, kNoHandler = 3, kActionFailed = 4;
// What posix_spawnp's child reports when the program can't be run.
constexpr int kNotRun = 127;

// The scheme of a URL ("https"); empty for a path.
std::string scheme_of(const std::string& target) {
    const auto colon = target.find(':');
    if (colon == std::string::npos || colon == 0 || target.front() == '/')
        return {};
    for (std::size_t i = 0; i < colon; ++i) {
        const char c = target[i];
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.'))
            return {};
    }
    std::string out = target.substr(0, colon);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string no_handler(const std::string& target) {
    const std::string scheme = scheme_of(target);
    if (scheme.empty() || scheme == "file")
        return "No app is set to open this kind of file.";
    if (scheme == "http" || scheme == "https")
        return "No web browser is set to open links.";
    if (scheme == "mailto")
        return "No mail app is set to write messages.";
    return "No app is set to open \u201c" + scheme + ":\u201d links.";
}

void tell(const std::function<void(const std::string&)>& failed, std::string why) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!failed || !app)
        return;
    QMetaObject::invokeMethod(
        app, [failed, why = std::move(why)] { failed(why); }, Qt::QueuedConnection);
}

}  // namespace

std::string open_failure(int status, const std::string& target) {
    if (!WIFEXITED(status))
        return "xdg-open stopped before it was done.";
    switch (WEXITSTATUS(status)) {
        case 0:
            return {};
        case kSyntax:
            return "xdg-open didn't take it.";
        case kNotFound:
            return scheme_of(target).empty() ? "It isn't there any more." : "It can't be found.";
        case kNoHandler:
            return no_handler(target);
        case kActionFailed:
            return "The app set to open it didn't manage to.";
        case kNotRun:
            return "xdg-open didn't start.";
        default:
            return "xdg-open ended with an error.";
    }
}

void open_default(const std::string& target, std::function<void(const std::string& why)> failed) {
    if (target.empty() || target.find('\0') != std::string::npos) {
        tell(failed, "There's nothing to open.");
        return;
    }
    std::string program = "xdg-open";
    std::string arg = target;
    char* argv[] = {program.data(), arg.data(), nullptr};
    pid_t pid = 0;
    if (const int error = ::posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ); error != 0) {
        tell(failed, error == ENOENT ? "xdg-open isn't installed." : "xdg-open didn't start.");
        return;
    }
    std::thread([pid, target, failed = std::move(failed)] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0) {
            if (errno != EINTR)
                return;
        }
        if (std::string why = open_failure(status, target); !why.empty())
            tell(failed, std::move(why));
    }).detach();
}

}  // namespace apps
