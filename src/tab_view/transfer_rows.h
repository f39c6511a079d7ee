#pragma once
// tab_view::TransferRows: the rows of a tab's copy and move jobs under its
// file area. A job gets a row once it has run 400 ms (jobs that end sooner
// never flash one); each row shows the job's title, "{done} of {total}", a
// thin bar filled to min(done / total, 1) and a stop button (object name
// "stop-{id}") that raises the job's stop flag. The widget hides while no row
// is shown and redraws on every change of finder::transfer::Registry, which
// ticks every 150 ms while the tab has jobs.
//
// Main thread only.

#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <vector>

namespace finder {
class Finder;
}
namespace finder::transfer {
class Registry;
}

namespace tab_view {

class TransferRows : public QWidget {
    Q_OBJECT
public:
    TransferRows(finder::Finder* tab, finder::transfer::Registry& registry, QWidget* parent = nullptr);

    // Re-reads the tab's shown jobs: rows come and go, and the others redraw.
    void sync();
    // The ids of the jobs that have a row, in order.
    std::vector<std::uint64_t> shown_ids() const { return ids_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPointer<finder::Finder> tab_;
    finder::transfer::Registry& registry_;
    std::vector<std::uint64_t> ids_;
    std::vector<QWidget*> rows_;
};

}  // namespace tab_view
