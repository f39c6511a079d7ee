#include <QApplication>
#include <QDBusConnection>
#include <QFontDatabase>
#include <QPointer>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <thread>
#include <utility>

#include "apps/installed.h"
#include "archives/archives.h"
#include "browser/registry.h"
#include "browser_window/browser_window.h"
#include "clips/history.h"
#include "clips/watch.h"
#include "commands/run.h"
#include "disk_usage/window_ui.h"
#include "fileops/fileops.h"
#include "finder/bindings.h"
#include "finder/finder.h"
#include "finder/tidy_cmd.h"
#include "finder/transfer/registry.h"
#include "hotkeys/hotkeys.h"
#include "hotkeys/slots.h"
#include "info/info_window.h"
#include "kestrin/log.h"
#include "listing/entry.h"
#include "macos/app_values.h"
#include "main/about.h"
#include "main/app_actions.h"
#include "main/continuity.h"
#include "main/first_window.h"
#include "main/hooks.h"
#include "main/housekeeping.h"
#include "main/stand_ins.h"
#include "main/start_times.h"
#include "main/steps.h"
#include "main/takeover.h"
#include "main/theme.h"
#include "main/urls.h"
#include "natural/for_search.h"
#include "onboarding/window_ui.h"
#include "permissions/permissions.h"
#include "quick_actions/quick_actions.h"
#include "quick_panel/open_ui.h"
#include "quick_panel/ports_ui.h"
#include "search/finder_port.h"
#include "search/start.h"
#include "settings/global.h"
#include "settings/store.h"
#include "settings_window/window_ui.h"
#include "shots/capture_ui.h"
#include "shots/files.h"
#include "shots/preview_ui.h"
#include "shots_editor/editor_ui.h"
#include "snippets/expansion.h"
#include "status_item/install.h"
#include "status_item/status_item.h"
#include "tab_view/tab_wiring.h"
#include "timers/run.h"
#include "ui/dispatch.h"
#include "ui/executor.h"
#include "ui/keymap.h"
#include "ui/screen_fit.h"
#include "ui/window_activation.h"
#include "uninstall/uninstall_ui.h"
#include "windows/snapping.h"

