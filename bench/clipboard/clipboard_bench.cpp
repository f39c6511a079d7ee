// How long a copy made by another client (xclip) takes to reach
// history.json, and how often the watcher wakes while nothing is copied.
//
//   DISPLAY=:540 build/bench/clipboard/clipboard-bench [copies] [idle seconds]
//
// Prints the latency of the first copy (the first the watcher sees in this
// process), the p50 and p95 of the copies after it (p99 from 100 copies on)
// and the slowest of all in ms, with the load average before and after the
// copies; then the
// context switches per second of the "clipboard" thread and of the whole
// process over the idle period (the watcher's goal is 0).
#include <dirent.h>

#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "clips/history.h"
#include "clips/watch.h"
#include "load_average.h"
#include "percentiles.h"
#include "settings/global.h"

namespace {

using Clock = std::chrono::steady_clock;

// Voluntary + involuntary context switches of the threads named `name` ("" for all threads).
long switches(const std::string& name) {
    long total = 0;
    DIR* dir = opendir("/proc/self/task");
    if (!dir)
        return -1;
    while (dirent* e = readdir(dir)) {
        if (e->d_name[0] == '.')
            continue;
        const std::string base = std::string("/proc/self/task/") + e->d_name;
        std::ifstream comm(base + "/comm");
        std::string thread;
        std::getline(comm, thread);
        if (!name.empty() && thread != name)
            continue;
        std::ifstream status(base + "/status");
        for (std::string line; std::getline(status, line);)
            if (line.starts_with("voluntary_ctxt_switches:") || line.starts_with("nonvoluntary_ctxt_switches:"))
                total += std::atol(line.substr(line.find(':') + 1).c_str());
    }
    closedir(dir);
    return total;
}

bool newest_is(const std::string& text) {
    std::ifstream in(clips::index());
    std::string json((std::istreambuf_iterator<char>(in)), {});
    auto list = clips::from_json(json);
    if (list.empty())
        return false;
    const auto* t = std::get_if<clips::What::Text>(&list.front().what.value);
    return t && t->text == text;
}

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("DISPLAY")) {
        std::fprintf(stderr, "needs an X server (DISPLAY)\n");
        return 2;
    }
    const int copies = argc > 1 ? std::atoi(argv[1]) : 50;
    const int idle_s = argc > 2 ? std::atoi(argv[2]) : 10;
    QTemporaryDir data;
    ::setenv("TOLVANE_SETTINGS", data.path().toUtf8().constData(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    QGuiApplication app(argc, argv);
    settings::install(settings::Settings{});
    clips::init();

    const std::string load_before = bench::load_average();
    std::vector<double> ms;
    for (int i = 0; i < copies; ++i) {
        const std::string text = "bench copy " + std::to_string(i);
        QProcess owner;
        owner.start("xclip", {"-quiet", "-selection", "clipboard"});
        if (!owner.waitForStarted(10000)) {
            std::fprintf(stderr, "needs xclip\n");
            return 2;
        }
        const auto start = Clock::now();
        owner.write(text.c_str());
        owner.closeWriteChannel();
        while (!newest_is(text)) {
            app.processEvents(QEventLoop::AllEvents, 1);
            if (Clock::now() - start > std::chrono::seconds(10)) {
                std::fprintf(stderr, "copy %d never reached the history\n", i);
                return 1;
            }
        }
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        owner.kill();
        owner.waitForFinished(5000);
    }
    const std::string load_after = bench::load_average();
    if (!ms.empty()) {
        const bench::Spread took = bench::spread(ms);
        std::printf("copy to recorded: %s, max %.1f ms (%d copies); load average (1, 5, 15 min) before %s, after %s\n",
                    bench::describe(took).c_str(), bench::percentile(ms, 1.0), copies, load_before.c_str(),
                    load_after.c_str());
    }

    // Idle: the event loop runs with nothing copied, after the last owner's
    // going away has been seen.
    QTimer settle;
    settle.setSingleShot(true);
    QObject::connect(&settle, &QTimer::timeout, &app, &QCoreApplication::quit);
    settle.start(2000);
    app.exec();
    const long watcher0 = switches("clipboard"), all0 = switches("");
    QTimer::singleShot(idle_s * 1000, &app, &QCoreApplication::quit);
    app.exec();
    const long watcher1 = switches("clipboard"), all1 = switches("");
    std::printf("idle wake-ups per second: clipboard thread %.2f, whole process %.2f (%d s)\n",
                double(watcher1 - watcher0) / idle_s, double(all1 - all0) / idle_s, idle_s);
    return 0;
}
