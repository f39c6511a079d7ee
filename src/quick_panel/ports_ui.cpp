#include "quick_panel/ports_ui.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QInputDialog>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>

#include "apps/launch.h"
#include "apps/open_default.h"
#include "apps/running.h"
#include "archives/archives.h"
#include "browser/registry.h"
#include "clips/history.h"
#include "clips/recording.h"
#include "commands/run.h"
#include "devices/run.h"
#include "finder/places/sending.h"
#include "finder/places/sidebar_places.h"
#include "finder/places/trash_records.h"
#include "finder/places/virtual_listing.h"
#include "finder/trash_cmd.h"
#include "finder/undo.h"
#include "macos/files.h"
#include "native/tl_files.h"
#include "native/tl_pasteboard.h"
#include "native/tl_quicklook.h"
#include "native/tl_windows.h"
#include "native/tl_x11.h"
#include "quick_actions/quick_actions.h"
#include "quick_panel/fonts.h"
#include "quick_panel/jobs.h"
#include "quick_panel/layout.h"
#include "quick_panel/open_ui.h"
#include "quick_panel/rows.h"
#include "search/finder_port.h"
#include "search/search.h"
#include "settings/global.h"
#include "shots/files.h"
#include "shots/pin_ui.h"
#include "shots/preview_ui.h"
#include "snippets/expansion.h"
#include "tab_view/sidebar.h"
#include "timers/run.h"
#include "ui/executor.h"
#include "uninstall/uninstall.h"
#include "uninstall/uninstall_ui.h"

namespace quick_panel {

std::optional<std::string> ask_wifi_password(const std::string& network) {
    QInputDialog dialog;
    dialog.setObjectName("wifi-password");
    const QString name = QString::fromStdString(network);
    dialog.setWindowTitle(QString::fromUtf8("Join “%1”").arg(name));
    dialog.setLabelText(QString::fromUtf8("The password of “%1”:").arg(name));
    dialog.setTextEchoMode(QLineEdit::Password);
    dialog.setOkButtonText("Join");
    dialog.setWindowFlag(Qt::WindowStaysOnTopHint);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    std::string typed = dialog.textValue().toStdString();
    dialog.setTextValue({});
    return typed;
}

namespace {

std::shared_ptr<search::Search> search_handle() {
    return search::facade_of(browser::shared());
}

uint32_t now_seconds() {
    const auto s =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    return s > 0 ? static_cast<uint32_t>(s) : 0;
}

// Waits (15 ms checks, at most 40) until none of our windows is in front,
// then 120 ms more, then pastes and moves the caret back.
void paste_when_given_back(std::size_t lefts) {
    auto tries = std::make_shared<int>(0);
    auto timer = new QTimer;
    timer->setInterval(15);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, tries, lefts] {
        if (tl_in_front() && ++*tries < 40)
            return;
        timer->stop();
        timer->deleteLater();
        QTimer::singleShot(120, [lefts] {
            snippets::press_paste();
            if (lefts > 0)
                tl_post_left(static_cast<int32_t>(lefts), 0);
        });
    });
    timer->start();
}

// The reachable paired device as last read. Reading runs a program, so it
// happens on a worker, at most every 5 s, when the answer is asked for: the
// first ask after start-up or a pause gives the older answer.
std::optional<std::string> nearby_device_name() {
    struct Reading {
        std::mutex mutex;
        std::optional<std::string> name;
        std::optional<std::chrono::steady_clock::time_point> read_at;
        bool reading = false;
    };
    static Reading* r = new Reading;  // outlives a reading in flight at exit
    std::lock_guard lock(r->mutex);
    const auto now = std::chrono::steady_clock::now();
    if (!r->reading && (!r->read_at || now - *r->read_at > std::chrono::seconds(5))) {
        r->reading = true;
        ui::background([] {
            const auto devices = finder::sending::sender().devices ? finder::sending::sender().devices()
                                                                    : std::vector<finder::sending::Device>{};
            std::lock_guard lock(r->mutex);
            r->name = devices.empty() ? std::nullopt : std::optional<std::string>(devices.front().name);
            r->read_at = std::chrono::steady_clock::now();
            r->reading = false;
        });
    }
    return r->name;
}

// What the launcher moved to the Trash while no file window was open,
// newest last, for Ctrl+Z in the panel.
finder::undo::History& launcher_trash_history() {
    static finder::undo::History history;
    return history;
}

// The newest trash from the launcher that went on a file window's undo list:
// the tab whose Ctrl+Z reaches it and the record as it stands there.
struct WindowTrash {
    QPointer<finder::Finder> tab;
    finder::undo::Op op;
};
std::optional<WindowTrash>& window_trash() {
    static std::optional<WindowTrash> last;
    return last;
}

}  // namespace