namespace startup {

namespace {

// The notice of the half-made copies removed at start-up.
void tell_unfinished(const std::vector<fileops::UnfinishedCopy>& removed) {
    if (!hooks().notice || removed.empty())
        return;
    namespace fs = std::filesystem;
    const fs::path first(removed.front().to);
    const std::string name = "\u201c" + first.filename().string() + "\u201d";
    if (removed.size() == 1) {
        hooks().notice("Unfinished Copy Removed", name + " was still being copied to \u201c" +
                                                      first.parent_path().filename().string() +
                                                      "\u201d when Tolvane stopped; its half-made copy is gone.");
        return;
    }
    hooks().notice(std::to_string(removed.size()) + " Unfinished Copies Removed",
                   name + " and " + std::to_string(removed.size() - 1) +
                       " more were still being copied when Tolvane stopped; their half-made copies are gone.");
}

void load_fonts() {
    static const char* const kFiles[] = {"Geist-Regular.ttf", "Geist-Medium.ttf", "Geist-SemiBold.ttf",
                                         "Geist-Bold.ttf"};
    auto folder = macos::resource("fonts");
    if (!folder) {
        std::fprintf(stderr, "couldn't load Geist: the font files aren't installed\n");
        return;
    }
    for (const char* file : kFiles) {
        const std::string path = (*folder / file).native();
        if (QFontDatabase::addApplicationFont(QString::fromStdString(path)) < 0) {
            std::fprintf(stderr, "couldn't load Geist: %s can't be read\n", path.c_str());
            return;
        }
    }
}

// The welcome guide takes the focus as it opens, which would close a Quick
// Open panel the user is typing in: it waits until the panel is gone.
void open_onboarding_when_free() {
    if (const QWidget* panel = quick_panel::panel_window(); panel && panel->isVisible()) {
        QTimer::singleShot(kOnboardingDelayMs, qApp, open_onboarding_when_free);
        return;
    }
    if (hooks().open_onboarding)
        hooks().open_onboarding();
}

bool shown_window(const QWidget* w) {
    return w->isVisible() && w->windowType() != Qt::Popup && w->windowType() != Qt::ToolTip;
}

// The application's windows that had the focus, the latest first.
std::vector<QPointer<QWidget>>& used_windows() {
    static std::vector<QPointer<QWidget>> used;
    return used;
}

// Keeps used_windows() as the focus moves between the application's windows.
void follow_window_use() {
    QObject::connect(qApp, &QGuiApplication::focusWindowChanged, qApp, [](QWindow* focused) {
        if (!focused)
            return;
        const QList<QWidget*> windows = QApplication::topLevelWidgets();
        const auto it = std::find_if(windows.begin(), windows.end(),
                                     [&](const QWidget* w) { return w->windowHandle() == focused; });
        if (it == windows.end() || !shown_window(*it))
            return;
        auto& used = used_windows();
        std::erase_if(used, [&](const QPointer<QWidget>& w) { return !w || w == *it; });
        used.insert(used.begin(), *it);
    });
}

// Brings the application forward: the window the user used last (one never
// focused yet: the last one shown), back from the taskbar when it was
// minimized (a minimized window is unmapped, and an activation asked for it
// would wait for its map). A window not mapped yet is one just opened: it
// takes the focus once mapped unless the user went elsewhere meanwhile.
void activate() {
    QWidget* last = nullptr;
    for (const QPointer<QWidget>& w : used_windows())
        if (w && shown_window(w)) {
            last = w;
            break;
        }
    if (!last)
        for (QWidget* w : QApplication::topLevelWidgets())
            if (shown_window(w))
                last = w;
    if (!last)
        return;
    if (!last->isMinimized()) {
        ui::activate_new_window(last);
        return;
    }
    last->setWindowState(last->windowState() & ~Qt::WindowMinimized);
    last->raise();
    last->activateWindow();
}

}  // namespace

namespace {

// Calls `then` once, in the loop turn after the first expose of one of the
// application's windows (its first paint happens while the expose is
// handled), or when the wait is over.
class AfterFirstShown : public QObject {
public:
    explicit AfterFirstShown(std::function<void()> then) : QObject(qApp), then_(std::move(then)) {
        QTimer::singleShot(kLaterStepsWaitMs, this, [this] { fire(); });
        for (QWindow* window : QGuiApplication::topLevelWindows())
            if (window->isExposed()) {
                fire_soon();
                return;
            }
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Expose && watched->isWindowType() && static_cast<QWindow*>(watched)->isExposed())
            fire_soon();
        return false;
    }

private:
    void fire_soon() {
        qApp->removeEventFilter(this);
        QTimer::singleShot(0, this, [this] { fire(); });
    }
    void fire() {
        if (!then_)
            return;
        qApp->removeEventFilter(this);
        auto then = std::exchange(then_, nullptr);
        deleteLater();
        then();
    }

    std::function<void()> then_;
};

}  // namespace

std::vector<std::string> start(const RunSequence& sequence, StartState& state,
                               std::function<void(std::vector<std::string>)> later) {
    auto trace = sequence.run_first(state);
    start_time("first window made");
    new AfterFirstShown([&sequence, &state, later = std::move(later)] {
        start_time("first window shown");
        auto trace = sequence.run_later(state);
        start_time("later steps done");
        if (later)
            later(std::move(trace));
    });
    return trace;
}

void open_urls(const std::vector<std::string>& urls) {
    const auto is_package = [](const std::string& path) { return hooks().is_package && hooks().is_package(path); };
    for (const auto& request : url_requests(urls, is_package))
        hooks().open_window(request.folder, request.item);
}

void reopen() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!w->isVisible() || w->windowType() == Qt::Popup || w->windowType() == Qt::ToolTip)
            continue;
        // Windows are open: bring the application forward, open nothing.
        activate();
        return;
    }
    hooks().open_window(new_window_folder(), std::nullopt);
}

