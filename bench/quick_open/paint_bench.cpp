// Keystroke to painted panel: the launcher panel (offscreen, or on the X
// server of DISPLAY with QT_QPA_PLATFORM=xcb) over a
// file index of a generated tree, typed into letter by letter; each
// keystroke is timed from the key event until the panel has painted the
// rows of the text typed so far. Every word is typed into a newly opened
// panel, as a user meets it, so the first keystroke after the panel opens
// is timed too (and reported on its own). The corpus is typed until at least
// --keys keystrokes were timed (--rounds is the least number of passes).
// Prints p50, p95 and p99 (from 100 keystrokes on) of all keystrokes and the
// load average before and after the run; never a best of several runs.
//
//   quick-open-paint-bench [--files N] [--dir DIR] [--rounds R] [--keys K] [--home NAME]
//
// Uses the tree and index quick-open-bench writes (DIR/tree-N, DIR/index-N).

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "load_average.h"
#include "percentiles.h"
#include "quick_panel/open_ui.h"
#include "quick_panel/panel_ui.h"
#include "quick_panel/ports_ui.h"
#include "quick_panel/results.h"
#include "search/search.h"
#include "settings/global.h"
#include "tree_index.h"

namespace {

const char* const kCorpus[] = {"report", "holiday photo", "budget_2", "summer beach", "firefox",
                               "2+2*3",  "tip 15% on 84", "invoice.pdf", "battery"};

// The query whose rows the producer finished last.
std::mutex produced_lock;
std::string produced;

// Paints the view itself once the rows of `want` are in, and notes when the
// paint ended.
class PaintWatch : public QObject {
public:
    PaintWatch(quick_panel::PanelView* view) : view_(view) {
        view->installEventFilter(this);
        connect(view->panel(), &quick_panel::QuickPanel::changed, this, [this] {
            std::lock_guard lock(produced_lock);
            if (!arrived && produced == want) {
                arrived = true;
                arrived_at = clock.nsecsElapsed();
            }
        });
    }
    std::string want;
    bool arrived = false;  // the panel took the rows of `want`
    bool painted = false;
    qint64 arrived_at = 0, painted_at = 0;
    QElapsedTimer clock;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != view_ || event->type() != QEvent::Paint || painted || !arrived)
            return false;
        view_->removeEventFilter(this);
        QCoreApplication::sendEvent(view_, event);
        view_->installEventFilter(this);
        painted = true;
        painted_at = clock.nsecsElapsed();
        return true;
    }

private:
    quick_panel::PanelView* view_;
};

// Opens a new panel (closing an open one first) and waits until it is shown.
quick_panel::PanelView* open_panel() {
    if (quick_panel::panel_window())
        quick_panel::open(std::nullopt, 0);  // closes it
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    quick_panel::open(std::nullopt, 0);
    QWidget* window = nullptr;
    while (!(window = quick_panel::panel_window()))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // A person needs longer than this to start typing after the panel shows.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return window->findChild<quick_panel::PanelView*>();
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");  // QT_QPA_PLATFORM=xcb paints on an X server
    const quick_open_bench::Args args = quick_open_bench::parse_args(argc, argv);
    QApplication app(argc, argv);
    const std::shared_ptr<search::Search> s = quick_open_bench::open_tree(args);
    if (!s)
        return 1;

    settings::install(settings::Settings{});
    quick_panel::set_ports([s] {
        quick_panel::Ports p = quick_panel::app_ports(
            [](std::string query, quick_panel::Mode mode, const search::Search* search, quick_panel::Extra extra,
               const ui::StopFlag& stop) {
                auto out = quick_panel::results(query, mode, search, extra, stop);
                std::lock_guard lock(produced_lock);
                produced = query;
                return out;
            },
            nullptr);
        p.search = [s] { return s; };
        return p;
    });
    const std::string load_before = bench::load_average();
    std::vector<double> ms, rows_in, first_ms;
    std::size_t missed = 0;
    for (int pass = 0; pass < args.rounds || ms.size() + missed < args.keys; ++pass) {
        for (const char* q : kCorpus) {
            quick_panel::PanelView* view = open_panel();
            QLineEdit* field = view->field();
            PaintWatch watch(view);
            std::string typed;
            for (const char* c = q; *c; ++c) {
                typed += *c;
                watch.want = typed;
                watch.arrived = false;
                watch.painted = false;
                watch.clock.start();
                QTest::keyClick(field, *c);
                QElapsedTimer limit;
                limit.start();
                while (!watch.painted && limit.elapsed() < 5000)
                    QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
                if (watch.painted) {
                    ms.push_back(static_cast<double>(watch.painted_at) / 1e6);
                    rows_in.push_back(static_cast<double>(watch.arrived_at) / 1e6);
                    if (c == q)
                        first_ms.push_back(ms.back());
                }
                else
                    ++missed;
            }
        }
    }
    const std::string load_after = bench::load_average();
    auto print = [&](const char* what, const std::vector<double>& v) {
        // p99 from 100 keystrokes on: below that it is the slowest or next to it.
        std::printf("%-40s over %llu files: n=%zu  p50 %.2f ms  p95 %.2f ms  p99 %s ms  max %.2f ms\n", what,
                    static_cast<unsigned long long>(args.files), v.size(), bench::percentile(v, 0.5),
                    bench::percentile(v, 0.95), bench::figure(bench::percentile(v, 0.99), 2, v.size() >= 100).c_str(),
                    bench::percentile(v, 1.0));
    };
    print("keystroke to rows taken", rows_in);
    print("keystroke to painted rows", ms);
    print("first keystroke after open to painted", first_ms);
    std::printf("%zu keystrokes not painted within 5 s\n", missed);
    std::printf("load average (1, 5, 15 min): before %s, after %s\n", load_before.c_str(), load_after.c_str());
    s->engine->stop();
    return 0;
}