std::optional<std::string> trash_from_launcher(const std::string& path) {
    finder::trash_cmd::Trashed done = finder::trash_cmd::trash_items({path});
    finder::places::remember_trashed(done.moved);
    finder::undo::Op op = finder::undo::Op::of(done.moved).named("Move to Trash");
    window_trash().reset();
    // The focused tab of the front file window keeps it: the user's next
    // Ctrl+Z there, after the panel closed, puts the file back.
    browser::Browser* front = browser::front_browser();
    finder::Finder* tab = front ? front->current() : nullptr;
    if (tab && !op.empty()) {
        tab->record(std::move(op));
        window_trash() = WindowTrash{tab, tab->history.undo_list().back()};
        std::vector<std::string> folders;
        for (const auto& [from, to] : done.moved)
            if (auto up = finder::parent_of(from))
                folders.push_back(*up);
        tab->reload_folders(folders);
    } else {
        launcher_trash_history().record(std::move(op));
    }
    if (done.error)
        return done.error;
    if (done.moved.empty())
        return std::string("It couldn't be moved.");
    return std::nullopt;
}

std::optional<std::string> undo_launcher_trash() {
    if (auto& last = window_trash()) {
        QPointer<finder::Finder> tab = last->tab;
        const finder::undo::Op* next = tab ? tab->history.next(false) : nullptr;
        const bool newest = next && *next == last->op;
        last.reset();
        if (!newest)
            return std::string("It was put back or changed in the file window since.");
        auto step = tab->history.step(false);
        std::optional<std::string> error = step ? step->error : std::nullopt;
        if (step)
            tab->apply_undo_step(std::move(*step));
        return error;
    }
    auto step = launcher_trash_history().step(false);
    if (!step)
        return std::nullopt;
    if (!step->error || !step->trashed.empty())
        finder::places::remember_trashed(step->trashed);
    return step->error;
}

bool delete_capture(const std::string& path, const std::filesystem::path& capture_folder) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path file(path);
    // Only a plain file directly in the capture folder: never a link, never
    // a path that leads out of it.
    if (file.filename().empty() || !fs::is_regular_file(fs::symlink_status(file, ec)))
        return false;
    const fs::path parent = fs::canonical(file.parent_path(), ec);
    if (ec)
        return false;
    const fs::path folder = fs::canonical(capture_folder, ec);
    if (ec || parent != folder)
        return false;
    return fs::remove(parent / file.filename(), ec) && !ec;
}