namespace {

// What a fixed row of the status menu does.
void status_row_chosen(int32_t tag, const std::string& folder) {
    auto& h = hooks();
    auto missing = [](const char* what) {
        kestrin::log_line(std::string("status menu: ") + what + " isn't built yet");
    };
    // Capture rows in menu order: Area, Window, Screen, Text, Scan QR Code, Pick Color, Record Screen, Record Area.
    static constexpr int kCaptureOrder[] = {0, 1, 2, 3, 5, 4, 6, 7};
    if (tag >= 30 && tag <= 37) {
        if (hotkeys::handlers().capture)
            hotkeys::handlers().capture(kCaptureOrder[tag - 30]);
        else
            missing("screen capture");
        return;
    }
    switch (tag) {
        case 0:
            h.open_window(new_window_folder(), std::nullopt);
            activate();
            break;
        case 1:
            browser::show(std::nullopt, true);
            break;
        case 2:
            if (h.open_settings) {
                h.open_settings();
                activate();
            } else {
                missing("the settings window");
            }
            break;
        case 3:
            quit_asking_first();
            break;
        case 4:
            h.open_disk_usage ? h.open_disk_usage(7) : missing("Disk Usage");
            break;
        case 5:
            hotkeys::handlers().launcher ? hotkeys::handlers().launcher(0) : missing("the launcher");
            break;
        case 6:
            h.open_onboarding ? h.open_onboarding() : missing("the welcome window");
            break;
        case 7:
            about::show();
            break;
        case 8:
            about::check();
            break;
        case 9:
            quick_panel::show_mode(3);
            break;
        default:
            if (tag >= 10 && tag <= 14)
                h.open_window(folder, std::nullopt);
            break;
    }
}

}  // namespace

