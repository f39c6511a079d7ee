#include "tab_view/tab_commands.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QWidget>
#include <cstdlib>

#include "apps/launch.h"
#include "apps/open_default.h"
#include "browser/browser.h"
#include "browser/registry.h"
#include "finder/actions.h"
#include "finder/finder.h"
#include "finder/menu/operations.h"
#include "info/info_window.h"
#include "macos/clipboard_files_ui.h"
#include "macos/files.h"
#include "native/desktop_entry.h"
#include "quick_actions/quick_actions.h"
#include "tab_view/credentials_dialog.h"
#include "tab_view/desktop_ports.h"
#include "tab_view/tab_view.h"
#include "tools/spawn.h"
#include "ui/dispatch.h"
#include "ui/dispatch_origin.h"
#include "uninstall/uninstall_ui.h"

namespace tab_view {

namespace {

namespace fa = finder::actions;
using finder::menu::Command;

bool start_detached(const std::vector<std::string>& argv, const std::string& cwd = {}) {
    return tools::spawn_detached(argv, cwd).ok();
}

// The tab a command came from: the one with the focus, else the front
// window's. What went wrong shows in its notice.
QPointer<finder::Finder> asking_tab() {
    QPointer<finder::Finder> tab;
    for (QWidget* w = QApplication::focusWidget(); w && !tab; w = w->parentWidget())
        if (auto* view = qobject_cast<TabView*>(w))
            tab = view->tab();
    if (!tab)
        if (browser::Browser* front = browser::front_browser())
            tab = front->current();
    return tab;
}

std::string quoted_name(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return "\u201c" + (slash == std::string::npos ? path : path.substr(slash + 1)) + "\u201d";
}

void tell(const QPointer<finder::Finder>& tab, const std::string& text) {
    if (tab)
        tab->show_notice(text);
}

// The desktop entry that opens plain text, from xdg-mime's answer.
std::optional<std::string> text_editor() {
    QProcess query;
    query.start("xdg-mime", {"query", "default", "text/plain"});
    if (!query.waitForFinished(5000))
        return std::nullopt;
    const std::string id = query.readAllStandardOutput().trimmed().toStdString();
    if (id.empty())
        return std::nullopt;
    return desktop_entry::find_file(id, desktop_entry::data_dirs());
}

void install_ports() {
    static bool done = false;
    if (done)
        return;
    done = true;
    finder::menu::Ports p;
    p.get_info = [](const finder::menu::Entries& entries) { info::open(entries); };
    p.copy_text = [](const std::string& text) { QApplication::clipboard()->setText(QString::fromStdString(text)); };
    p.copy_files = [](const finder::menu::Paths& paths) { macos::copy_files(paths); };
    p.pasted_files = [] { return macos::pasted_files(); };
    p.cut_files = [](const finder::menu::Paths& paths) { macos::cut_files(paths); };
    p.pasted_cut = [] { return macos::pasted_files_cut(); };
    p.open_default = [](const std::string& target) {
        const bool url = target.find("://") != std::string::npos && target.front() != '/';
        const QPointer<finder::Finder> tab = asking_tab();
        const std::string cannot =
            (url ? "\u201c" + target + "\u201d" : quoted_name(target)) + " couldn\u2019t be opened. ";
        if (!url)
            if (auto app = macos::default_app(target)) {
                if (!apps::launch(*app, std::span<const std::string>(&target, 1)).ok())
                    tell(tab, cannot + "The app set to open it didn\u2019t start.");
                return;
            }
        apps::open_default(target, [tab, cannot](const std::string& why) { tell(tab, cannot + why); });
    };
    p.open_as_text = [](const std::string& path) {
        const QPointer<finder::Finder> tab = asking_tab();
        const std::string cannot = quoted_name(path) + " couldn\u2019t be opened. ";
        if (auto editor = text_editor()) {
            if (!apps::launch(*editor, std::span<const std::string>(&path, 1)).ok())
                tell(tab, cannot + "The text editor didn\u2019t start.");
        } else {
            tell(tab, cannot + "No app is set to open text.");
        }
    };
    p.confirm = [](const std::string& question) {
        return QMessageBox::question(QApplication::activeWindow(), QString(), QString::fromStdString(question),
                                     QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
    };
    p.run_program = [](const std::string& path) {
        const std::string cwd = finder::parent_of(path).value_or(std::string("/"));
        const QPointer<finder::Finder> tab = asking_tab();
        const std::string cannot = quoted_name(path) + " didn\u2019t start.";
        if (path.size() > 8 && QString::fromStdString(path).endsWith(".desktop", Qt::CaseInsensitive)) {
            // As launched from a menu: Terminal=true runs in the chosen terminal.
            if (!apps::launch(path).ok())
                tell(tab, cannot);
            return;
        }
        if (!start_detached({path}, cwd))
            tell(tab, cannot);
    };
    p.uninstall = [](const std::string& application) { uninstall::open(application); };
    p.quick_action = [](std::uint8_t action, const finder::menu::Paths& paths, const std::atomic<bool>& stop) {
        auto ran = quick_actions::run(static_cast<quick_actions::Action>(action), paths, &stop);
        // The new files are what the command made: undoing it trashes them.
        finder::menu::Outcome outcome;
        outcome.op = finder::undo::Op::of({}, ran.made).named(std::string(quick_actions::title(static_cast<quick_actions::Action>(action))));
        outcome.error = std::move(ran.error);
        return outcome;
    };
    p.copy_item_text = [](const finder::menu::Paths& paths) {
        quick_actions::copy_text(
            paths, [](const std::string& text) { QApplication::clipboard()->setText(QString::fromStdString(text)); },
            [](const std::string& title, const std::string& detail) {
                if (auto& note = quick_actions::notice())
                    note(title, detail);
            });
    };
    add_desktop_ports(p);
    finder::menu::set_ports(std::move(p));
    // Items cut here or in another file manager show dimmed while the
    // clipboard holds them.
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        QObject::connect(clipboard, &QClipboard::dataChanged, qApp, [] {
            finder::menu::set_cut_items(macos::pasted_files_cut() ? macos::pasted_files() : finder::menu::Paths{});
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->isVisible())
                    for (QWidget* part : w->findChildren<QWidget*>())
                        part->update();
        });
    // Servers that want a password ask in our own dialog.
    finder::gvfs::set_asker([](const finder::gvfs::Question& q, finder::gvfs::Answer answer) {
        ask_credentials(q, std::move(answer));
    });
}

bool in_text_field() {
    return qobject_cast<QLineEdit*>(QApplication::focusWidget()) != nullptr;
}

}  // namespace

void install_tab_commands(QWidget* root, finder::Finder* tab) {
    install_ports();
    QPointer<finder::Finder> weak(tab);
    auto on = [root, weak](fa::Id id, auto step) {
        ui::on_action(root, std::string(fa::name_of(id)), [weak, step](const ui::Action&) {
            if (!weak || in_text_field())
                return false;
            return static_cast<bool>(step(*weak));
        });
    };
    using F = finder::Finder;
    on(fa::Id::NewFolder, [](F& t) {
        t.run(Command::NewFolder{});
        return true;
    });
    on(fa::Id::NewFolderWithSelection, [](F& t) {
        auto paths = t.selection_paths();
        if (paths.empty())
            return false;
        t.run(Command::NewFolderWithSelection{std::move(paths)});
        return true;
    });
    on(fa::Id::Duplicate, [](F& t) {
        auto paths = t.selection_paths();
        if (paths.empty() || t.in_trash())
            return false;
        t.run(Command::Duplicate{std::move(paths)});
        return true;
    });
    on(fa::Id::RenameSelected, [](F& t) {
        // One selected item, and the cursor on it. In the Trash the runner
        // says why the name stays.
        if (t.selection.size() != 1 || !t.cursor || *t.cursor >= t.items.size())
            return false;
        const std::string& path = t.items[*t.cursor].path;
        if (!t.selection.contains(path))
            return false;
        t.run(Command::Rename{path});
        return true;
    });
    on(fa::Id::MoveToTrash, [](F& t) {
        // In the Trash the items are tried all the same and the refusal is
        // shown; Delete there is left to Delete Immediately.
        auto paths = t.selection_paths();
        if (paths.empty() || (t.in_trash() && ui::dispatched_by_alias()))
            return false;
        t.run(Command::MoveToTrash{std::move(paths)});
        return true;
    });
    on(fa::Id::CopyItem, [](F& t) {
        auto paths = t.selection_paths();
        if (paths.empty())
            return false;
        t.run(Command::Copy{std::move(paths)});
        return true;
    });
    on(fa::Id::CutItem, [](F& t) {
        auto paths = t.selection_paths();
        if (paths.empty() || t.in_trash())
            return false;
        t.run(Command::Cut{std::move(paths)});
        return true;
    });
    on(fa::Id::CopyPathname, [](F& t) {
        auto paths = t.selection_paths();
        if (paths.empty())
            return false;
        t.run(Command::CopyPathnames{std::move(paths)});
        return true;
    });
    // In a folder that takes nothing (a Trash, an archive's copy) the tab
    // says so; search results and places leave the keys to others.
    on(fa::Id::PasteItems, [](F& t) {
        if (t.searching || t.place)
            return false;
        t.run(Command::Paste{});
        return true;
    });
    on(fa::Id::MoveItemsHere, [](F& t) {
        if (t.searching || t.place)
            return false;
        t.run(Command::MoveHere{});
        return true;
    });
    on(fa::Id::OpenSelected, [](F& t) {
        auto entries = t.selected_entries();
        if (entries.empty())
            return false;
        t.run(Command::Open{std::move(entries)});
        return true;
    });
    on(fa::Id::RevealSelected, [](F& t) {
        auto entries = t.selected_entries();
        if (entries.size() != 1 || !entries.front().is_alias)
            return false;
        t.run(Command::ShowOriginal{entries.front().path});
        return true;
    });
    on(fa::Id::TidyUp, [](F& t) {
        t.run(Command::TidyUp{});
        return true;
    });
    on(fa::Id::ToggleHidden, [](F& t) {
        t.run(Command::ToggleHidden{});
        return true;
    });
    const std::pair<fa::Id, settings::ViewKind> views[] = {{fa::Id::ViewAsIcons, settings::ViewKind::Icons},
                                                           {fa::Id::ViewAsList, settings::ViewKind::List},
                                                           {fa::Id::ViewAsColumns, settings::ViewKind::Columns},
                                                           {fa::Id::ViewAsGallery, settings::ViewKind::Gallery}};
    for (const auto& [id, kind] : views) {
        on(id, [kind = kind](F& t) {
            t.run(Command::SetView{kind});
            return true;
        });
    }
    on(fa::Id::Undo, [](F& t) {
        t.undo(false);
        return true;
    });
    on(fa::Id::Redo, [](F& t) {
        t.undo(true);
        return true;
    });
    // The commands on the selection count only while something is selected
    // (greyed in the menus otherwise); nothing in the Trash is duplicated or
    // cut (Move to Trash tries and says why not), and nothing of a browsed
    // archive's copy is changed or has new items put beside it.
    for (fa::Id id : {fa::Id::OpenSelected, fa::Id::CopyItem, fa::Id::CopyPathname})
        ui::enable_action_when(root, fa::name_of(id), [weak] { return weak && !weak->selection_paths().empty(); });
    const auto changeable = [weak] {
        const auto paths = weak ? weak->selection_paths() : finder::menu::Paths{};
        return !paths.empty() && !finder::menu::in_archive(paths);
    };
    ui::enable_action_when(root, fa::name_of(fa::Id::NewFolderWithSelection), changeable);
    ui::enable_action_when(root, fa::name_of(fa::Id::MoveToTrash), changeable);
    for (fa::Id id : {fa::Id::Duplicate, fa::Id::CutItem})
        ui::enable_action_when(root, fa::name_of(id),
                               [weak, changeable] { return weak && !weak->in_trash() && changeable(); });
    // Undo and Redo count only while their list has an entry (greyed in the
    // Edit menu otherwise), and the menu names what they would do.
    for (bool redo : {false, true}) {
        ui::enable_action_when(root, fa::name_of(redo ? fa::Id::Redo : fa::Id::Undo),
                               [weak, redo] { return weak && weak->history.next(redo) != nullptr; });
        ui::title_action_when(root, fa::name_of(redo ? fa::Id::Redo : fa::Id::Undo), [weak, redo] {
            const finder::undo::Op* next = weak ? weak->history.next(redo) : nullptr;
            return next ? next->label(redo) : std::string(redo ? "Redo" : "Undo");
        });
    }
    // Paste and Move Items Here count only with items on the clipboard and a
    // folder that takes them (not the Trash, an archive's copy or a search).
    for (fa::Id id : {fa::Id::PasteItems, fa::Id::MoveItemsHere})
        ui::enable_action_when(root, fa::name_of(id), [weak] {
            const auto& pasted = finder::menu::ports().pasted_files;
            return weak && !weak->searching && weak->drop_folder() && pasted && !pasted().empty();
        });
}

}  // namespace tab_view
