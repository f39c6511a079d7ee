// Stepping through large pictures in the item preview as a user holding the
// Right key does: a thread posts a key every --every milliseconds, whatever
// the main thread is doing (as the X server queues them), and the bench
// records, for each key, the time from its posting to the first paint of the
// window after it was handled, and the time from the last key to the last
// picture on screen.
//
//   preview-bench [--format jpg|png] [--pictures N] [--side PX] [--every MS] [--rounds R]
//
// The pictures are JPEGs (or PNGs) of PX × PX (default 8000) made in a
// temporary folder, each of its own colours.
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "browser_window/preview_window.h"
#include "percentiles.h"

namespace {

struct Watch : QObject {
    browser_window::PreviewWindow* window = nullptr;
    QElapsedTimer clock;
    std::mutex mutex;
    std::vector<qint64> posted;  // when each key was posted
    std::size_t handled = 0;     // keys handled
    std::size_t painted = 0;     // keys handled before the last paint
    std::vector<double> key_to_paint;
    qint64 last_picture = -1;  // when the last item's picture was first painted

    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget || widget->window() != window)
            return false;
        if (event->type() == QEvent::KeyPress && watched == window) {
            ++handled;
        } else if (event->type() == QEvent::Paint) {
            const qint64 now = clock.nsecsElapsed();
            // Keys that queued up while the window was busy are all answered
            // by this paint.
            std::lock_guard lock(mutex);
            for (; painted < handled; ++painted)
                key_to_paint.push_back(double(now - posted[painted]) / 1e6);
            if (last_picture < 0 && window->index() + 1 == window->paths().size() && window->shown_kind() == "image")
                last_picture = now;
        }
        return false;
    }
};

}  // namespace

int main(int argc, char** argv) {
    int pictures = 6, side = 8000, every = 150, rounds = 3;
    const char* format = "jpg";
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--format"))
            format = argv[i + 1];
        else if (!std::strcmp(argv[i], "--pictures"))
            pictures = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--side"))
            side = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--every"))
            every = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--rounds"))
            rounds = std::atoi(argv[i + 1]);
    }
    QApplication app(argc, argv);
    QTemporaryDir dir;
    std::vector<std::string> paths;
    for (int n = 0; n < pictures; ++n) {
        QImage image(side, side, QImage::Format_RGB32);
        for (int y = 0; y < side; ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < side; ++x)
                line[x] = qRgb((x * 255 / side + n * 40) % 256, (y * 255 / side) % 256, (x ^ y) & 0xff);
        }
        paths.push_back((dir.path() + QStringLiteral("/picture-%1.%2").arg(n).arg(format)).toStdString());
        // PNGs at little compression: quicker to make, as slow to read.
        if (!image.save(QString::fromStdString(paths.back()), format, 90)) {
            std::fprintf(stderr, "can't write %s\n", paths.back().c_str());
            return 1;
        }
    }
    std::printf("%d %s pictures of %d x %d, a key every %d ms, %d rounds\n", pictures, format, side, side, every,
                rounds);

    browser_window::PreviewWindow window;
    Watch watch;
    watch.window = &window;
    watch.clock.start();
    app.installEventFilter(&watch);
    std::vector<double> to_picture;
    for (int round = 0; round < rounds; ++round) {
        window.show(paths, 0);
        while (!(window.index() == 0 && window.shown_kind() == "image"))
            app.processEvents(QEventLoop::AllEvents, 10);
        for (int i = 0; i < 20; ++i)  // the first picture painted
            app.processEvents(QEventLoop::AllEvents, 10);
        {
            std::lock_guard lock(watch.mutex);
            watch.posted.clear();
        }
        watch.handled = watch.painted = 0;
        watch.last_picture = -1;
        std::thread keys([&] {
            for (int k = 1; k < pictures; ++k) {
                std::this_thread::sleep_for(std::chrono::milliseconds(every));
                {
                    std::lock_guard lock(watch.mutex);
                    watch.posted.push_back(watch.clock.nsecsElapsed());
                }
                QCoreApplication::postEvent(&window, new QKeyEvent(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier));
            }
        });
        while (watch.last_picture < 0 || watch.painted + 1 < std::size_t(pictures))
            app.processEvents(QEventLoop::AllEvents, 10);
        keys.join();
        to_picture.push_back(double(watch.last_picture - watch.posted.back()) / 1e6);
        window.close();
    }
    std::sort(watch.key_to_paint.begin(), watch.key_to_paint.end());
    const auto& k = watch.key_to_paint;
    std::printf("key to paint: %zu keys, p50 %.1f ms, p95 %.1f ms, max %.1f ms\n", k.size(), bench::percentile(k, 0.5),
                bench::percentile(k, 0.95), k.empty() ? 0.0 : k.back());
    std::printf("last key to last picture: %s\n", bench::describe(bench::spread(to_picture)).c_str());
    return 0;
}
