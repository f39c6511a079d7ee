// The command runner: one dispatch from a menu or action command to the tab's
// operations. Background commands build their operation here and hand it to
// in_background; everything else runs on the main thread at once.
#include <QPointer>
#include <QString>
#include <iterator>
#include <set>
#include <type_traits>

#include "apps/launch.h"
#include "archives/archives.h"
#include "fileops/fileops.h"
#include "finder/finder.h"
#include "finder/menu/operations.h"
#include "finder/places/trash_can.h"
#include "macos/files.h"
#include "settings/global.h"

namespace finder::menu {

namespace {

Ports& port_storage() {
    static Ports p;
    return p;
}

}  // namespace

void set_ports(Ports p) {
    port_storage() = std::move(p);
}

const Ports& ports() {
    return port_storage();
}

namespace {

std::set<std::string>& cut_storage() {
    static std::set<std::string> cut;
    return cut;
}

}  // namespace

void set_cut_items(Paths paths) {
    cut_storage() = std::set<std::string>(std::make_move_iterator(paths.begin()), std::make_move_iterator(paths.end()));
}

void leave_clipboard_once_moved(const Paths& cut) {
    const Ports& port = ports();
    // Only while the clipboard still holds these cut items.
    if (!port.pasted_cut || !port.pasted_cut() || !port.pasted_files || port.pasted_files() != cut)
        return;
    Paths left;
    for (const auto& p : cut) {
        if (fileops::identity_of(p))
            left.push_back(p);
    }
    if (left.size() == cut.size())
        return;
    if (left.empty()) {
        if (port.copy_files)
            port.copy_files({});
    } else if (port.cut_files) {
        port.cut_files(left);
    }
    set_cut_items(std::move(left));
}

bool is_cut(const std::string& path) {
    const auto& cut = cut_storage();
    return !cut.empty() && cut.count(path) > 0;
}

Paths parents(Paths paths) {
    Paths out;
    out.reserve(paths.size());
    for (auto& p : paths) {
        if (auto up = parent_of(p))
            out.push_back(std::move(*up));
    }
    return out;
}

std::string joined_pathnames(const Paths& paths) {
    std::string text;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (i)
            text += '\n';
        text += QString::fromUtf8(paths[i].data(), static_cast<qsizetype>(paths[i].size())).toUtf8().toStdString();
    }
    return text;
}

}  // namespace finder::menu

namespace finder {

namespace {

// Why these items keep their names, if they do: an item in a Trash is found
// again by its name there (Put Back), and a browsed archive's copy is not the
// archive, so a new name there would show on the next opening as its content.
std::optional<std::string> rename_refused(const menu::Paths& paths) {
    for (const auto& p : paths) {
        const auto up = parent_of(p);
        if (up && trash::is_files_folder(*up))
            return "Items in the " + std::string(macos::trash_word()) + " can\u2019t be renamed.";
        if (archives::of(p))
            return std::string("Items in an archive can\u2019t be renamed.");
    }
    return std::nullopt;
}

// The commands that would change the items they carry, or keep pointing at
// them after the cache cleaning removed a browsed archive's copy: their rows
// and keys are greyed for such items, and they refuse to run on them.
std::optional<menu::Paths> changed_items(const menu::Command& command) {
    using C = menu::Command;
    return std::visit(
        [](const auto& c) -> std::optional<menu::Paths> {
            using T = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<T, C::MoveToTrash> || std::is_same_v<T, C::DeleteImmediately> ||
                          std::is_same_v<T, C::Compress> || std::is_same_v<T, C::Duplicate> ||
                          std::is_same_v<T, C::MakeAlias> || std::is_same_v<T, C::Cut> ||
                          std::is_same_v<T, C::SetTag> || std::is_same_v<T, C::NewFolderWithSelection> ||
                          std::is_same_v<T, C::AddToSidebar>)
                return c.paths;
            else if constexpr (std::is_same_v<T, C::SetDesktopPicture>)
                return menu::Paths{c.path};
            else if constexpr (std::is_same_v<T, C::QuickAction>)
                return c.action == 11 ? std::nullopt : std::optional<menu::Paths>(c.paths);  // 11: Copy Text reads
            else if constexpr (std::is_same_v<T, C::Extract>)
                return c.destination ? std::nullopt : std::optional<menu::Paths>(c.paths);  // beside each archive
            else
                return std::nullopt;
        },
        command.value);
}

}  // namespace

