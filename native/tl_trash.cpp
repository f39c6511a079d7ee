// The freedesktop Trash: the home trash ($XDG_DATA_HOME/Trash) for items on
// its device, a top-directory trash for items on other devices. An item always
// moves with rename(2): there is no copy across devices. The .trashinfo file
// is created first with O_EXCL, which also reserves the name.

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "kestrin/fs.h"
#include "native/tl_files.h"
#include "native/tl_text.h"

using tl_internal::dup;
using tl_internal::errno_text;

namespace {

// Enough tries to find a free name among "name", "name 2", "name 3", ...
constexpr int kMaxNameTries = 10000;

std::string home_trash_dir() {
    const char* data = ::getenv("XDG_DATA_HOME");
    if (data && *data == '/')
        return std::string(data) + "/Trash";
    const char* home = ::getenv("HOME");
    return std::string(home && *home ? home : "") + "/.local/share/Trash";
}

std::string local_time_text(time_t now) {
    struct tm tm_local;
    ::localtime_r(&now, &tm_local);
    char buf[32];
    ::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm_local);
    return buf;
}

// The highest folder above `folder` on the same device: its mount's top.
std::string top_dir_of(const std::string& folder, dev_t dev) {
    std::string top = folder;
    while (top != "/") {
        size_t slash = top.rfind('/');
        std::string up = slash == 0 ? "/" : top.substr(0, slash);
        struct stat st;
        if (::stat(up.c_str(), &st) != 0 || st.st_dev != dev)
            break;
        top = up;
    }
    return top;
}

// A folder we own, made when missing; refuses links and other users' folders.
bool own_folder(const std::string& path, bool create) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) {
        if (!create || errno != ENOENT)
            return false;
        if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
        if (::lstat(path.c_str(), &st) != 0)
            return false;
    }
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
}

struct TrashDir {
    std::string dir;  // holds files/ and info/
    std::string top;  // prefix the Path key is relative to; empty for absolute paths
};

}  // namespace

// What a run has learnt about the Trash and the items' folders. A folder's
// entry is trusted while the folder (as the caller names it) still is the
// same directory; the Trash folders are trusted until a move finds one gone.
struct tl_trash_run {
    struct Folder {
        std::string real;  // canonical
        dev_t dev = 0;
        ino_t ino = 0;
        std::string top;  // its volume's top folder; empty until asked
    };
    std::unordered_map<std::string, Folder> folders;  // by the folder as given
    Folder relative;                                  // the last folder named relative to the working folder
    bool home_known = false;
    bool home_usable = false;
    dev_t home_dev = 0;
    std::map<std::pair<dev_t, std::string>, TrashDir> volume_trashes;  // by volume and top folder
    std::set<std::string> ready;                                       // trash folders whose files/ and info/ exist

    void forget() {
        folders.clear();
        home_known = false;
        volume_trashes.clear();
        ready.clear();
    }
};

namespace {

// The canonical form of `folder`, from the run when it still names the same
// directory; null when it can't be resolved.
tl_trash_run::Folder* folder_of(tl_trash_run& run, const std::string& folder) {
    struct stat st;
    if (::stat(folder.c_str(), &st) != 0)
        return nullptr;
    if (auto it = run.folders.find(folder); it != run.folders.end()) {
        if (it->second.dev == st.st_dev && it->second.ino == st.st_ino)
            return &it->second;
        run.folders.erase(it);
    }
    char* real = ::realpath(folder.c_str(), nullptr);
    if (!real)
        return nullptr;
    tl_trash_run::Folder entry;
    entry.real = real;
    ::free(real);
    if (::stat(entry.real.c_str(), &st) != 0)
        return nullptr;
    entry.dev = st.st_dev;
    entry.ino = st.st_ino;
    // Relative names depend on the working folder: looked up every time.
    if (folder.front() != '/') {
        run.relative = std::move(entry);
        return &run.relative;
    }
    return &run.folders.insert_or_assign(folder, std::move(entry)).first->second;
}

// The item's path made absolute without resolving the item itself (a link is
// trashed as a link); the parent folder is canonicalised. Also gives the
// parent's facts.
bool absolute_item_path(tl_trash_run& run, const std::string& path, std::string& out, tl_trash_run::Folder*& parent) {
    std::string p = path;
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    size_t slash = p.rfind('/');
    std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : p.substr(0, slash));
    std::string name = slash == std::string::npos ? p : p.substr(slash + 1);
    if (name.empty() || name == "." || name == "..")
        return false;
    parent = folder_of(run, folder);
    if (!parent)
        return false;
    out = parent->real;
    if (out != "/")
        out += '/';
    out += name;
    return true;
}

// Picks the trash for an item on device `dev` in `folder`; false with `err`
// set when its device has none we may use.
bool pick_trash(tl_trash_run& run, tl_trash_run::Folder& folder, dev_t dev, TrashDir& out, std::string& err) {
    std::string home = home_trash_dir();
    if (!run.home_known) {
        std::string parent = kestrin::fs::parent_of(home);
        if (!parent.empty() && !kestrin::fs::make_dirs(parent, 0700).ok()) {
            err = "The " + std::string(tl_trash_word()) + " folder couldn't be made.";
            return false;
        }
        struct stat home_st;
        run.home_usable = own_folder(home, true) && ::stat(home.c_str(), &home_st) == 0;
        run.home_dev = run.home_usable ? home_st.st_dev : 0;
        run.home_known = true;
    }
    if (run.home_usable && run.home_dev == dev) {
        out = {home, ""};
        return true;
    }
    if (folder.top.empty())
        folder.top = top_dir_of(folder.real, dev);
    const std::string& top = folder.top;
    const auto key = std::make_pair(dev, top);
    if (auto known = run.volume_trashes.find(key); known != run.volume_trashes.end()) {
        out = known->second;
        return true;
    }
    std::string uid = std::to_string(::geteuid());
    std::string shared = (top == "/" ? "" : top) + "/.Trash";
    struct stat st;
    if (::lstat(shared.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX)) {
        std::string mine = shared + "/" + uid;
        if (own_folder(mine, true)) {
            out = run.volume_trashes[key] = {mine, top};
            return true;
        }
    }
    std::string mine = (top == "/" ? "" : top) + "/.Trash-" + uid;
    if (own_folder(mine, true)) {
        out = run.volume_trashes[key] = {mine, top};
        return true;
    }
    err = "This disk has no " + std::string(tl_trash_word()) + " folder that can be used.";
    return false;
}

