#include "log/log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <mutex>

#include "kestrin/log.h"
#include "log/log_internal.h"
#include "settings/store.h"

namespace logging {
namespace {

constexpr const char* kAppName = "Tolvane";
constexpr const char* kMissingVersion = "0.1.6";
constexpr mode_t kFolderMode = 0700;
constexpr mode_t kFileMode = 0600;

std::string logs_dir(const std::string& data_dir) {
    return data_dir + "/Logs";
}

// The value of KEY="..." (or unquoted) in an os-release file; shell-style
// backslash escapes inside double quotes.
std::string os_release_value(const std::string& text, std::string_view key) {
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            end = text.size();
        std::string_view line(text.data() + pos, end - pos);
        pos = end + 1;
        if (line.size() <= key.size() || line.substr(0, key.size()) != key || line[key.size()] != '=')
            continue;
        std::string_view raw = line.substr(key.size() + 1);
        std::string out;
        char quote = 0;
        for (size_t i = 0; i < raw.size(); ++i) {
            char c = raw[i];
            if (!quote && (c == '"' || c == '\'')) {
                quote = c;
            } else if (quote && c == quote) {
                quote = 0;
            } else if (quote == '"' && c == '\\' && i + 1 < raw.size()) {
                out.push_back(raw[++i]);
            } else {
                out.push_back(c);
            }
        }
        return out;
    }
    return {};
}

}  // namespace

std::string file(const std::string& data_dir) {
    return logs_dir(data_dir) + "/" + kAppName + ".log";
}

std::string file() {
    return file(settings::data_dir());
}

std::string rotated_file(const std::string& data_dir) {
    return logs_dir(data_dir) + "/" + kAppName + ".1.log";
}

std::string version_text(const std::optional<std::string>& version, const std::optional<std::string>& build) {
    std::string text = version ? *version : kMissingVersion;
    if (build)
        text += " (" + *build + ")";
    return text;
}

std::string os_version_text() {
    std::string pretty;
    for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
        auto text = kestrin::fs::read_file(path);
        if (!text.ok())
            continue;
        pretty = os_release_value(*text, "PRETTY_NAME");
        break;
    }
    struct utsname u {};
    std::string kernel = ::uname(&u) == 0 ? u.release : "";
    if (pretty.empty())
        return kernel;
    if (kernel.empty())
        return pretty;
    return pretty + " (" + kernel + ")";
}

std::string header(const std::string& version, const std::string& os_version, long long unix_seconds) {
    std::string_view os = os_version;
    constexpr std::string_view kVersionWord = "Version ";
    while (os.substr(0, kVersionWord.size()) == kVersionWord)
        os.remove_prefix(kVersionWord.size());

    time_t t = static_cast<time_t>(unix_seconds);
    struct tm tm {};
    char when[64] = "";
    if (::localtime_r(&t, &tm))
        std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S %z", &tm);

    std::string out = "\n--- ";
    out += kAppName;
    out += " " + version + ", Linux " + std::string(os) + ", " + when + " ---\n";
    return out;
}

kestrin::fs::Fd open_log(const std::string& data_dir, const Options& options) {
    const std::string path = file(data_dir);
    (void)kestrin::fs::make_dirs(logs_dir(data_dir), kFolderMode);

    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && st.st_size > kRotateAbove) {
        (void)::rename(path.c_str(), rotated_file(data_dir).c_str());
    }

    kestrin::fs::Fd fd(::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, kFileMode));
    if (!fd.valid())
        return fd;
    // A log left by an older build may be readable by others.
    if (::fstat(fd.get(), &st) == 0 && (st.st_mode & 0077) != 0)
        (void)::fchmod(fd.get(), kFileMode);

    const std::string version = version_text(options.version, options.build);
    const std::string os = options.os_version ? *options.os_version : os_version_text();
    (void)kestrin::fs::write_full(fd.get(), header(version, os, static_cast<long long>(::time(nullptr))));
    return fd;
}

bool init(const std::string& data_dir, const Options& options) {
    const bool terminal = options.stderr_is_terminal ? *options.stderr_is_terminal : ::isatty(STDERR_FILENO) == 1;
    if (terminal || data_dir.empty())
        return false;

    kestrin::fs::Fd fd = open_log(data_dir, options);
    if (!fd.valid())
        return false;

    std::fflush(stdout);
    std::fflush(stderr);
    if (::dup2(fd.get(), STDOUT_FILENO) < 0 || ::dup2(fd.get(), STDERR_FILENO) < 0)
        return false;
    // Lines printed just before a crash must not wait in a stdio buffer.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);

    install_crash_handler();
    kestrin::set_log_sink(&write_line);
    return true;
}

bool init(const Options& options) {
    return init(settings::data_dir(), options);
}

void write_line(std::string_view line) {
    std::string buf;
    buf.reserve(line.size() + 1);
    buf.append(line);
    buf.push_back('\n');
    std::lock_guard lock(internal::stderr_mutex());
    (void)kestrin::fs::write_full(STDERR_FILENO, buf);
}

}  // namespace logging
