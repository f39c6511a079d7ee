#include "native/tl_custom_icon.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <QCryptographicHash>
#include <chrono>
#include <mutex>
#include <unordered_map>

#include "kestrin/fs.h"
#include "kestrin/git/internal/process.h"
#include "native/desktop_entry.h"
#include "native/tl_text.h"

namespace tl_internal {
namespace {

constexpr auto kReadTimeout = std::chrono::seconds(5);
constexpr auto kWriteTimeout = std::chrono::seconds(10);
constexpr size_t kMaxCached = 20'000;

std::string env(const char* name) {
    const char* v = ::getenv(name);
    return v ? v : "";
}

std::string data_home() {
    std::string xdg = env("XDG_DATA_HOME");
    if (!xdg.empty() && xdg[0] == '/')
        return xdg;
    std::string home = env("HOME");
    return (home.empty() ? std::string("/") : home) + "/.local/share";
}

bool is_dir(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool is_file(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// gio prints string values with \xNN escapes for unprintable bytes and a
// doubled backslash for a backslash.
std::string unescape(std::string_view v) {
    std::string out;
    for (size_t i = 0; i < v.size(); ++i) {
        if (v[i] == '\\' && i + 1 < v.size() && v[i + 1] == '\\') {
            out += '\\';
            ++i;
        } else if (v[i] == '\\' && i + 3 < v.size() && v[i + 1] == 'x') {
            out += percent_decode(std::string("%") + v[i + 2] + v[i + 3]);
            i += 3;
        } else {
            out += v[i];
        }
    }
    return out;
}

std::optional<kestrin::git::internal::ChildResult> run(const std::vector<std::string>& argv,
                                                       std::chrono::milliseconds timeout) {
    return kestrin::git::internal::run_child(argv[0], argv, kestrin::git::internal::clean_environment({}), timeout);
}

struct Cached {
    std::int64_t mtime_ns;
    std::optional<std::string> image;
};

std::mutex g_mutex;
std::unordered_map<std::string, Cached> g_cache;

}  // namespace

std::vector<std::string> gio_set_icon_argv(const std::string& gio, const std::string& path, const std::string& uri) {
    return {gio, "set", "--", path, kCustomIconKey, uri};
}

std::vector<std::string> gio_unset_icon_argv(const std::string& gio, const std::string& path) {
    return {gio, "set", "-t", "unset", "--", path, kCustomIconKey};
}

std::vector<std::string> gio_read_icon_argv(const std::string& gio, const std::string& path) {
    return {gio, "info", "-a", kCustomIconKey, "--", path};
}

std::optional<std::string> parse_custom_icon(std::string_view output) {
    const std::string prefix = std::string(kCustomIconKey) + ": ";
    for (const std::string& raw : split_lines(output)) {
        std::string_view line = raw;
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
            line.remove_prefix(1);
        if (line.substr(0, prefix.size()) != prefix)
            continue;
        std::string value = unescape(line.substr(prefix.size()));
        std::string path;
        if (value.rfind("file://", 0) == 0) {
            std::string rest = value.substr(7);
            if (rest.rfind("localhost/", 0) == 0)
                rest = rest.substr(9);
            if (rest.empty() || rest[0] != '/')
                return std::nullopt;
            path = percent_decode(rest);
        } else if (!value.empty() && value[0] == '/') {
            path = value;
        } else {
            return std::nullopt;
        }
        if (path.find('\0') != std::string::npos)
            return std::nullopt;
        return path;
    }
    return std::nullopt;
}

std::string custom_icon_folder() {
    if (const char* dir = ::getenv("TOLVANE_SETTINGS"))
        return std::string(dir) + "/Icons";
    return data_home() + "/tolvane/Icons";
}

std::optional<std::string> store_custom_icon(std::string_view png) {
    if (png.empty())
        return std::nullopt;
    const QByteArray digest = QCryptographicHash::hash(QByteArrayView(png.data(), static_cast<qsizetype>(png.size())),
                                                       QCryptographicHash::Sha256)
                                  .toHex();
    const std::string folder = custom_icon_folder();
    if (!kestrin::fs::make_dirs(folder, 0700).ok())
        return std::nullopt;
    const std::string file = folder + "/" + digest.toStdString() + ".png";
    if (is_file(file))
        return file;
    kestrin::fs::AtomicWriteOptions options;
    options.mode = 0600;
    if (!kestrin::fs::write_file_atomic(file, png, options).ok())
        return std::nullopt;
    return file;
}

bool write_custom_icon(const std::string& path, const std::optional<std::string>& image) {
    if (path.empty() || path.find('\0') != std::string::npos)
        return false;
    auto gio = desktop_entry::find_program("gio");
    if (!gio)
        return false;
    auto argv = image ? gio_set_icon_argv(*gio, path, file_uri(*image)) : gio_unset_icon_argv(*gio, path);
    auto result = run(argv, kWriteTimeout);
    forget_custom_icon(path);
    return result && result->exited_zero;
}

std::optional<std::string> custom_icon(const std::string& path) {
    if (path.empty() || path.find('\0') != std::string::npos)
        return std::nullopt;
    // GVfs keeps its metadata there; without it no item has a custom icon.
    if (!is_dir(data_home() + "/gvfs-metadata"))
        return std::nullopt;
    struct stat st;
    if (::stat(path.c_str(), &st) != 0)
        return std::nullopt;
    const std::int64_t mtime = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;

    std::optional<std::string> image;
    bool cached = false;
    {
        std::lock_guard lock(g_mutex);
        if (auto it = g_cache.find(path); it != g_cache.end() && it->second.mtime_ns == mtime) {
            image = it->second.image;
            cached = true;
        }
    }
    if (!cached) {
        auto gio = desktop_entry::find_program("gio");
        if (!gio)
            return std::nullopt;
        auto result = run(gio_read_icon_argv(*gio, path), kReadTimeout);
        if (result && result->exited_zero)
            image = parse_custom_icon(result->out);
        std::lock_guard lock(g_mutex);
        if (g_cache.size() >= kMaxCached)
            g_cache.clear();
        g_cache[path] = Cached{mtime, image};
    }
    if (image && !is_file(*image))
        return std::nullopt;
    return image;
}

void forget_custom_icon(const std::string& path) {
    std::lock_guard lock(g_mutex);
    g_cache.erase(path);
}

}  // namespace tl_internal
