// The tab's inline rename: which item, the text typed so far, and the focus
// going back to the tab when the field closes. Committing the name and renaming
// on disk: menu/commands.cpp.
#include <sys/stat.h>

#include <QString>

#include "finder/finder.h"
#include "kestrin/utf8.h"

namespace finder {

int rename_select_end(const std::string& name, bool is_dir, bool package) {
    const QString text = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
    if (is_dir && !package)
        return static_cast<int>(text.size());
    const qsizetype dot = text.lastIndexOf(QLatin1Char('.'));
    return static_cast<int>(dot > 0 ? dot : text.size());
}

void Finder::start_rename(const std::string& path) {
    std::optional<std::size_t> found;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (same_path(items[i].path, path)) {
            found = i;
            break;
        }
    }
    if (!found)
        return;
    const listing::Entry& e = items[*found];
    Renaming next;
    next.path = e.path;
    const std::string name = e.name.str();
    next.text = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
    next.select_end = rename_select_end(name, e.is_dir, e.is_dir && listing::is_package(e.path));
    select_only(*found);
    scroll_to(*found);
    renaming = std::move(next);
    Q_EMIT renaming_changed();
    Q_EMIT changed();
}

bool Finder::take_pending_rename() {
    if (!pending_rename)
        return false;
    for (const auto& e : items) {
        if (same_path(e.path, *pending_rename)) {
            const std::string path = *pending_rename;
            pending_rename.reset();
            start_rename(path);
            return true;
        }
    }
    return false;
}

void Finder::end_rename_of_unlisted() {
    if (!renaming)
        return;
    for (const auto& e : items) {
        if (same_path(e.path, renaming->path))
            return;
    }
    const std::string name = "\u201c" + kestrin::utf8::lossy(last_component(renaming->path)) + "\u201d";
    struct stat st {};
    const bool gone = ::lstat(renaming->path.c_str(), &st) != 0;
    drop_rename();
    Q_EMIT focus_requested();
    show_notice(gone ? name + " was moved or deleted while it was being renamed."
                     : name + " is no longer listed here, so it keeps its name.");
}

void Finder::drop_rename() {
    if (!renaming)
        return;
    renaming.reset();
    Q_EMIT renaming_changed();
}

}  // namespace finder
