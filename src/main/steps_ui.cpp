#include <QApplication>
#include <QFontDatabase>
#include <QTimer>
#include <cstdio>
#include <memory>
#include <thread>

#include "browser/registry.h"
#include "browser_window/browser_window.h"
#include "finder/bindings.h"
#include "finder/tidy_cmd.h"
#include "macos/app_values.h"
#include "main/about.h"
#include "main/app_actions.h"
#include "main/first_window.h"
#include "main/hooks.h"
#include "main/housekeeping.h"
#include "main/stand_ins.h"
#include "main/steps.h"
#include "main/theme.h"
#include "main/urls.h"
#include "natural/for_search.h"
#include "search/finder_port.h"
#include "search/start.h"
#include "settings/global.h"
#include "settings/store.h"
#include "ui/dispatch.h"
#include "ui/keymap.h"

namespace startup {

namespace {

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

void activate() {
    QWidget* last = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowType() != Qt::Popup && w->windowType() != Qt::ToolTip)
            last = w;
    if (!last)
        return;
    last->raise();
    last->activateWindow();
}

}  // namespace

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

void wire(RunSequence& s) {
    auto& h = hooks();
    if (!h.open_window)
        h.open_window = browser_window::open_window;
    if (!h.notice)
        h.notice = show_notice_card;
    if (!h.start_search)
        h.start_search = search::start_application;

    s.provide("component kit", [](StartState&) { ui::install_key_dispatcher(); });
    s.provide("fonts", [](StartState&) { load_fonts(); });
    s.provide("theme", [](StartState&) { follow_system_appearance(); });
    s.provide("settings", [](StartState&) { settings::install(settings::load()); });
    s.provide("search handle", [](StartState& state) {
        search::set_translator(natural::for_search());
        browser::set_shared(state.search ? std::make_shared<search::FinderPort>(state.search) : nullptr);
    });
    s.provide("browser module", [](StartState&) {
        finder::actions::bind_keys();  // the tab's keys come before the window's
        browser_window::install();
        finder::tidy_cmd::watch_desktop();
    });
    s.provide("application keys", [](StartState&) { bind_application_keys(); });
    s.provide("application actions", [](StartState&) { install_application_actions(); });
    s.provide("updater", [](StartState&) { std::fprintf(stderr, "%s\n", about::start_updates().c_str()); });
    s.provide("about actions", [](StartState&) { about::install_actions(); });
    s.provide("menu bar", [](StartState&) {
        menus::set();
        browser_window::set_window_decorator([](QMainWindow* window) { menus::attach(window); });
    });
    s.provide("screenshot history", [](StartState&) {
        std::thread([folder = settings::data_dir() + "/Screenshots"] {
            prune_folder(folder, kScreenshotsKept);
        }).detach();
    });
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
        const auto plan = plan_first_window(!state.waiting_urls.empty(), state.first_folder.has_value(), onboarded);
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
        }
    });
    s.provide("delayed onboarding", [](StartState& state) {
        if (state.onboarding_shown || settings::current().onboarded || !hooks().open_onboarding)
            return;
        QTimer::singleShot(kOnboardingDelayMs, qApp, [] {
            if (hooks().open_onboarding)
                hooks().open_onboarding();
        });
    });
    s.provide("later urls", [](StartState& state) {
        if (state.urls)
            state.urls->listen(qApp, [](UrlBatch batch) { open_urls(batch); });
    });
    s.provide("activation", [](StartState&) { activate(); });
}

}  // namespace startup
