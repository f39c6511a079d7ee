// From navigate() to the first painted rows of a tab's List view and to the
// items' complete facts (a large folder shows its names first and fills in
// sizes and dates afterwards), for folders of 1,000, 10,000 and 100,000 files,
// against `ls -f DIR` (the floor: one directory read, no stat) and `ls -l DIR`
// (every item stated, sorted), each with its output read to the end; and the
// main thread's longest stretch without a turn of its event loop from
// navigate() until the open has settled (no key or repaint is served in such a
// stretch). Runs on Qt's offscreen platform unless a display is given.
//
//   folder-open-bench [--data DIR] [--runs N] [--repeats M] [--files F] [--sort KEY] [--keep]
//
// `--files F` opens only a folder of F files; `--sort KEY` (Name, Modified, Size,
// Kind, ...) is the default view's order, Name unless given. The folders are made once under DIR (default: a fresh
// temporary folder), warm cache. Each of the N runs starts a new process that opens the folder once (the first open, as
// a user meets it after starting the application) and then M more times (repeats in the same process); the two are
// reported apart, every run's first open and the median of the repeats (p95 for the longest stretch), with the load
// average before and after. Nothing is a best of several runs. FOLDER_OPEN_TRACE=1 also prints, per open, every event
// the main thread took 20 ms or more over, by receiver class and event type.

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
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "browser/browser.h"
#include "finder/finder.h"
#include "item_views/file_area.h"
#include "item_views/list_view.h"
#include "listing/sort_key.h"
#include "load_average.h"
#include "percentiles.h"
#include "settings/global.h"
#include "tab_view/tab_view.h"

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

// The longest time between two turns of the main thread's event loop: a 1 ms
// timer is served once a turn, so a gap between its ticks is time the thread
// spent on something else. Code run outside the loop (navigate() itself)
// counts into the gap around it.
class Stretches : public QObject {
public:
    Stretches() {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(1);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] { tick(); });
    }
    void start() {
        longest_ns = 0;
        clock_.start();
        last_ns_ = 0;
        timer_.start();
    }
    void stop() {
        tick();
        timer_.stop();
    }
    qint64 longest_ns = 0;

private:
    void tick() {
        const qint64 now = clock_.nsecsElapsed();
        longest_ns = std::max(longest_ns, now - last_ns_);
        last_ns_ = now;
    }
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ns_ = 0;
};

// With FOLDER_OPEN_TRACE: every event that took the main thread 20 ms or more.
class TracingApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override {
        if (!trace_)
            return QApplication::notify(receiver, event);
        const int type = event->type();
        QElapsedTimer t;
        t.start();
        const bool done = QApplication::notify(receiver, event);
        const qint64 ns = t.nsecsElapsed();
        if (ns >= 20'000'000)
            std::fprintf(stderr, "  event %d to %s took %.1f ms\n", type, receiver->metaObject()->className(),
                         static_cast<double>(ns) / 1e6);
        return done;
    }

private:
    bool trace_ = std::getenv("FOLDER_OPEN_TRACE") != nullptr;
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
// The output is read to the end, as `| wc -l` would.
double ls_ms(const std::string& dir, const char* flag) {
    QElapsedTimer t;
    t.start();
    QProcess p;
    p.start("ls", {flag, QString::fromStdString(dir)});
    p.waitForStarted(-1);
    qint64 lines = 0;
    while (p.state() != QProcess::NotRunning || p.bytesAvailable() > 0) {
        p.waitForReadyRead(100);
        lines += p.readAllStandardOutput().count('\n');
    }
    p.waitForFinished(-1);
    (void)lines;
    return static_cast<double>(t.nsecsElapsed()) / 1e6;
}

double median(std::vector<double> v) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[(v.size() - 1) / 2];
}

std::string joined(const std::vector<double>& v) {
    std::string out;
    for (double x : v) {
        char text[32];
        std::snprintf(text, sizeof text, "%s%.1f", out.empty() ? "" : ", ", x);
        out += text;
    }
    return out;
}

