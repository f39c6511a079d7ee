// Whole-screen capture latency on the X server in DISPLAY: the application's
// path (MIT-SHM grab, PNG encoding, an O_EXCL file in a folder) against the
// tools users know, each run a number of times: the first run's wall time (our
// first grab in this process; a tool's first start), then p50 and p95 (p99
// from 100 rounds on) of the runs after it, with the load average before and
// after each. Ratios are of p50s (of the first runs with a single round).
//
//   capture-bench [rounds]      (DISPLAY must name an X server; see run.sh)

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "load_average.h"
#include "native/screen_grab.h"
#include "percentiles.h"
#include "shots/files.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Timing {
    bench::Spread ms;
    std::string load_before, load_after;
};

// Nothing when a run failed.
std::optional<Timing> measure(int rounds, const std::function<bool()>& once) {
    Timing t;
    t.load_before = bench::load_average();
    std::vector<double> ms;
    for (int i = 0; i < rounds; ++i) {
        const auto start = Clock::now();
        if (!once())
            return std::nullopt;
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    t.load_after = bench::load_average();
    t.ms = bench::spread(ms);
    return t;
}

// The figure ratios compare: p50 of the repeats, the first run when there are none.
double compared(const bench::Spread& s) {
    return s.repeated() ? s.p50 : s.first;
}

void print_row(const char* name, const Timing& t, const std::string& ratio) {
    const bench::Spread& s = t.ms;
    std::printf("%-28s %10s %10s %10s %10s %8s   %s -> %s\n", name, bench::figure(s.first, 1).c_str(),
                bench::figure(s.p50, 1, s.repeated()).c_str(), bench::figure(s.p95, 1, s.repeated()).c_str(),
                bench::figure(s.p99, 1, s.with_p99()).c_str(), ratio.c_str(), t.load_before.c_str(),
                t.load_after.c_str());
}

bool run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    QGuiApplication app(argc, argv);  // the screen's size
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();

    std::printf(
        "screen %dx%d, %d rounds; p50, p95 and p99 (from 100 rounds on) of the rounds after the first; "
        "ratio: the tool's %s over ours\n",
        screen.width(), screen.height(), rounds, rounds > 1 ? "p50" : "first run");
    std::printf("%-28s %10s %10s %10s %10s %8s   %s\n", "capture", "first ms", "p50 ms", "p95 ms", "p99 ms", "ratio",
                "load average (1, 5, 15 min) before -> after");
    int n = 0;
    const std::optional<Timing> ours = measure(rounds, [&] {
        auto pixels = tl_x11::grab_root(0, 0, screen.width(), screen.height());
        if (!pixels)
            return false;
        const QImage image(pixels->bytes.data(), pixels->width, pixels->height, pixels->width * 4,
                           QImage::Format_RGB32);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        if (!image.save(&buffer, "PNG"))
            return false;
        auto written = shots::write_new_png(folder, "Screenshot " + std::to_string(n++),
                                            std::string_view(bytes.constData(), std::size_t(bytes.size())));
        return std::holds_alternative<std::filesystem::path>(written);
    });
    if (!ours) {
        std::fprintf(stderr, "capture-bench: the screen couldn't be grabbed (is DISPLAY an X server?)\n");
        return 1;
    }
    print_row("tolvane (shm + png + file)", *ours, "1.00");

    const struct {
        const char* name;
        QString program;
        QStringList args;
    } tools[] = {
        {"import -window root", "import", {"-window", "root", dir.filePath("import.png")}},
        {"scrot", "scrot", {"-o", dir.filePath("scrot.png")}},
    };
    for (const auto& tool : tools) {
        if (QStandardPaths::findExecutable(tool.program).isEmpty()) {
            std::printf("%-28s %10s\n", tool.name, "missing");
            continue;
        }
        const std::optional<Timing> t = measure(rounds, [&] { return run(tool.program, tool.args); });
        if (!t) {
            std::printf("%-28s %10s\n", tool.name, "failed");
            continue;
        }
        print_row(tool.name, *t, bench::figure(compared(t->ms) / compared(ours->ms), 2));
    }
    return 0;
}