// One try of tl_trash_in; `gone` is set when a Trash folder the run knew
// went missing on the way (the caller tries once more with fresh facts).
char* put(tl_trash_run& run, const char* path, char** new_path, bool& gone) {
    gone = false;
    if (!path || !*path)
        return dup("bad path");
    std::string item;
    tl_trash_run::Folder* parent = nullptr;
    if (!absolute_item_path(run, path, item, parent))
        return dup("This item can't be moved to the " + std::string(tl_trash_word()) + ".");
    struct stat st;
    if (::lstat(item.c_str(), &st) != 0)
        return errno_text(errno);
    if (parent->dev != st.st_dev)  // a mount point itself
        return dup("This item can't be moved to the " + std::string(tl_trash_word()) + ".");

    TrashDir trash;
    std::string err;
    if (!pick_trash(run, *parent, st.st_dev, trash, err))
        return dup(err);
    std::string files = trash.dir + "/files";
    std::string info = trash.dir + "/info";
    if (!run.ready.contains(trash.dir)) {
        if (!own_folder(files, true) || !own_folder(info, true))
            return dup("The " + std::string(tl_trash_word()) + " folder couldn't be made.");
        run.ready.insert(trash.dir);
    }
    if (item == trash.dir || item.rfind(trash.dir + "/", 0) == 0)
        return dup("This item is already in the " + std::string(tl_trash_word()) + ".");

    std::string recorded = item;
    if (!trash.top.empty()) {
        std::string prefix = trash.top == "/" ? "/" : trash.top + "/";
        if (recorded.rfind(prefix, 0) == 0)
            recorded = recorded.substr(prefix.size());
    }
    std::string contents = "[Trash Info]\nPath=" + tl_internal::percent_encode_path(recorded) +
                           "\nDeletionDate=" + local_time_text(::time(nullptr)) + "\n";

    std::string base = item.substr(item.rfind('/') + 1);
    std::string stem = base, ext;
    if (size_t dot = base.rfind('.'); dot != std::string::npos && dot > 0 && !S_ISDIR(st.st_mode)) {
        stem = base.substr(0, dot);
        ext = base.substr(dot);
    }
    // A Trash folder that went missing since the run looked (emptied by hand):
    // its folders are made again on the next try.
    auto missing = [&](const std::string& folder) {
        struct stat here;
        gone = ::lstat(folder.c_str(), &here) != 0 && errno == ENOENT;
        return gone;
    };
    for (int n = 1; n <= kMaxNameTries; ++n) {
        std::string name = n == 1 ? base : stem + " " + std::to_string(n) + ext;
        std::string info_path = info + "/" + name + ".trashinfo";
        kestrin::fs::Fd fd(::open(info_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        if (!fd.valid()) {
            if (errno == EEXIST)
                continue;
            int e = errno;
            if (e == ENOENT && missing(info))
                return nullptr;
            return errno_text(e);
        }
        std::string target = files + "/" + name;
        struct stat taken;
        if (::lstat(target.c_str(), &taken) == 0) {  // an orphan without info: keep it, take another name
            ::unlink(info_path.c_str());
            continue;
        }
        if (!kestrin::fs::write_full(fd.get(), contents).ok() || ::fsync(fd.get()) != 0) {
            int e = errno;
            ::unlink(info_path.c_str());
            return errno_text(e ? e : EIO);
        }
        fd.reset();
        int moved = ::renameat2(AT_FDCWD, item.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE);
        if (moved != 0 && errno == EINVAL)
            moved = ::rename(item.c_str(), target.c_str());  // no NOREPLACE here
        if (moved != 0) {
            int e = errno;
            ::unlink(info_path.c_str());
            if (e == EEXIST)
                continue;
            if (e == ENOENT && missing(files))
                return nullptr;
            return errno_text(e);
        }
        if (new_path)
            *new_path = dup(target);
        return nullptr;
    }
    return dup("There's no free name left in the " + std::string(tl_trash_word()) + ".");
}

}  // namespace

extern "C" tl_trash_run* tl_trash_run_new(void) {
    return new tl_trash_run;
}

extern "C" void tl_trash_run_free(tl_trash_run* run) {
    delete run;
}

extern "C" char* tl_trash_in(tl_trash_run* run, const char* path, char** new_path) {
    if (!run)
        return tl_trash(path, new_path);
    bool gone = false;
    char* err = put(*run, path, new_path, gone);
    if (!gone)
        return err;
    run->forget();
    err = put(*run, path, new_path, gone);
    if (gone)  // gone again at once: say so as the move would have
        return errno_text(ENOENT);
    return err;
}

extern "C" char* tl_trash(const char* path, char** new_path) {
    tl_trash_run run;
    return tl_trash_in(&run, path, new_path);
}