void Finder::run(menu::Command command) {
    if (prompt_waiting())
        return;
    if (auto items = changed_items(command); items && menu::in_archive(*items)) {
        show_notice(std::string(menu::archive_items_text));
        return;
    }
    using C = menu::Command;
    const menu::Ports& port = menu::ports();
    std::visit(
        [&](auto&& c) {
            using T = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<T, C::Open>) {
                open_entries(std::move(c.entries));
            } else if constexpr (std::is_same_v<T, C::SetDesktopPicture>) {
                if (auto err = macos::set_wallpaper(c.path))
                    show_notice(*err);
            } else if constexpr (std::is_same_v<T, C::OpenInNewTab>) {
                open_in_tab(c.path);
            } else if constexpr (std::is_same_v<T, C::OpenWith>) {
                // apps::launch: a terminal app runs in the terminal chosen in the settings.
                for (const auto& p : c.paths)
                    if (!apps::launch(c.application, std::span<const std::string>(&p, 1)).ok())
                        show_notice("\u201c" + last_component(p) +
                                    "\u201d couldn\u2019t be opened. The app didn\u2019t start.");
            } else if constexpr (std::is_same_v<T, C::OpenInTool>) {
                if (port.open_in_tool) {
                    if (auto missing = port.open_in_tool(c.kind, c.paths))
                        show_notice(*missing);
                }
            } else if constexpr (std::is_same_v<T, C::MoveToTrash>) {
                trash(c.paths);
            } else if constexpr (std::is_same_v<T, C::DeleteImmediately>) {
                sheet = sheets::Sheet::DeleteNow;
                sheet_paths = std::move(c.paths);
                Q_EMIT changed();
            } else if constexpr (std::is_same_v<T, C::PutBack>) {
                put_back(c.paths);
            } else if constexpr (std::is_same_v<T, C::EmptyTrash>) {
                if (!settings::installed() || settings::current().warn_empty_trash) {
                    sheet = sheets::Sheet::EmptyTrash;
                    Q_EMIT changed();
                } else {
                    empty_trash();
                }
            } else if constexpr (std::is_same_v<T, C::GetInfo>) {
                if (port.get_info)
                    port.get_info(c.entries);
            } else if constexpr (std::is_same_v<T, C::Rename>) {
                if (auto why = rename_refused({c.path}))
                    show_notice(*why);
                else
                    start_rename(c.path);
            } else if constexpr (std::is_same_v<T, C::RenameItems>) {
                if (auto why = rename_refused(c.paths)) {
                    show_notice(*why);
                } else if (c.paths.size() == 1) {
                    start_rename(c.paths.front());
                } else if (c.paths.size() > 1) {
                    sheet = sheets::Sheet::RenameItems;
                    sheet_paths = std::move(c.paths);
                    Q_EMIT changed();
                }
            } else if constexpr (std::is_same_v<T, C::Compress>) {
                in_background("Compress", [paths = std::move(c.paths)](fileops::Progress& progress) {
                    return menu::compress_op(paths, progress);
                });
            } else if constexpr (std::is_same_v<T, C::OpenInOtherPane>) {
                if (port.show_in_other_pane) {
                    QPointer<Finder> self(this);
                    ui::after(this, std::chrono::milliseconds(0), [self, path = std::move(c.path)] {
                        if (self && menu::ports().show_in_other_pane)
                            menu::ports().show_in_other_pane(*self, path);
                    });
                }
            } else if constexpr (std::is_same_v<T, C::Uninstall>) {
                if (port.uninstall)
                    port.uninstall(c.application);
            } else if constexpr (std::is_same_v<T, C::Extract>) {
                in_background("Extract",
                              [dest = std::move(c.destination), paths = std::move(c.paths)](
                                  fileops::Progress& progress) { return menu::extract_op(paths, dest, progress); });
            } else if constexpr (std::is_same_v<T, C::Duplicate>) {
                in_background("Duplicate", [paths = std::move(c.paths)](fileops::Progress& progress) {
                    return menu::duplicate_op(paths, progress);
                });
            } else if constexpr (std::is_same_v<T, C::MakeAlias>) {
                in_background("Make Alias", [paths = std::move(c.paths)](fileops::Progress& progress) {
                    return menu::make_alias_op(paths, &progress);
                });
            } else if constexpr (std::is_same_v<T, C::QuickLook>) {
                toggle_preview();
            } else if constexpr (std::is_same_v<T, C::Copy>) {
                if (port.copy_files)
                    port.copy_files(c.paths);
            } else if constexpr (std::is_same_v<T, C::Cut>) {
                if (port.cut_files) {
                    port.cut_files(c.paths);
                    menu::set_cut_items(std::move(c.paths));
                    Q_EMIT changed();
                }
            } else if constexpr (std::is_same_v<T, C::CopyPathnames>) {
                std::string text = menu::joined_pathnames(c.paths);
                if (text.find('\0') == std::string::npos && port.copy_text)
                    port.copy_text(text);
            } else if constexpr (std::is_same_v<T, C::SetTag>) {
                set_tag(c.paths, c.tag, c.add);
            } else if constexpr (std::is_same_v<T, C::QuickAction>) {
                if (c.action == 11) {
                    if (port.copy_item_text)
                        port.copy_item_text(c.paths);
                } else if (port.quick_action) {
                    in_background("Quick Action",
                                  [action = c.action, paths = std::move(c.paths)](fileops::Progress& progress) {
                                      return menu::ports().quick_action(action, paths, progress.cancelled);
                                  });
                }
            } else if constexpr (std::is_same_v<T, C::RunShortcut>) {
                // No Shortcuts tool exists on this system: the menus never offer
                // shortcuts, and a command that arrives anyway has no effect.
            } else if constexpr (std::is_same_v<T, C::DownloadNow> || std::is_same_v<T, C::RemoveDownload>) {
                for (const auto& p : c.paths) {
                    if (p.find('\0') != std::string::npos) {
                        show_notice("bad path");
                        continue;
                    }
                    if (auto err = menu::cloud_call(p, std::is_same_v<T, C::DownloadNow>))
                        show_notice(*err);
                }
                reload_folders(menu::parents(std::move(c.paths)));
            } else if constexpr (std::is_same_v<T, C::ShowOriginal>) {
                auto original = macos::resolve_alias(c.path);
                if (!original) {
                    show_notice("The original item can't be found.");
                    return;
                }
                std::string where = parent_of(*original).value_or(*original);
                navigate(where, *original);
                Q_EMIT focus_requested();
            } else if constexpr (std::is_same_v<T, C::ShowInEnclosingFolder>) {
                if (auto up = parent_of(c.path)) {
                    navigate(*up, c.path);
                    Q_EMIT focus_requested();
                }
            } else if constexpr (std::is_same_v<T, C::ShowInFinder>) {
                if (port.show_in_file_viewer)
                    port.show_in_file_viewer(c.path);
            } else if constexpr (std::is_same_v<T, C::Eject>) {
                eject(c.path);
            } else if constexpr (std::is_same_v<T, C::AddToSidebar>) {
                if (port.add_to_sidebar)
                    port.add_to_sidebar(c.paths);
            } else if constexpr (std::is_same_v<T, C::RemoveFromSidebar>) {
                if (port.remove_from_sidebar)
                    port.remove_from_sidebar(c.index);
            } else if constexpr (std::is_same_v<T, C::OpenPlace>) {
                if (c.place.place) {
                    go_virtual(*c.place.place);
                } else {
                    navigate(c.place.folder);
                    Q_EMIT focus_requested();
                }
            } else if constexpr (std::is_same_v<T, C::NewFolder>) {
                if (auto here = drop_folder())
                    in_background(
                        "New Folder",
                        [here = *here](fileops::Progress& progress) { return menu::new_folder_op(here, &progress); },
                        true);
            } else if constexpr (std::is_same_v<T, C::NewFolderWithSelection>) {
                if (auto here = drop_folder())
                    in_background(
                        "New Folder",
                        [here = *here, paths = std::move(c.paths)](fileops::Progress& progress) {
                            return menu::new_folder_with_op(here, paths, &progress);
                        },
                        true);
            } else if constexpr (std::is_same_v<T, C::Paste> || std::is_same_v<T, C::MoveHere>) {
                // Only where new items may land: never into a Trash or an archive's copy.
                auto here = drop_folder();
                if (!here) {
                    show_notice("Items can't be put here.");
                    return;
                }
                menu::Paths files = port.pasted_files ? port.pasted_files() : menu::Paths{};
                // Cut items move, and those that moved leave the clipboard once
                // the job has ended; a refused or stopped paste keeps them cut.
                const bool cut = port.pasted_cut && port.pasted_cut() && !files.empty();
                std::function<void()> ended;
                if (cut)
                    ended = [files] { menu::leave_clipboard_once_moved(files); };
                transfer(files, *here, std::is_same_v<T, C::Paste> && !cut ? 1 : 2, nullptr, std::move(ended));
            } else if constexpr (std::is_same_v<T, C::SetView>) {
                set_view(c.view);
            } else if constexpr (std::is_same_v<T, C::SortBy>) {
                if (c.key != sort)
                    set_sort(c.key);
            } else if constexpr (std::is_same_v<T, C::GroupBy>) {
                group = c.group;
                save_folder_view();
                refresh_rows();
            } else if constexpr (std::is_same_v<T, C::ShowViewOptions>) {
                if (sheet == sheets::Sheet::ViewOptions)
                    sheet.reset();
                else
                    sheet = sheets::Sheet::ViewOptions;
                Q_EMIT changed();
            } else if constexpr (std::is_same_v<T, C::ToggleHidden>) {
                show_hidden = !show_hidden;
                // The other columns were listed with the old flag.
                columns.clear();
                refresh_rows();
                if (searching)  // the results were found with the old flag
                    search_for(true);
            } else if constexpr (std::is_same_v<T, C::TidyUp>) {
                tidy_up();
            } else {
                static_assert(sizeof(T) == 0, "every command is handled");
            }
        },
        command.value);
}

}  // namespace finder
