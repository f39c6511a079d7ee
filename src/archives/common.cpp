#include "archives/internal/common.h"

#include <cstring>
#include <map>
#include <memory>

#include "fileops/fileops.h"
#include "kestrin/fs.h"

namespace archives::internal {

namespace {

// Tries at a free name when other writers keep taking the one just found.
constexpr int rename_attempts = 100;

// Created once; locale objects are never freed while threads may use them.
locale_t utf8_locale() {
    static const locale_t loc = [] {
        locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
        return l ? l : newlocale(LC_CTYPE_MASK, "C.utf8", static_cast<locale_t>(nullptr));
    }();
    return loc;
}

locale_t c_locale() {
    static const locale_t loc = newlocale(LC_CTYPE_MASK, "C", static_cast<locale_t>(nullptr));
    return loc;
}

}  // namespace

kestrin::Error unpack_error(std::string_view archive, std::string_view why) {
    std::string text = "\u201c" + last_component(archive) + "\u201d couldn't be unpacked";
    text += why.empty() ? std::string(".") : ": " + std::string(why);
    return kestrin::Error(kestrin::ErrorCode::Corrupt, std::move(text));
}

kestrin::Status make_folder(const std::string& folder) {
    auto made = kestrin::fs::make_dirs(folder, 0777);
    if (!made && made.error().sys_errno)
        return fileops::sys_error(made.error().sys_errno);
    return made;
}

std::string last_component(std::string_view path) {
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    size_t slash = path.rfind('/');
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    return std::string(name);
}

Utf8Locale::Utf8Locale() {
    if (locale_t l = utf8_locale())
        previous_ = uselocale(l);
}

Utf8Locale::~Utf8Locale() {
    if (previous_)
        uselocale(previous_);
}

void Utf8Locale::use_utf8(bool utf8) {
    locale_t l = utf8 ? utf8_locale() : c_locale();
    if (l && previous_)
        uselocale(l);
}

kestrin::Result<std::string> move_to_free_name(const std::string& from, const std::string& folder,
                                               std::string_view stem, std::string_view ext) {
    kestrin::Status moved = kestrin::Ok{};
    for (int attempt = 0; attempt < rename_attempts; ++attempt) {
        std::string target = fileops::free_name(folder, stem, ext);
        moved = fileops::rename_noreplace(from, target);
        if (moved)
            return target;
        if (!fileops::is_taken(moved.error()))
            break;
    }
    return moved.error();
}

std::mutex& key_lock(const std::string& key) {
    static std::mutex map_mutex;
    static std::map<std::string, std::unique_ptr<std::mutex>> locks;
    std::lock_guard guard(map_mutex);
    auto& slot = locks[key];
    if (!slot)
        slot = std::make_unique<std::mutex>();
    return *slot;
}

}  // namespace archives::internal
