#include "native/tl_core.h"

#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

#include "native/tl_text.h"

#ifndef TOLVANE_VERSION
#define TOLVANE_VERSION "0.1.0"
#endif
#ifndef TOLVANE_INSTALL_PREFIX
#define TOLVANE_INSTALL_PREFIX "/usr/local"
#endif

namespace {

constexpr std::string_view kAppId = "org.tolvane.Tolvane";

std::string program_dir() {
    char buf[4096];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return {};
    std::string exe(buf, static_cast<size_t>(n));
    auto slash = exe.rfind('/');
    return slash == std::string::npos ? std::string() : exe.substr(0, slash);
}

bool exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// Value of KEY=value in an os-release file, without quotes.
std::string os_release_value(const char* file, std::string_view key) {
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        if (line.size() <= key.size() || line.compare(0, key.size(), key) != 0 || line[key.size()] != '=')
            continue;
        std::string value = line.substr(key.size() + 1);
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        return value;
    }
    return {};
}

}  // namespace

extern "C" char* tl_bundle_value(const char* key) {
    if (!key)
        return nullptr;
    std::string_view k(key);
    if (k == "CFBundleName")
        return tl_internal::dup("Tolvane");
    if (k == "CFBundleShortVersionString")
        return tl_internal::dup(TOLVANE_VERSION);
#ifdef TOLVANE_BUILD_NUMBER
    if (k == "CFBundleVersion")
        return tl_internal::dup(TOLVANE_BUILD_NUMBER);
#endif
    if (k == "CFBundleIdentifier")
        return tl_internal::dup(kAppId);
    if (k == "NSHumanReadableCopyright")
        return tl_internal::dup("Copyright \u00a9 2026 The Tolvane developers.");
    return nullptr;
}

extern "C" char* tl_resource(const char* name) {
    if (!name || !*name)
        return nullptr;
    std::string_view n(name);
    if (n.find('/') != std::string_view::npos || n == "." || n == "..")
        return nullptr;
    const std::string dir = program_dir();
    // Installed layout first (<prefix>/bin/tolvane), then the build tree
    // (<build>/src/main/tolvane with <build>/share/tolvane), then the prefix.
    const std::string candidates[] = {
        dir.empty() ? std::string() : dir + "/../share/tolvane/",
        dir.empty() ? std::string() : dir + "/../../share/tolvane/",
        std::string(TOLVANE_INSTALL_PREFIX) + "/share/tolvane/",
    };
    for (const auto& base : candidates) {
        if (base.empty())
            continue;
        std::string path = base + std::string(n);
        if (!exists(path))
            continue;
        char resolved[PATH_MAX];
        return tl_internal::dup(::realpath(path.c_str(), resolved) ? std::string(resolved) : path);
    }
    return nullptr;
}

extern "C" char* tl_os_version(void) {
    std::string pretty = os_release_value("/etc/os-release", "PRETTY_NAME");
    if (pretty.empty())
        pretty = os_release_value("/usr/lib/os-release", "PRETTY_NAME");
    struct utsname u;
    std::string kernel = ::uname(&u) == 0 ? std::string(u.release) : std::string();
    std::string text = pretty;
    if (!kernel.empty())
        text += text.empty() ? "Linux " + kernel : " (" + kernel + ")";
    return tl_internal::dup(text);
}

extern "C" int tl_updates_start(void) {
    return 0;
}

extern "C" int tl_updates_check(void) {
    return 0;
}