void wire(RunSequence& s) {
    auto& h = hooks();
    if (!h.open_window)
        h.open_window = browser_window::open_window;
    if (!h.open_window_selecting)
        h.open_window_selecting = browser_window::open_window_selecting;
    if (!h.notice)
        h.notice = [](const std::string& title, const std::string& detail) { shots::preview::note(title, detail); };
    uninstall::set_notice([](const std::string& title, const std::string& detail) { hooks().notice(title, detail); });
    finder::transfer::Registry::instance().set_notice(
        [](const std::string& title, const std::string& detail) { hooks().notice(title, detail); });
    if (!h.start_search)
        h.start_search = search::start_application;
    if (!h.open_settings)
        h.open_settings = [] { settings_window::open_on(settings_window::kKeepPage); };
    if (!h.open_disk_usage)
        h.open_disk_usage = [](int page) { disk_usage::open_on(page); };
    if (!h.open_onboarding)
        h.open_onboarding = [] { onboarding::open(); };
    // Leaving the welcome guide never leaves the user without a window.
    onboarding::system().ensure_window = [] {
        if (!browser::front_folder())
            hooks().open_window(new_window_folder(), std::nullopt);
    };
    permissions::asking().notice = [](const std::string& title, const std::string& detail) {
        hooks().notice(title, detail);
    };
    // The launcher: its hot keys, the status menu, the file manager's Quick
    // Open command and the command line.
    quick_panel::install([](const std::string& title, const std::string& detail) { hooks().notice(title, detail); },
                         [](const std::string& folder, const std::optional<std::string>& select) {
                             hooks().open_window(folder, select);
                         });
    // The program's own windows, for the launcher's commands.
    auto& w = commands::windows();
    w.new_window = [](const std::string& folder) { hooks().open_window(folder, std::nullopt); };
    w.new_window_folder = new_window_folder;
    w.show_trash = browser::show_trash;
    w.dual_pane = browser::toggle_dual_pane;
    w.tidy_up = [](const std::string& folder) { browser::tidy_up(folder); };
    w.uninstall = [](const std::string& app) { uninstall::open(app); };
    if (h.open_disk_usage)
        w.disk_usage = [](int page) { hooks().open_disk_usage(page); };
    if (h.open_settings)
        w.settings = [] { hooks().open_settings(); };
    w.settings_page = [](const std::string& page) { settings_window::open_at(page); };
    w.about = about::show;
    w.check_for_updates = about::check;
    w.show_log = about::show_log;
    w.activate = activate;
    if (h.open_onboarding)
        w.welcome = [] { hooks().open_onboarding(); };
    // Copy Text of the item menu's quick actions says what it copied.
    quick_actions::notice() = [](const std::string& title, const std::string& detail) { hooks().notice(title, detail); };
    hotkeys::handlers().launcher = [](int mode) {
        if (mode == 0)
            quick_panel::open(std::nullopt, 0);
        else
            quick_panel::show_mode(static_cast<uint8_t>(mode));
    };
    hotkeys::handlers().launcher_selection = [](int32_t pid) {
        quick_panel::show_selected(
            pid, [](const std::string& title, const std::string& detail) { hooks().notice(title, detail); });
    };
    tab_view::set_quick_open([](QWidget* window, finder::Finder* tab) {
        QPointer<QWidget> weak_window(window);
        QPointer<finder::Finder> weak_tab(tab);
        quick_panel::Origin origin;
        origin.navigate = [weak_window, weak_tab](const std::string& folder, const std::optional<std::string>& select) {
            if (!weak_window || !weak_tab)
                return false;
            weak_tab->navigate(folder, select);
            weak_window->raise();
            weak_window->activateWindow();
            return true;
        };
        origin.folder = [weak_tab]() -> std::optional<std::string> {
            if (!weak_tab)
                return std::nullopt;
            return weak_tab->folder;
        };
        quick_panel::open(std::move(origin), 0);
    });
    if (!h.quick_open)
        h.quick_open = [](const std::string& text) {
            if (text.empty())
                quick_panel::open(std::nullopt, 0);
            else
                quick_panel::show_query(text);
        };

    s.provide("component kit", [](StartState&) {
        follow_window_use();
        ui::install_key_dispatcher();
        ui::install_screen_fit();
    });
    s.provide("fonts", [](StartState&) { load_fonts(); });
    s.provide("theme", [](StartState&) { use_system_appearance(); });
    s.provide("settings", [](StartState&) {
        std::string reset;
        settings::install(settings::load(&reset));
        // A hand edit while running is taken up, not overwritten by the next change.
        settings::follow_file([](const std::string& note) { hooks().notice("Settings Couldn't Be Read", note); });
        if (reset.empty())
            return;
        // Saves what was kept now, which keeps the old file as settings.json.bad,
        // and says what became of it once the first window is up.
        const std::string note = reset + " " + settings::save_after_reset(settings::current());
        QTimer::singleShot(0, qApp, [note] { hooks().notice("Settings Couldn't Be Read", note); });
    });
    s.provide("search handle", [](StartState& state) {
        search::set_translator(natural::for_search());
        browser::set_shared(state.search ? std::make_shared<search::FinderPort>(state.search) : nullptr);
        disk_usage::set_wiring({state.search, [](const std::string& folder, const std::string& item) {
                                    hooks().open_window(folder, item);
                                }});
    });
    s.provide("browser module", [](StartState&) {
        finder::actions::bind_keys();  // the tab's keys come before the window's
        browser_window::install();
    });
    s.provide("application keys", [](StartState&) { bind_application_keys(); });
    s.provide("application actions", [](StartState&) { install_application_actions(); });
    s.provide("updater", [](StartState&) { std::fprintf(stderr, "%s\n", about::start_updates().c_str()); });
    s.provide("about actions", [](StartState&) { about::install_actions(); });
    s.provide("menu bar", [](StartState&) {
        menus::set();
        browser_window::set_window_decorator([](QMainWindow* window) { menus::attach(window); });
    });
    s.provide("status item", [](StartState&) {
        status_item::actions().fixed = status_row_chosen;
        timers::install([](const std::string& title, const std::string& detail) { hooks().notice(title, detail); });
        status_item::install();
    });
    s.provide("finder takeover", [](StartState&) {
        // Requests from other applications open our windows while the setting is on.
        takeover::Actions actions;
        actions.open_window = [](const std::string& folder, const std::vector<std::string>& items) {
            if (hooks().open_window_selecting)
                hooks().open_window_selecting(folder, items);
            else
                hooks().open_window(folder, items.empty() ? std::nullopt : std::optional<std::string>(items.front()));
            activate();
        };
        actions.show_info = [](const std::vector<std::string>& paths) {
            std::vector<listing::Entry> entries;
            for (const auto& path : paths)
                if (auto entry = listing::Entry::from_path(path))
                    entries.push_back(std::move(*entry));
            if (!entries.empty())
                info::open(entries);
        };
        // Kept for the whole run: the bus lets the name go with the process.
        static auto* owner = new takeover::Takeover(QDBusConnection::sessionBus(), std::move(actions));
        auto follow = [] {
            const bool on = settings::current().take_finder_windows;
            if (!owner->follow(on))
                kestrin::log_line("couldn't take over folder windows: the session bus refused the file manager's name");
        };
        follow();
        settings::observe(follow);
    });
    s.provide("clipboard history", [](StartState&) { clips::init(); });
    s.provide("snippet expansion", [](StartState&) { snippets::init(); });
    s.provide("continuity camera", [](StartState&) {
        continuity::init([](const std::string& title, const std::string& detail) { hooks().notice(title, detail); });
    });
    s.provide("global hot keys", [](StartState&) {
        hotkeys::init();
        // Observed before the groups below: a combination that a change moves
        // between two slots is let go before its new slot registers it.
        settings::observe([] { hotkeys::release_moved(settings::current()); });
    });
    // Each group registers from the settings now and again whenever they change.
    static hotkeys::Registrations registrations;
    s.provide("launcher hot keys", [](StartState&) {
        registrations.launcher(settings::current());
        settings::observe([] { registrations.launcher(settings::current()); });
    });
    // The capture actions: their hot keys (and the taken set), the
    // dispatcher's handler and the status menu's recording row.
    s.provide("screenshot hot keys", [](StartState&) {
        shots::install();
        // A recording card's Show in Folder opens our own window on it.
        shots::preview::actions().reveal = [](const std::filesystem::path& path) {
            hooks().open_window(path.parent_path().native(), path.native());
            activate();
        };
        // Edit, a click on the thumbnail and a pin's double click open the
        // annotation editor, which saves next to the captures.
        shots::preview::actions().edit = [](const std::filesystem::path& path) { shots::editor::open(path); };
        shots::editor::set_save_folder([] { return shots::folder(settings::current().shots); });
    });
    s.provide("window snapping", [](StartState&) {
        windows::init();
        registrations.places(settings::current());
        settings::observe([] { registrations.places(settings::current()); });
    });
    s.provide("screenshot history", [](StartState&) {
        // On the background pool, which the application waits for as it
        // ends: a detached thread could still run among the static destructors.
        ui::background([folder = settings::data_dir() + "/Screenshots"] {
            // Captures a pinned clip shows stay.
            std::set<std::string> pinned;
            for (const auto& clip : clips::list())
                if (auto image = clips::image(clip); clip.pinned && image)
                    pinned.insert(image->lexically_normal().string());
            prune_captures(folder, kScreenshotsKept, pinned);
        });
    });
    s.provide("archive cache", [](StartState&) {
        // Interrupted unpackings, day-old copies and the half-made copies of
        // a run that ended abruptly go; nothing waits for it.
        fileops::keep_staging_records(settings::data_dir() + "/Unfinished");
        ui::background([] {
            archives::clean_cache();
            auto removed = fileops::remove_unfinished();
            if (!removed.empty())
                ui::on_main([removed = std::move(removed)] { tell_unfinished(removed); });
        });
    });
    s.provide("desktop tidying", [](StartState&) { finder::tidy_cmd::watch_desktop(); });
    // Read on their watcher thread from now on, so the launcher's first
    // query finds them.
    s.provide("installed applications", [](StartState&) { apps::shared(); });
    s.provide("appearance watcher", [](StartState&) { follow_system_appearance(); });
    s.provide("drawables", [](StartState&) {
        auto apply = [](int count) {
            if (hooks().set_drawables)
                hooks().set_drawables(count);
        };
        auto observer = std::make_shared<DrawablesObserver>(settings::current().lean_drawing, apply);
        settings::observe([observer] { observer->changed(settings::current().lean_drawing); });
    });
    s.provide("waiting urls", [](StartState& state) {
        if (!state.urls)
            return;
        for (auto& batch : state.urls->take_all())
            state.waiting_urls.insert(state.waiting_urls.end(), batch.begin(), batch.end());
    });
    s.provide("first window", [](StartState& state) {
        const bool onboarded = settings::current().onboarded;
        const auto plan = plan_first_window(!state.waiting_urls.empty(), state.first_folder.has_value(), onboarded,
                                            state.quick_open);
        switch (plan.open) {
            case FirstOpen::Urls:
                open_urls(state.waiting_urls);
                break;
            case FirstOpen::OnboardingAlone:
                if (hooks().open_onboarding) {
                    hooks().open_onboarding();
                    state.onboarding_shown = true;
                } else {
                    // No welcome window in this build: open the new-window folder instead.
                    hooks().open_window(new_window_folder(), std::nullopt);
                }
                break;
            case FirstOpen::Folder:
                hooks().open_window(*state.first_folder, std::nullopt);
                break;
            case FirstOpen::NewWindowFolder:
                hooks().open_window(new_window_folder(), std::nullopt);
                break;
            case FirstOpen::Nothing:
                break;
        }
    });
    s.provide("delayed onboarding", [](StartState& state) {
        if (state.onboarding_shown || settings::current().onboarded || !hooks().open_onboarding)
            return;
        QTimer::singleShot(kOnboardingDelayMs, qApp, open_onboarding_when_free);
    });
    s.provide("later urls", [](StartState& state) {
        if (state.urls)
            state.urls->listen(qApp, [](UrlBatch batch) { open_urls(batch); });
    });
    s.provide("activation", [](StartState&) { activate(); });
}

}  // namespace startup
