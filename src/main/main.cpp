// Process entry: prepares the process, reads the command line, makes sure one
// instance runs per session, creates the application and hands over to the
// run sequence once the event loop runs.
#include <QApplication>
#include <QDBusConnection>
#include <QIcon>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <thread>

#include "log/log.h"
#include "macos/app_values.h"
#include "main/args.h"
#include "main/hooks.h"
#include "main/run_sequence.h"
#include "main/single_instance.h"
#include "main/start_times.h"
#include "main/steps.h"
#include "main/termination.h"
#include "main/urls.h"
#include "settings/store.h"
#include "ui/channel.h"

int main(int argc, char** argv) {
    ::unsetenv("MallocSpaceEfficient");
    startup::start_time("main");
    // Global keys, synthetic input and window moves need X11: under Wayland the
    // application runs through XWayland unless told otherwise.
    if (!std::getenv("QT_QPA_PLATFORM") && std::getenv("WAYLAND_DISPLAY") && std::getenv("DISPLAY"))
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);

    logging::Options log_options;
    log_options.version = macos::bundle_value("CFBundleShortVersionString");
    log_options.build = macos::bundle_value("CFBundleVersion");
    log_options.os_version = macos::os_version();
    logging::init(settings::data_dir(), log_options);

    // The run sequence's steps, and the hooks the features plug in (no Qt
    // objects are made here).
    startup::RunSequence sequence;
    startup::wire(sequence);
    startup::start_time("wired");

    startup::StartState state;
    // The search service starts on a thread of its own beside the
    // application object and the instance claim (loading a large index takes
    // a while); the run sequence, which hands it on, waits for it.
    std::optional<kestrin::Result<std::shared_ptr<search::Search>>> search;
    std::jthread starting_search;
    if (const auto& start_search = startup::hooks().start_search)
        starting_search = std::jthread([&search, start_search] { search.emplace(start_search()); });
    const auto take_search = [&] {
        if (starting_search.joinable())
            starting_search.join();
        if (!search)
            return;
        if (search->ok())
            state.search = std::move(search->value());
        else
            std::fprintf(stderr, "kestrin failed to start, search is off: %s\n", search->error().text.c_str());
        search.reset();
    };
    state.first_folder = startup::first_folder(startup::arguments(argc, argv));
    const auto quick_open = startup::quick_open_request(startup::arguments(argc, argv));
    state.quick_open = quick_open.has_value();
    auto [url_sender, url_receiver] = ui::channel<startup::UrlBatch>();
    state.urls.emplace(std::move(url_receiver));

    // What a later launch hands to the running one: the folder as a file URL,
    // or a URL given as the argument (the desktop entry passes %U).
    std::vector<std::string> handed_over;
    if (state.first_folder && state.first_folder->rfind("file://", 0) == 0) {
        handed_over.push_back(*state.first_folder);
        url_sender.send({*state.first_folder});
        state.first_folder.reset();
    } else if (state.first_folder) {
        handed_over.push_back(startup::file_url(*state.first_folder));
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName("Tolvane");
    QApplication::setDesktopFileName(startup::kAppId);
    QApplication::setWindowIcon(QIcon::fromTheme("system-file-manager"));
    // Closing the last window leaves the application running; quitting is a menu item.
    QApplication::setQuitOnLastWindowClosed(false);
    startup::quit_on_termination(app);
    startup::start_time("application made");

    auto* service =
        new startup::AppService([sender = url_sender](startup::UrlBatch batch) { sender.send(std::move(batch)); },
                                [] { startup::reopen(); }, &app);
    service->set_quick_open([](const std::string& text) {
        if (startup::hooks().quick_open)
            startup::hooks().quick_open(text);
    });
    const auto claim = startup::claim_or_forward(QDBusConnection::sessionBus(), service, handed_over, startup::kAppId,
                                                 startup::kObjectPath, quick_open);
    // A later launch leaves at once: the search service started beside the
    // claim is not needed, and returning would run the exit handlers while
    // its threads still walk and watch the disk.
    switch (claim.instance) {
        case startup::Instance::Forwarded:
            std::fflush(nullptr);
            std::_Exit(0);
        case startup::Instance::Failed:
            std::fprintf(stderr, "couldn't reach the running Tolvane: %s\n", claim.error.c_str());
            std::fflush(nullptr);
            std::_Exit(1);
        case startup::Instance::Alone:
        case startup::Instance::First:
            break;
    }

    startup::start_time("instance claimed");
    take_search();
    startup::start_time("search started");
    QTimer::singleShot(0, &app, [&] {
        startup::start(sequence, state);
        if (quick_open && startup::hooks().quick_open)
            startup::hooks().quick_open(*quick_open);
    });
    return app.exec();
}
