#include "native/tl_modules.h"

#include <dlfcn.h>
#include <unistd.h>

#include <map>
#include <mutex>
#include <string>

#ifndef TOLVANE_INSTALL_PREFIX
#define TOLVANE_INSTALL_PREFIX "/usr/local"
#endif

namespace tl_internal {

namespace {

std::string program_dir() {
    char buf[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return {};
    const std::string exe(buf, static_cast<size_t>(n));
    const auto slash = exe.rfind('/');
    return slash == std::string::npos ? std::string() : exe.substr(0, slash);
}

void* load(const std::string& file) {
    const std::string dir = program_dir();
    const std::string candidates[] = {
        dir.empty() ? std::string() : dir + "/../lib/tolvane/" + file,
#ifdef TOLVANE_MODULE_DIR
        std::string(TOLVANE_MODULE_DIR) + "/" + file,
#endif
        std::string(TOLVANE_INSTALL_PREFIX) + "/lib/tolvane/" + file,
    };
    for (const auto& path : candidates) {
        if (path.empty() || ::access(path.c_str(), R_OK) != 0)
            continue;
        if (void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL))
            return handle;
    }
    return nullptr;
}

}  // namespace

void* module(const char* file) {
    static std::mutex mutex;
    static std::map<std::string, void*> loaded;
    std::lock_guard lock(mutex);
    auto [it, added] = loaded.try_emplace(file, nullptr);
    if (added)
        it->second = load(file);
    return it->second;
}

void* resolve(void* handle, const char* name) {
    return handle ? ::dlsym(handle, name) : nullptr;
}

}  // namespace tl_internal
