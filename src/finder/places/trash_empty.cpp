#include "finder/places/trash_empty.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "fileops/fileops.h"
#include "finder/places/trash_can.h"
#include "finder/places/trash_records.h"
#include "native/tl_trash_info.h"

namespace finder::places {

namespace {

constexpr std::string_view kInfoSuffix = ".trashinfo";

TrashFolders& folder_source() {
    static TrashFolders source;
    return source;
}

// The names in a folder (without "." and ".."); false when it can't be read.
bool names_in(const std::string& folder, std::vector<std::string>& names, int& err) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) {
        err = errno;
        return false;
    }
    errno = 0;
    while (dirent* e = ::readdir(dir)) {
        std::string_view name = e->d_name;
        if (name != "." && name != "..")
            names.emplace_back(name);
    }
    err = errno;
    ::closedir(dir);
    return err == 0;
}

bool exists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

// Removes the items of one Trash folder; the last failure goes to `error`.
void empty_folder(const std::string& trash, bool is_home, std::optional<std::string>& error) {
    std::vector<std::string> names;
    int err = 0;
    if (!names_in(trash + "/files", names, err) && names.empty()) {
        if (is_home && err != ENOENT)
            error = fileops::sys_error(err).text;
        return;
    }
    for (const auto& name : names) {
        auto removed = fileops::remove_tree(trash + "/files/" + name);
        if (!removed.ok())
            error = removed.error().text;
    }
    // Info files of items that are gone (also orphans other programs left).
    std::vector<std::string> infos;
    (void)names_in(trash + "/info", infos, err);
    for (const auto& info : infos) {
        if (info.size() <= kInfoSuffix.size() || !info.ends_with(kInfoSuffix))
            continue;
        std::string item = trash + "/files/" + info.substr(0, info.size() - kInfoSuffix.size());
        if (!exists(item))
            (void)::unlink((trash + "/info/" + info).c_str());
    }
    (void)::unlink((trash + "/directorysizes").c_str());
}

}  // namespace

std::vector<std::string> trash_folders() {
    if (folder_source())
        return folder_source()();
    std::vector<std::string> out;
    char* text = tl_trash_folders();
    if (!text)
        return out;
    std::string_view rest = text;
    while (!rest.empty()) {
        size_t nl = rest.find('\n');
        out.emplace_back(rest.substr(0, nl));
        if (nl == std::string_view::npos)
            break;
        rest.remove_prefix(nl + 1);
    }
    std::free(text);
    return out;
}

void set_trash_folders(TrashFolders source) {
    folder_source() = std::move(source);
}

std::optional<std::string> erase_trash() {
    std::optional<std::string> error;
    std::vector<std::string> folders = trash_folders();
    for (std::size_t i = 0; i < folders.size(); ++i) {
        // The home trash ("…/Trash") comes first when it exists; the others
        // (".Trash-UID", ".Trash/UID") are volumes'.
        bool is_home = i == 0 && folders[i].ends_with("/Trash");
        empty_folder(folders[i], is_home, error);
    }
    trash::count_change();
    Records records = trash_records();
    std::erase_if(records, [](const auto& record) { return !exists(record.first); });
    save_records(std::move(records));
    return error;
}

void start_emptying_thread() {
    std::thread([] {
        if (auto error = erase_trash())
            std::fprintf(stderr, "couldn't empty the Trash: %s\n", error->c_str());
    }).detach();
}

std::optional<std::string> delete_items(const std::vector<std::string>& paths) {
    std::optional<std::string> error;
    for (const auto& path : paths) {
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0) {
            error = fileops::sys_error(errno).text;
            continue;
        }
        char* origin = tl_trash_origin(path.c_str());  // set for an item directly in a Trash
        const bool in_trash = origin != nullptr;
        std::free(origin);
        const bool in_a_trash = in_trash || trash::contains(path);
        auto removed = fileops::remove_tree(path);
        if (in_a_trash)
            trash::count_change();
        if (!removed.ok()) {
            error = removed.error().text;
            continue;
        }
        if (in_trash) {
            if (char* err = tl_trash_forget(path.c_str()))
                std::free(err);  // the item is gone; its info file is only a ghost
        }
    }
    return error;
}

}  // namespace finder::places
