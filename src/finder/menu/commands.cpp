// The tab's side of the commands: the background frame, inline rename on
// disk, eject, opening items and archives, and extracting beside a
// browsed archive. Main thread; file work of the background commands runs on
// the pool.
#include <sys/stat.h>

#include <QPointer>
#include <QProcess>
#include <QString>
#include <cstdlib>

#include "archives/archives.h"
#include "fileops/fileops.h"
#include "finder/finder.h"
#include "finder/menu/operations.h"
#include "finder/places/gvfs.h"
#include "finder/places/sending.h"
#include "finder/places/virtual_listing.h"
#include "kestrin/utf8.h"
#include "macos/files.h"
#include "settings/global.h"

namespace finder {

namespace {

bool is_saved_search(const std::string& name) {
    const auto dot = name.rfind('.');
    return dot != std::string::npos && dot != 0 && name.compare(dot + 1, std::string::npos, "savedSearch") == 0;
}

bool is_folder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool is_regular(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

void Finder::in_background(std::function<menu::Outcome()> operation, bool rename_result) {
    ui::Task task = ui::spawn(
        this, [op = std::move(operation)](const ui::StopFlag&) { return op(); },
        [this, rename_result](menu::Outcome out) { finish_in_background(std::move(out), rename_result); });
    task.detach();
}

void Finder::in_background(std::string what, std::function<menu::Outcome(fileops::Progress&)> operation,
                           bool rename_result) {
    if (!command_runner_) {
        in_background(
            [op = std::move(operation)] {
                fileops::Progress progress;
                return op(progress);
            },
            rename_result);
        return;
    }
    QPointer<Finder> self(this);
    command_runner_(std::move(what), [self, rename_result, op = std::move(operation)](fileops::Progress& progress) {
        auto out = std::make_shared<menu::Outcome>(op(progress));
        return std::function<std::optional<std::string>()>([self, rename_result, out]() -> std::optional<std::string> {
            if (!self)
                return out->error;
            self->finish_in_background(std::move(*out), rename_result);
            return std::nullopt;
        });
    });
}

void Finder::finish_in_background(menu::Outcome out, bool rename_result) {
    if (out.error)
        show_notice(*out.error);
    const std::vector<std::string> results = out.op.results();
    std::vector<std::string> folders;
    for (const auto& m : out.op.moves) {
        if (auto up = parent_of(m.from))
            folders.push_back(*up);
    }
    for (const auto& r : results) {
        if (auto up = parent_of(r))
            folders.push_back(*up);
    }
    if (rename_result && !out.error) {
        pending_rename = results.empty() ? std::nullopt : std::optional<std::string>(results.back());
        select_after = results.empty() ? std::vector<std::string>{} : std::vector<std::string>{results.back()};
    } else if (!results.empty() || !out.error) {
        select_after = results;
    }
    record(std::move(out.op));
    if (!folders.empty())
        reload_folders(folders);
}

void Finder::extract_beside(const std::string& archive) {
    auto dir = parent_of(archive);
    if (!dir)
        return;
    navigate(*dir);
    Q_EMIT focus_requested();
    in_background("Extract", [archive, dir = *dir](fileops::Progress& progress) {
        return menu::extract_op({archive}, dir, progress);
    });
}

// ---- inline rename ----

void Finder::finish_rename(bool commit) {
    if (!renaming)
        return;
    if (commit) {
        // A name that can't be used keeps the field open with what was typed.
        const std::string name = renaming->text.trimmed().toUtf8().toStdString();
        if (!name.empty() && last_component(renaming->path) != name) {
            if (auto problem = menu::name_problem(renaming->path, name)) {
                Renaming again = std::move(*renaming);
                again.select_end = -1;  // a key typed next must not replace it all
                renaming.reset();
                Q_EMIT renaming_changed();  // the field closes and opens again with the focus
                renaming = std::move(again);
                Q_EMIT renaming_changed();
                show_notice(*problem);
                Q_EMIT changed();
                return;
            }
        }
    }
    Renaming done = std::move(*renaming);
    renaming.reset();
    Q_EMIT renaming_changed();
    Q_EMIT focus_requested();
    Q_EMIT changed();
    if (!commit)
        return;
    const std::string name = done.text.trimmed().toUtf8().toStdString();
    if (name.empty())
        return;
    const std::string old_raw = last_component(done.path);
    const std::string old_name =
        QString::fromUtf8(old_raw.data(), static_cast<qsizetype>(old_raw.size())).toUtf8().toStdString();
    if (old_name == name)
        return;
    if (!is_folder(done.path) && menu::asks_about_extension(old_name, name) &&
        (!settings::installed() || settings::current().warn_extension_change)) {
        extension_question = std::make_pair(done.path, name);
        sheet = sheets::Sheet::ChangeExtension;
        Q_EMIT changed();
        return;
    }
    rename_to(done.path, name);
}

void Finder::rename_to(const std::string& path, const std::string& name) {
    // Keeping the extension can come back to the name the item has.
    if (last_component(path) == name)
        return;
    auto renamed = menu::rename_item(path, name);
    if (!renamed.ok()) {
        show_notice(renamed.error().text);
        return;
    }
    select_after = {*renamed};
    // Until the folder is listed again, the item stands in its row under its
    // new name, so that a command given meanwhile reaches it.
    if (auto fresh = listing::Entry::from_path(*renamed)) {
        for (auto* list : {&entries, &items})
            for (auto& e : *list)
                if (same_path(e.path, path))
                    e = *fresh;
        if (auto it = selection.find(path); it != selection.end()) {
            selection.erase(it);
            selection.insert(*renamed);
        }
    }
    undo::Op op;
    op.what = "Rename";
    op.add_move(path, *renamed);
    record(std::move(op));
    carry_expanded(path, *renamed);
    std::vector<std::string> folders;
    if (auto up = parent_of(*renamed))
        folders.push_back(*up);
    reload_folders(folders);
    // The item leaves the list it was just renamed in: say where it went.
    if (name.starts_with('.') && !show_hidden)
        show_notice("\u201c" + kestrin::utf8::lossy(name) +
                    "\u201d is hidden now: names starting with \u201c.\u201d are. Ctrl+H shows them.");
    Q_EMIT rename_committed(path, name);
}

// ---- eject ----

void Finder::eject(const std::string& path) {
    if (!place && at_or_below(folder, path)) {
        const char* home = std::getenv("HOME");
        navigate(home && *home ? std::string(home) : std::string("/"));
        Q_EMIT focus_requested();
    }
    const std::string name = display_name(path);
    ui::Task task = ui::spawn(
        this,
        [path](const ui::StopFlag&) {
            // A server mounted through GVfs is unmounted through it.
            const std::string root = gvfs::fuse_root();
            return gvfs::is_mount_folder(path, root) ? gvfs::unmount(path) : macos::eject(path);
        },
        [this, name](std::optional<std::string> err) {
            if (err)
                show_notice("\u201c" + name + "\u201d couldn't be ejected: " + *err);
            volumes = volume_names();
            Q_EMIT volumes_changed();
            Q_EMIT changed();
        });
    task.detach();
}

// ---- opening ----

void Finder::send_airdrop(std::vector<std::string> paths) {
    if (paths.empty())
        return;
    ui::Task task = ui::spawn(
        this, [paths = std::move(paths)](const ui::StopFlag&) { return sending::send(paths); },
        [this](bool sent) {
            if (!sent)
                show_notice("AirDrop isn\u2019t available. Check that Wi\u2011Fi and Bluetooth are on.");
        });
    task.detach();
}

void Finder::airdrop_settings() {
    auto argv = sending::settings_argv();
    if (!argv) {
        show_notice("Sending to people nearby needs KDE Connect, which isn\u2019t installed.");
        return;
    }
    QStringList args;
    for (std::size_t i = 1; i < argv->size(); ++i)
        args << QString::fromStdString((*argv)[i]);
    if (!QProcess::startDetached(QString::fromStdString(argv->front()), args))
        show_notice("KDE Connect\u2019s settings couldn\u2019t be opened.");
}

void Finder::connect_server(const std::string& address, const std::string& name) {
    QPointer<Finder> self(this);
    gvfs::mounter()(address, [self, name](gvfs::Mounted mounted) {
        if (!self)
            return;
        if (mounted.error)
            self->show_notice("\u201c" + name + "\u201d couldn't be connected to: " + *mounted.error);
        else if (mounted.folder)
            self->navigate(*mounted.folder);
    });
}

void Finder::open_entries(std::vector<listing::Entry> list) {
    const menu::Ports& port = menu::ports();
    std::optional<std::string> pending;
    for (auto& e : list) {
        if (e.server) {
            if (auto address = menu::safe_server_address(e.server->str()))
                connect_server(*address, e.name.str());
            else
                show_notice("\u201c" + e.name.str() + "\u201d can't be opened: its address isn't a file server's.");
            continue;
        }
        const std::string last = last_component(e.path);
        if (!last.empty() && is_saved_search(last)) {
            go_virtual(places::Virtual{places::VirtualKind::SavedSearch, e.path});
            return;
        }
        if (!e.is_alias && archives::stem(e.path) && is_regular(e.path)) {
            record_visit(e.path);
            const std::string archive = e.path;
            ui::Task task = ui::spawn(
                this, [archive](const ui::StopFlag&) { return archives::open_for_browsing(archive); },
                [this](kestrin::Result<std::string> root) {
                    if (!root.ok()) {
                        show_notice(root.error().text);
                        return;
                    }
                    navigate(*root);
                    Q_EMIT focus_requested();
                });
            task.detach();
            return;
        }
        std::string target = e.path;
        if (e.is_alias && !e.is_dir) {
            auto original = macos::resolve_alias(e.path);
            if (!original) {
                show_notice("The original of \u201c" + e.name.str() + "\u201d can't be found.");
                continue;
            }
            target = *original;
        }
        if (is_folder(target) && !listing::is_package(target)) {
            if (!pending)
                pending = target;
            continue;
        }
        record_visit(target);
        bool opened = false;
        switch (menu::how_to_open(target)) {
            case menu::OpenHow::Default:
                if ((opened = static_cast<bool>(port.open_default)))
                    port.open_default(target);
                break;
            case menu::OpenHow::AsText:
                if ((opened = static_cast<bool>(port.open_as_text)))
                    port.open_as_text(target);
                break;
            case menu::OpenHow::Ask:
                if (port.confirm && port.run_program && port.confirm(menu::run_question(target)))
                    port.run_program(target);
                break;
        }
        // Desktop applications list what they open for Recents; xdg-open doesn't.
        if (opened && !archives::in_cache(target))
            places::remember_opened(target);
    }
    if (pending) {
        navigate(*pending);
        Q_EMIT focus_requested();
    }
}

}  // namespace finder