Ports app_ports(Producer produce, Note note) {
    Ports p;
    p.search = [] { return search_handle(); };
    p.produce = std::move(produce);
    p.lay_out = [](const Items& items, const Sections& sections) { return lay_out(items, sections); };
    p.ghost = [](const QuickPanel& panel) {
        GhostFacts f;
        f.mode = static_cast<uint8_t>(panel.mode);
        f.actions_open = panel.actions_at.has_value();
        f.query = panel.query;
        f.hint = panel.hint;
        f.items = &panel.items;
        f.selected = panel.selected;
        const char* home = std::getenv("HOME");
        f.home = home ? home : "";
        if (panel.selected < panel.items.size())
            if (const auto* file = panel.items[panel.selected].as<Item::File>())
                f.is_package_folder = file->entry.is_dir && listing::is_package(file->entry.path);
        return ghost(f);
    };
    p.favorites = []() -> std::function<std::vector<std::string>()> {
        // The settings are read here, on the main thread; the folders on the worker.
        settings::Settings s;
        if (settings::installed())
            s.favorites = settings::current().favorites;
        return [s = std::move(s)] {
            std::vector<std::string> paths;
            for (const auto& f : finder::places::favorite_list(s, tab_view::places_environment()))
                paths.push_back(f.path);
            return paths;
        };
    };
    p.defer = [](std::function<void()> fn) { ui::on_main(std::move(fn)); };
    p.copy_text = [](const std::string& text) {
        if (text.find('\0') != std::string::npos)
            return false;
        tl_copy_text(text.c_str());
        return true;
    };
    p.copy_secret = [](const std::string& text) {
        if (text.find('\0') != std::string::npos)
            return false;
        tl_copy_secret(text.c_str(), 90.0);
        return true;
    };
    p.copy_image = [](const std::string& path) {
        QImage image(QString::fromStdString(path));
        if (image.isNull())
            return false;
        QGuiApplication::clipboard()->setImage(image);
        return true;
    };
    p.copy_files = [](const std::vector<std::string>& paths) {
        std::vector<const char*> raw;
        for (const auto& path : paths)
            raw.push_back(path.c_str());
        tl_copy_files(raw.data(), static_cast<uint32_t>(raw.size()));
        return true;
    };
    p.emoji_drawable = emoji_drawable;
    p.clipboard_text = []() -> std::optional<std::string> {
        char* raw = tl_clipboard_text();
        if (!raw)
            return std::nullopt;
        std::string text(raw);
        std::free(raw);
        return text;
    };
    // The panel is gone by the time xdg-open fails: a notice card says why.
    auto open_default = [note](const std::string& target) {
        apps::open_default(target, [note](const std::string& why) {
            if (note)
                note("Couldn't Open It", why);
        });
    };
    p.open_url = open_default;
    p.open_path = [note](const std::string& path, std::function<void()> failed) {
        finder::places::remember_opened(path);  // for Recents, as desktop applications do
        apps::open_default(path, [note, failed = std::move(failed)](const std::string& why) {
            if (failed)
                failed();
            if (note)
                note("Couldn't Open It", why);
        });
    };
    p.launch_app = [note](const std::string& desktop_file) {
        auto started = apps::launch(desktop_file);
        if (!started.ok() && note)
            note("Couldn't Open It", started.error().text);
        return started.ok();
    };
    p.trusted = [] { return tl_x11_available() != 0; };
    p.paste = [](std::optional<Resolved> text) {
        // A text to paste goes through the paste queue, which puts the
        // user's clipboard back afterwards; a chosen clip stays copied.
        if (text)
            snippets::paste_in(snippets::Resolved{std::move(text->text), text->lefts});
        else
            paste_when_given_back(0);
    };
    p.resolve_snippet = [](const std::string& text) {
        snippets::Resolved r = snippets::resolve(text);
        return Resolved{std::move(r.text), r.lefts};
    };
    p.touch_clip = [](std::uint64_t id) {
        // A file write: off the main thread.
        ui::background([id] { clips::touch(id); });
    };
    p.seen_copy = [] {
        tl_pasteboard_seen();
        clips::SEEN.store(tl_pasteboard_count());
    };
    p.pin_clip = [](std::uint64_t id, bool pinned) { clips::set_pinned(id, pinned); };
    p.remove_clip = [](std::uint64_t id) { clips::remove(id); };
    p.edit_shot = [](const std::string& path) {
        if (auto& edit = shots::preview::actions().edit)
            edit(path);
    };
    p.pin_shot = [](const std::string& path) { shots::pin::open(path); };
    p.save_shot = [](const std::string& path, std::string& out) {
        const auto target = shots::folder(settings::current().shots);
        auto saved = shots::save(path, target);
        if (auto* copy = std::get_if<std::filesystem::path>(&saved)) {
            out = copy->string();
            return true;
        }
        out = std::get<std::string>(saved);
        return false;
    };
    p.save_folder_name = [] {
        const auto target = shots::folder(settings::current().shots);
        const auto name = target.filename();
        return name.empty() ? target.string() : name.string();
    };
    p.delete_shot = [](const std::string& path) { return delete_capture(path, shots::capture_dir()); };
    p.note = [note](const std::string& title, const std::string& detail, const std::optional<std::string>&) {
        if (note)
            note(title, detail);
    };
    p.selected_text = []() -> std::optional<std::string> {
        char* raw = tl_selected_text();
        if (!raw)
            return std::nullopt;
        std::string text(raw);
        std::free(raw);
        return text;
    };
    p.quick_actions = [](const listing::Entry& entry) {
        std::vector<Action> offered;
        for (auto a : quick_actions::for_items({entry}))
            if (a != quick_actions::Action::RotateLeft && a != quick_actions::Action::RotateRight)
                offered.push_back({static_cast<Act>(a), std::string(quick_actions::title(a)), ""});
        return offered;
    };
    p.uninstallable = [](const std::string& entry) { return !uninstall::refused(entry); };
    p.uninstall = [](const std::string& entry) { uninstall::open(entry); };
    p.quick_action = [note](Act act, const std::string& path, std::function<void(const std::string&)> show) {
        const auto action = static_cast<quick_actions::Action>(act);
        if (action == quick_actions::Action::CopyText) {
            quick_actions::copy_text(
                {path},
                [](const std::string& text) {
                    if (text.find('\0') == std::string::npos)
                        tl_copy_text(text.c_str());
                },
                [note](const std::string& title, const std::string& detail) {
                    if (note)
                        note(title, detail);
                });
            return;
        }
        ui::background([action, path, note, show = std::move(show)] {
            auto ran = quick_actions::run(action, {path});
            ui::on_main([action, ran = std::move(ran), note, show] {
                if (!ran.error && !ran.made.empty() && show)
                    show(ran.made.front());
                if (!note)
                    return;
                if (ran.error) {
                    std::string title(quick_actions::title(action));
                    for (char& c : title)
                        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                    note("Couldn't " + title, *ran.error);
                    return;
                }
                const std::string first = ran.made.empty() ? std::string() : ran.made.front();
                note(std::string(quick_actions::title(action)) + ": Done", first.substr(first.rfind('/') + 1));
            });
        });
    };
    p.run_command = [note](const commands::Run& run) {
        if (job_handles(run)) {
            // Calendar, reminders, Wi-Fi and the speed test wait on their
            // services; what they say comes back to the main thread.
            std::optional<std::string> password;
            if (const auto* join = run.as<commands::Run::JoinWifi>(); join && join->ask_password) {
                password = ask_wifi_password(join->network);
                if (!password)
                    return false;
            }
            if (auto started = job_started(run); started && note)
                note(started->title, started->detail);
            ui::background([run, note, password = std::move(password)] {
                static const JobServices services = JobServices::system();
                JobOutcome outcome = run_job(run, services, password);
                ui::on_main([outcome = std::move(outcome), note] {
                    if (outcome.notice && note)
                        note(outcome.notice->title, outcome.notice->detail);
                    if (outcome.reopen)
                        show_query(*outcome.reopen);
                });
            });
            tl_panel_give_back();
            return true;
        }
        if (timers::handles(run)) {
            if (auto said = timers::carry_out(run); said && note)
                note(said->title, said->detail);
            return true;
        } else if (devices::handles(run) && !run.as<commands::Run::OpenSettingsPane>()) {
            // Device commands may wait on a service (a Bluetooth connect up
            // to 12 s); the notice comes back to the main thread.
            ui::background([run, note] {
                if (auto said = devices::run(run); said && note)
                    ui::on_main([said = *said, note] { note(said.title, said.detail); });
            });
            tl_panel_give_back();
            return true;
        }
        static const commands::System system = commands::System::platform();
        commands::Exec exec;
        exec.background = [](std::function<void()> fn) { ui::background(std::move(fn)); };
        exec.main = [](std::function<void()> fn) { ui::on_main(std::move(fn)); };
        exec.thread = [](std::function<void()> fn) { std::thread(std::move(fn)).detach(); };
        exec.note = [note](const commands::Notice& n) {
            if (note)
                note(n.title, n.detail);
        };
        exec.after = [](int ms, std::function<void()> fn) { QTimer::singleShot(ms, qApp, std::move(fn)); };
        exec.give_back = [] { tl_panel_give_back(); };
        exec.activate = [] {
            if (commands::windows().activate)
                commands::windows().activate();
        };
        return commands::run(run, system, commands::windows(), exec);
    };
    p.record_use = [](const std::string& path) {
        if (auto s = search_handle(); s && s->frecency)
            s->frecency->open(path, now_seconds());
    };
    // A browsed archive's copy is only kept for a while: nothing in it is
    // ranked or kept in the Recent list.
    p.lasting = [](const std::string& path) { return !archives::in_cache(path); };
    p.quick_look = [](const std::string& path) {
        if (path.find('\0') != std::string::npos || path.find('\n') != std::string::npos)
            return;
        if (commands::windows().activate)
            commands::windows().activate();
        tl_quicklook_show(path.c_str(), 0);
    };
    p.is_image = [](const std::string& path) { return quick_actions::is_image(path); };
    p.set_wallpaper = [](const std::string& path) { return macos::set_wallpaper(path); };
    p.email = [](const std::string& path) {
        return path.find('\0') == std::string::npos && tl_share_file(path.c_str(), 1) != 0;
    };
    p.nearby_device = [] { return nearby_device_name(); };
    p.send_nearby = [](const std::string& path) {
        return path.find('\0') == std::string::npos && finder::sending::send({path});
    };
    p.trash = [](const std::string& path) { return trash_from_launcher(path); };
    p.undo_trash = [] { return undo_launcher_trash(); };
    p.trash_undo_in_window = [] { return window_trash().has_value(); };
    p.trash_word = [] { return std::string(macos::trash_word()); };
    p.running_pid = [](const std::string& desktop_file) -> std::optional<std::int32_t> {
        for (const auto& app : apps::running_apps())
            if (app.pid > 0 && std::filesystem::path(app.path).lexically_normal() ==
                                   std::filesystem::path(desktop_file).lexically_normal())
                return static_cast<std::int32_t>(app.pid);
        return std::nullopt;
    };
    return p;
}

}  // namespace quick_panel