struct Opened {
    double total_ms = 0;  // navigate() to the first painted rows
    double facts_ms = 0;  // navigate() to every item's facts in the rows
    double frame_ms = 0;  // mean time to scroll one page and repaint the rows
    double stretch_ms = 0;  // the main thread's longest stretch between turns of its loop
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
// and then until every item's facts are in. The tab is shown with its whole
// body (toolbar, path bar, status bar, preview pane), as in a window.
Opened open_once(const std::string& empty, const std::string& dir) {
    browser::Browser window(empty, std::nullopt, false);
    finder::Finder& tab = *window.primary();
    tab_view::TabView view(&tab, &window);
    view.resize(1100, 700);
    view.show();
    item_views::FileArea& area = *view.file_area();
    while (!tab.listed)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QCoreApplication::processEvents();
    FirstPaint paint(area.list()->rows()->viewport(), area.list()->rows()->model());
    Stretches stretches;
    stretches.start();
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
    // What the open leaves queued behind its facts (counts, watches) runs too.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 300)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    stretches.stop();
    if (std::getenv("FOLDER_OPEN_TRACE"))
        std::fprintf(stderr, "%s: items (last reset) at %.1f ms, painted at %.1f ms (%s)\n", dir.c_str(),
                     reset_ns / 1e6, paint.at_ns / 1e6, tab.timing.c_str());
    return Opened{static_cast<double>(paint.at_ns) / 1e6, static_cast<double>(facts_ns) / 1e6,
                  scroll_frame_ms(area.list()->rows()), static_cast<double>(stretches.longest_ns) / 1e6};
}

// One fresh process's opens of `dir`: the first, then `repeats` more; one line
// per open: "first rows ms, complete facts ms, scroll frame ms, longest stretch ms".
int child(const std::string& empty, const std::string& dir, int repeats) {
    for (int r = 0; r <= repeats; ++r) {
        const Opened o = open_once(empty, dir);
        std::printf("%.3f %.3f %.3f %.3f\n", o.total_ms, o.facts_ms, o.frame_ms, o.stretch_ms);
        std::fflush(stdout);
    }
    return 0;
}

struct Run {
    Opened first;
    std::vector<Opened> repeats;
};

// Starts this program again to open `dir` in a new process.
Run run_fresh(const std::string& self, const std::string& empty, const std::string& dir, int repeats,
              const std::string& sort) {
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QString::fromStdString(self), {"--child", QString::fromStdString(empty), QString::fromStdString(dir),
                                           QString::number(repeats), QString::fromStdString(sort)});
    p.waitForFinished(-1);
    std::istringstream out(p.readAllStandardOutput().toStdString());
    Run run;
    Opened o;
    bool first = true;
    while (out >> o.total_ms >> o.facts_ms >> o.frame_ms >> o.stretch_ms) {
        if (first)
            run.first = o;
        else
            run.repeats.push_back(o);
        first = false;
    }
    if (first)
        std::fprintf(stderr, "the opening process printed nothing (exit %d)\n", p.exitCode());
    return run;
}

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("DISPLAY"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    if (argc == 6 && std::string(argv[1]) == "--child") {
        TracingApplication app(argc, argv);
        settings::Settings settings;
        settings.default_view.sort = listing::sort_key_from_name(argv[5]).value_or(listing::SortKey::Name);
        settings::install(settings);
        return child(argv[2], argv[3], std::atoi(argv[4]));
    }
    std::string data;
    int runs = 5, repeats = 2, only_files = 0;
    std::string sort = "Name";
    bool keep = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--data" && i + 1 < argc)
            data = argv[++i];
        else if (a == "--runs" && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (a == "--repeats" && i + 1 < argc)
            repeats = std::max(0, std::atoi(argv[++i]));
        else if (a == "--sort" && i + 1 < argc)
            sort = argv[++i];
        else if (a == "--files" && i + 1 < argc)
            only_files = std::max(1, std::atoi(argv[++i]));
        else if (a == "--keep")
            keep = true;
    }
    QApplication app(argc, argv);
    QTemporaryDir temp;
    if (data.empty())
        data = temp.path().toStdString();
    temp.setAutoRemove(!keep);
    ::setenv("TOLVANE_SETTINGS", (data + "/settings").c_str(), 1);
    const std::string self = QCoreApplication::applicationFilePath().toStdString();

    const std::string empty = data + "/empty";
    std::filesystem::create_directories(empty);
    std::printf("order: %s; load average (1, 5, 15 min) before: %s\n", sort.c_str(), bench::load_average().c_str());
    std::printf(
        "| files | first open in a new process: first painted rows (%d runs) | first open: complete facts (median) | "
        "first open: longest main-thread stretch (each run) | repeat opens (%d per run): first painted rows, median | "
        "repeats: complete facts, median | repeats: longest main-thread stretch, p95 | ls -f (median) | "
        "ls -l (median) | scroll a page and repaint (median) |\n"
        "|---|---|---|---|---|---|---|---|---|---|\n",
        runs, repeats);
    std::vector<int> sizes = {1000, 10000, 100000};
    if (only_files > 0)
        sizes = {only_files};
    for (int files : sizes) {
        const std::string dir = data + "/f" + std::to_string(files);
        if (!std::filesystem::exists(dir))
            make_folder(dir, files);
        std::vector<double> first_rows, first_facts, first_stretches, repeat_rows, repeat_facts, repeat_stretches,
            frames, ls_f, ls_l;
        for (int r = 0; r < runs; ++r) {
            const Run run = run_fresh(self, empty, dir, repeats, sort);
            first_rows.push_back(run.first.total_ms);
            first_facts.push_back(run.first.facts_ms);
            first_stretches.push_back(run.first.stretch_ms);
            frames.push_back(run.first.frame_ms);
            for (const Opened& o : run.repeats) {
                repeat_rows.push_back(o.total_ms);
                repeat_facts.push_back(o.facts_ms);
                repeat_stretches.push_back(o.stretch_ms);
                frames.push_back(o.frame_ms);
            }
            ls_f.push_back(ls_ms(dir, "-f"));
            ls_l.push_back(ls_ms(dir, "-l"));
        }
        std::printf(
            "| %d | %s ms (median %.1f) | %.1f ms | %s ms | %.1f ms | %.1f ms | %s ms | %.1f ms | %.1f ms | %.2f ms "
            "|\n",
            files, joined(first_rows).c_str(), median(first_rows), median(first_facts), joined(first_stretches).c_str(),
            median(repeat_rows), median(repeat_facts),
            bench::figure(bench::percentile(repeat_stretches, 0.95), 1, !repeat_stretches.empty()).c_str(),
            median(ls_f), median(ls_l), median(frames));
        std::fflush(stdout);
    }
    std::printf("load average (1, 5, 15 min) after: %s\n", bench::load_average().c_str());
    if (!keep && temp.path().toStdString() != data)
        std::filesystem::remove_all(data);
    return 0;
}
