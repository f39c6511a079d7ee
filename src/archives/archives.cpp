#include "archives/archives.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <random>
#include <vector>

#include "archives/internal/common.h"
#include "fileops/fileops.h"
#include "kestrin/utf8.h"
#include "text/ascii.h"

namespace archives {

namespace {

// Tested in this order; the first one the lower-case name ends with wins.
constexpr std::array<std::string_view, 13> suffixes = {
    ".tar.gz", ".tar.bz2", ".tar.xz", ".zip", ".tar", ".tgz", ".tbz", ".tbz2", ".txz", ".7z", ".rar", ".cpio", ".xar",
};

constexpr size_t name_max = 255;
constexpr int working_folder_attempts = 100;

// Cuts `text` to at most `max` bytes without splitting a UTF-8 sequence.
std::string cut_utf8(std::string text, size_t max) {
    if (text.size() <= max)
        return text;
    size_t end = max;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xc0) == 0x80)
        --end;
    text.resize(end);
    return text;
}

// A new, empty, hidden folder in `dest` that no other run shares:
// ".{stem}.tolvane-unpacking-{pid}-{random}", made with mkdir (0777 less the umask).
kestrin::Result<std::string> make_working_folder(const std::string& dest, const std::string& stem_text) {
    static constexpr std::string_view letters = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device seed;
    std::mt19937_64 rng(seed());
    std::string tail = ".tolvane-unpacking-" + std::to_string(::getpid()) + "-";
    constexpr size_t random_length = 8;
    std::string head = "." + cut_utf8(stem_text, name_max - 1 - tail.size() - random_length);
    int last_error = EEXIST;
    for (int attempt = 0; attempt < working_folder_attempts; ++attempt) {
        std::string name = head + tail;
        for (size_t i = 0; i < random_length; ++i)
            name += letters[rng() % letters.size()];
        std::string path = dest + "/" + name;
        if (::mkdir(path.c_str(), 0777) == 0)
            return path;
        last_error = errno;
        if (last_error != EEXIST)
            break;
    }
    return fileops::sys_error(last_error);
}

// The entries of `folder` except "__MACOSX" and ".DS_Store".
kestrin::Result<std::vector<std::string>> list_items(const std::string& folder) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return fileops::sys_error(errno);
    std::vector<std::string> names;
    while (dirent* d = ::readdir(dir)) {
        std::string_view name = d->d_name;
        if (name == "." || name == ".." || name == "__MACOSX" || name == ".DS_Store")
            continue;
        names.emplace_back(name);
    }
    ::closedir(dir);
    return names;
}

// Moves what `work` holds into `dest` as one item; `moved_work` tells whether
// the working folder itself became that item.
kestrin::Result<std::string> place_result(const std::string& work, const std::string& dest,
                                          const std::string& stem_text, bool& moved_work) {
    auto items = list_items(work);
    if (!items)
        return items.error();
    if (items->size() == 1) {
        const std::string& name = items->front();
        std::string item = work + "/" + name;
        struct stat st {};
        bool folder = ::stat(item.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        size_t dot = name.rfind('.');
        if (folder || dot == std::string::npos || dot == 0)
            return internal::move_to_free_name(item, dest, name, "");
        return internal::move_to_free_name(item, dest, name.substr(0, dot), name.substr(dot + 1));
    }
    for (const char* junk : {"__MACOSX", ".DS_Store"})
        (void)fileops::remove_tree(work + "/" + junk);
    auto placed = internal::move_to_free_name(work, dest, stem_text, "");
    moved_work = placed.ok();
    return placed;
}

}  // namespace

std::optional<std::string> stem(std::string_view path) {
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    std::string raw = internal::last_component(path);
    if (raw.empty() || raw == "." || raw == ".." || raw == "/")
        return std::nullopt;
    std::string name = kestrin::utf8::lossy(raw);
    std::string lower = ascii::lower(name);
    for (std::string_view suffix : suffixes) {
        if (lower.size() > suffix.size() && lower.ends_with(suffix))
            return name.substr(0, name.size() - suffix.size());
    }
    return std::nullopt;
}

kestrin::Result<std::string> extract(const std::string& archive_path, const std::string& dest, const Limits& limits) {
    auto stem_text = stem(archive_path);
    if (!stem_text)
        return kestrin::Error(kestrin::ErrorCode::InvalidInput, std::string(not_an_archive_text));
    if (auto made = internal::make_folder(dest); !made)
        return made.error();
    auto work = make_working_folder(dest, *stem_text);
    if (!work)
        return work.error();
    kestrin::Result<std::string> result = kestrin::Error();
    bool moved_work = false;
    if (auto unpacked = unpack(archive_path, *work, limits); !unpacked)
        result = unpacked.error();
    else
        result = place_result(*work, dest, *stem_text, moved_work);
    if (!moved_work)
        (void)fileops::remove_tree(*work);
    return result;
}

namespace {

kestrin::Result<std::string> extract_stoppable(const std::string& archive_path, const std::string& dest,
                                               const std::function<bool()>& stopped) {
    struct stat st {};
    if (::stat(archive_path.c_str(), &st) != 0)
        return fileops::sys_error(errno);
    Limits limits = default_limits(static_cast<std::uint64_t>(st.st_size), dest);
    limits.stopped = stopped;
    return extract(archive_path, dest, limits);
}

}  // namespace

kestrin::Result<std::string> extract(const std::string& archive_path, const std::string& dest) {
    return extract_stoppable(archive_path, dest, {});
}

Extracted extract_each(const std::vector<std::string>& archives, const std::optional<std::string>& dest,
                       const std::function<bool()>& stopped) {
    Extracted out;
    for (const std::string& archive_path : archives) {
        kestrin::Result<std::string> folder =
            dest ? kestrin::Result<std::string>(*dest) : fileops::parent(archive_path);
        kestrin::Result<std::string> item = folder ? extract_stoppable(archive_path, *folder, stopped) : folder;
        if (!item) {
            out.error = item.error();
            break;
        }
        out.made.push_back(std::move(*item));
    }
    return out;
}

}  // namespace archives
