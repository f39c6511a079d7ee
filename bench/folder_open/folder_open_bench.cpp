// From navigate() to the first painted rows of a tab's List view and to the
// items' complete facts (a large folder shows its names first and fills in
// sizes and dates afterwards), for folders of 1,000, 10,000 and 100,000 files, against `ls -f DIR | wc -l` on the same
// folder (the floor: one directory read, no stat) and `ls -l DIR | wc -l` (every
// item stated, sorted). Runs on Qt's offscreen platform unless a display is given.
//
//   folder-open-bench [--data DIR] [--runs N] [--keep]
//
// The folders are made once under DIR (default: a fresh temporary folder),
// warm cache; each run keeps the best of N.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QProcess>
#include <QScrollBar>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "finder/finder.h"
#include "item_views/file_area.h"
#include "item_views/list_view.h"
#include "settings/global.h"

namespace {

// Ends the wait at the first paint of the rows viewport that has rows to paint,
// after that paint has run.
class FirstPaint : public QObject {
public:
    FirstPaint(QWidget* viewport, QAbstractItemModel* model) : viewport_(viewport), model_(model) {
        viewport_->installEventFilter(this);
    }
    bool done = false;
    qint64 at_ns = 0;
    QElapsedTimer clock;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == viewport_ && event->type() == QEvent::Paint && !done && model_->rowCount() > 0) {
            viewport_->removeEventFilter(this);
            QCoreApplication::sendEvent(viewport_, event);
            at_ns = clock.nsecsElapsed();
            done = true;
            return true;
        }
        return false;
    }

private:
    QWidget* viewport_;
    QAbstractItemModel* model_;
};

void make_folder(const std::string& dir, int files) {
    std::filesystem::create_directories(dir);
    for (int i = 0; i < files; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "/file-%06d.txt", i);
        const std::string path = dir + name;
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd >= 0) {
            if (::write(fd, "x", 1) < 0)
                std::perror("write");
            ::close(fd);
        }
    }
}

// `ls -f` reads the names alone; `ls -l` also states every item and sorts.
double ls_ms(const std::string& dir, const char* flag) {
    QElapsedTimer t;
    t.start();
    QProcess p;
    p.start("sh", {"-c", QString("ls %1 \"$1\" | wc -l").arg(flag), "sh", QString::fromStdString(dir)});
    p.waitForFinished(-1);
    return static_cast<double>(t.nsecsElapsed()) / 1e6;
}

struct Opened {
    double total_ms = 0;  // navigate() to the first painted rows
    double facts_ms = 0;  // navigate() to every item's facts in the rows
    double frame_ms = 0;  // mean time to scroll one page and repaint the rows
};

// Scrolls page by page through the list, repainting each time; mean ms per frame.
double scroll_frame_ms(item_views::RowList* rows) {
    constexpr int kFrames = 100;
    QScrollBar* bar = rows->verticalScrollBar();
    const int step = std::max(1, bar->maximum() / kFrames);
    QElapsedTimer t;
    t.start();
    for (int i = 1; i <= kFrames; ++i) {
        bar->setValue(std::min(bar->maximum(), i * step));
        rows->viewport()->repaint();
    }
    return static_cast<double>(t.nsecsElapsed()) / 1e6 / kFrames;
}

// One navigation: from an empty folder's tab to `dir`, until the rows are painted
// and then until every item's facts are in.
Opened open_once(const std::string& empty, const std::string& dir) {
    finder::Finder tab(empty, std::nullopt, nullptr);
    item_views::FileArea area(&tab);
    area.resize(1100, 700);
    area.show();
    while (!tab.listed)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QCoreApplication::processEvents();
    FirstPaint paint(area.list()->rows()->viewport(), area.list()->rows()->model());
    paint.clock.start();
    qint64 reset_ns = 0;
    QObject::connect(&tab, &finder::Finder::items_reset, [&] {
        reset_ns = paint.clock.nsecsElapsed();
        if (std::getenv("FOLDER_OPEN_TRACE"))
            std::fprintf(stderr, "  reset at %.1f ms, %d rows\n", reset_ns / 1e6, area.list()->rows()->model()->rowCount());
    });
    tab.navigate(dir);
    while (!paint.done)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    while (tab.facts_pending())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    const qint64 facts_ns = std::max(paint.at_ns, paint.clock.nsecsElapsed());
    if (std::getenv("FOLDER_OPEN_TRACE"))
        std::fprintf(stderr, "%s: items (last reset) at %.1f ms, painted at %.1f ms (%s)\n", dir.c_str(),
                     reset_ns / 1e6, paint.at_ns / 1e6, tab.timing.c_str());
    return Opened{static_cast<double>(paint.at_ns) / 1e6, static_cast<double>(facts_ns) / 1e6,
                  scroll_frame_ms(area.list()->rows())};
}

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("DISPLAY"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    std::string data;
    int runs = 5;
    bool keep = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--data" && i + 1 < argc)
            data = argv[++i];
        else if (a == "--runs" && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (a == "--keep")
            keep = true;
    }
    QApplication app(argc, argv);
    QTemporaryDir temp;
    if (data.empty())
        data = temp.path().toStdString();
    temp.setAutoRemove(!keep);
    ::setenv("TOLVANE_SETTINGS", (data + "/settings").c_str(), 1);
    settings::install(settings::Settings{});

    const std::string empty = data + "/empty";
    std::filesystem::create_directories(empty);
    std::printf(
        "| files | navigate to first painted rows (best of %d) | to complete facts | ls -f \\| wc -l | "
        "first rows / ls -f | ls -l \\| wc -l | complete facts / ls -l | scroll a page and repaint |\n"
        "|---|---|---|---|---|---|---|---|\n",
        runs);
    for (int files : {1000, 10000, 100000}) {
        const std::string dir = data + "/f" + std::to_string(files);
        if (!std::filesystem::exists(dir))
            make_folder(dir, files);
        Opened best{1e18, 1e18, 1e18};
        double best_ls = 1e18, best_long = 1e18;
        for (int r = 0; r < runs; ++r) {
            const Opened o = open_once(empty, dir);
            best.total_ms = std::min(best.total_ms, o.total_ms);
            best.facts_ms = std::min(best.facts_ms, o.facts_ms);
            best.frame_ms = std::min(best.frame_ms, o.frame_ms);
            best_ls = std::min(best_ls, ls_ms(dir, "-f"));
            best_long = std::min(best_long, ls_ms(dir, "-l"));
        }
        std::printf("| %d | %.1f ms | %.1f ms | %.1f ms | %.1f | %.1f ms | %.2f | %.2f ms |\n", files, best.total_ms,
                    best.facts_ms, best_ls, best.total_ms / best_ls, best_long, best.facts_ms / best_long,
                    best.frame_ms);
        std::fflush(stdout);
    }
    if (!keep && temp.path().toStdString() != data)
        std::filesystem::remove_all(data);
    return 0;
}
