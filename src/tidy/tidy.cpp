#include "tidy/tidy.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <unordered_set>

#include "fileops/fileops.h"
#include "text/ascii.h"

namespace tidy {

namespace {

struct Category {
    std::string_view folder;
    std::vector<std::string_view> extensions;
};

const std::array<Category, 6>& categories() {
    static const std::array<Category, 6> table = {{
        {"Images",
         {"png", "jpg", "jpeg", "heic", "heif", "gif", "tif", "tiff", "webp", "bmp", "svg", "raw", "cr2", "cr3", "nef",
          "arw", "dng"}},
        {"Videos", {"mov", "mp4", "m4v", "avi", "mkv", "webm", "3gp"}},
        {"Audio", {"mp3", "m4a", "wav", "aiff", "aif", "flac", "aac", "ogg", "opus"}},
        {"Documents", {"pdf",     "doc", "docx", "pages", "txt", "rtf", "md",  "key",  "ppt",  "pptx",
                       "numbers", "xls", "xlsx", "csv",   "odt", "ods", "odp", "epub", "html", "htm"}},
        {"Installers", {"dmg", "pkg", "mpkg", "iso", "xip"}},
        {"Archives", {"zip", "tar", "gz", "tgz", "bz2", "xz", "7z", "rar"}},
    }};
    return table;
}

constexpr std::array<std::string_view, 4> screenshot_prefixes = {"Screenshot", "Screen Shot", "Screen Recording",
                                                                 "CleanShot"};
constexpr std::array<std::string_view, 4> download_extensions = {"part", "partial", "download", "crdownload"};

// The text after the last "." unless that dot is the first character.
std::optional<std::string_view> extension(std::string_view name) {
    size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0)
        return std::nullopt;
    return name.substr(dot + 1);
}

template <typename List>
bool contains(const List& list, std::string_view value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

}  // namespace

std::optional<std::string_view> category_of(std::string_view name) {
    if (name.starts_with('.'))
        return std::nullopt;
    auto ext = extension(name);
    std::string ext_lower = ext ? ascii::lower(*ext) : std::string();
    if (ext && contains(download_extensions, ext_lower))
        return std::nullopt;
    for (std::string_view prefix : screenshot_prefixes)
        if (name.starts_with(prefix))
            return std::string_view("Screenshots");
    if (!ext || ext->empty())
        return std::nullopt;
    for (const Category& c : categories())
        if (contains(c.extensions, ext_lower))
            return c.folder;
    return std::nullopt;
}

std::vector<Move> plan(const std::string& folder) {
    std::vector<Move> moves;
    DIR* d = ::opendir(folder.c_str());
    if (!d)
        return moves;
    std::vector<std::string> names;
    while (struct dirent* e = ::readdir(d)) {
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
            names.emplace_back(e->d_name);
    }
    ::closedir(d);
    std::sort(names.begin(), names.end());  // bytes, as unsigned values

    // A download in progress: the file beside its unfinished part
    // ("report.pdf" beside "report.pdf.part") is its placeholder, which the
    // finished download replaces where it is.
    std::unordered_set<std::string_view> downloading;
    for (const std::string& name : names)
        if (auto ext = extension(name); ext && contains(download_extensions, ascii::lower(*ext)))
            downloading.insert(std::string_view(name).substr(0, name.size() - ext->size() - 1));

    std::string base = folder.ends_with('/') ? folder : folder + "/";
    std::unordered_set<std::string> given;
    for (const std::string& name : names) {
        if (downloading.contains(name))
            continue;
        std::string from = base + name;
        struct stat st;
        if (::lstat(from.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        auto category = category_of(name);
        if (!category)
            continue;
        std::string dest = base + std::string(*category) + "/";
        size_t dot = name.rfind('.');
        std::string_view stem = name, suffix;
        if (dot != std::string::npos && dot != 0) {
            stem = std::string_view(name).substr(0, dot);
            suffix = std::string_view(name).substr(dot + 1);
        }
        for (std::uint64_t n = 1;; ++n) {
            std::string to = dest + fileops::candidate_name(stem, suffix, n);
            struct stat taken;
            if (given.contains(to) || ::lstat(to.c_str(), &taken) == 0)
                continue;
            given.insert(to);
            moves.emplace_back(std::move(from), std::move(to));
            break;
        }
    }
    return moves;
}

}  // namespace tidy
