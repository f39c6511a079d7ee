// Whole-screen capture latency on the X server in DISPLAY: the application's
// path (MIT-SHM grab, PNG encoding, an O_EXCL file in a folder) against the
// tools users know, each run a number of times, best and median wall times.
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
#include <string>
#include <vector>

#include "native/screen_grab.h"
#include "shots/files.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Timing {
    double best_ms = 0, median_ms = 0;
};

Timing measure(int rounds, const std::function<bool()>& once) {
    std::vector<double> ms;
    for (int i = 0; i < rounds; ++i) {
        const auto start = Clock::now();
        if (!once())
            return {};
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::sort(ms.begin(), ms.end());
    return {ms.front(), ms[ms.size() / 2]};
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

    std::printf("screen %dx%d, %d rounds\n", screen.width(), screen.height(), rounds);
    std::printf("%-28s %10s %10s %8s\n", "capture", "best ms", "median ms", "ratio");
    int n = 0;
    const Timing ours = measure(rounds, [&] {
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
    if (ours.best_ms == 0) {
        std::fprintf(stderr, "capture-bench: the screen couldn't be grabbed (is DISPLAY an X server?)\n");
        return 1;
    }
    std::printf("%-28s %10.1f %10.1f %8s\n", "tolvane (shm + png + file)", ours.best_ms, ours.median_ms, "1.00");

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
        const Timing t = measure(rounds, [&] { return run(tool.program, tool.args); });
        if (t.best_ms == 0) {
            std::printf("%-28s %10s\n", tool.name, "failed");
            continue;
        }
        std::printf("%-28s %10.1f %10.1f %8.2f\n", tool.name, t.best_ms, t.median_ms, t.median_ms / ours.median_ms);
    }
    return 0;
}
