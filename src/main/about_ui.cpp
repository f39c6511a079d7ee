#include <sys/stat.h>

#include "apps/open_default.h"
#include "log/log.h"
#include "macos/app_values.h"
#include "main/about.h"
#include "main/hooks.h"
#include "main/menus.h"
#include "native/tl_core.h"
#include "settings/store.h"
#include "ui/dispatch.h"

namespace about {

namespace {

const std::string kProduct(menus::kProduct);

void notice(const Notice& n) {
    if (startup::hooks().notice)
        startup::hooks().notice(n.title, n.detail);
}

// The file in the desktop's default application; a notice says why when it
// can't be opened.
void open_file(const std::string& path) {
    apps::open_default(path, [](const std::string& why) { notice({"Couldn't Open It", why}); });
}

}  // namespace

std::string credits() {
    return "A file browser, launcher and toolbox for your computer.\n"
           "Built with Qt and kestrin.\n"
           "\n"
           "Help > Acknowledgements lists the open-source software in " +
           kProduct + ".";
}

Notice updates_off() {
    return {"Updates are off", "This " + kProduct + " is updated by the system's package manager."};
}

Notice no_log() {
    return {"No log yet", kProduct + " prints to the terminal it's run from."};
}

Notice no_acknowledgements() {
    return {"No acknowledgements here", "They're in share/tolvane of an installed " + kProduct + "."};
}

void show() {
    tl_about(credits().c_str());
}

void check() {
    if (tl_updates_check())
        return;
    notice(updates_off());
}

void show_log() {
    const std::string path = logging::file(settings::data_dir());
    struct stat st;
    if (::stat(path.c_str(), &st) == 0) {
        open_file(path);
        return;
    }
    notice(no_log());
}

void acknowledgements() {
    if (auto path = macos::resource("Acknowledgements.txt")) {
        open_file(path->native());
        return;
    }
    notice(no_acknowledgements());
}

void install_actions() {
    ui::on_app_action("about::About", [](const ui::Action&) { show(); });
    ui::on_app_action("about::CheckForUpdates", [](const ui::Action&) { check(); });
    ui::on_app_action("about::Acknowledgements", [](const ui::Action&) { acknowledgements(); });
    ui::on_app_action("about::ShowLog", [](const ui::Action&) { show_log(); });
}

namespace {

bool& updater_started() {
    static bool started = false;
    return started;
}

}  // namespace

std::string start_updates() {
    updater_started() = tl_updates_start() != 0;
    return updater_started() ? "updates on" : "updates off (not a release build)";
}

bool updater_on() {
    return updater_started();
}

}  // namespace about
