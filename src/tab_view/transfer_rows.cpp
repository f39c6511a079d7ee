#include "tab_view/transfer_rows.h"

#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

#include "finder/finder.h"
#include "finder/transfer/registry.h"
#include "item_views/look.h"
#include "style/symbol.h"

namespace tab_view {

namespace {

using finder::transfer::Job;
using finder::transfer::Registry;

QString qs(const std::string& s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// One job: title and byte counts on the first line, the bar under them, the
// stop button at the right.
class JobRow : public QWidget {
public:
    JobRow(const Job& job, Registry& registry, QWidget* parent) : QWidget(parent), job_(job) {
        setObjectName(QString("job-%1").arg(job.id));
        setFixedHeight(34);
        auto* stop = new QToolButton(this);
        stop->setObjectName(QString("stop-%1").arg(job.id));
        stop->setAutoRaise(true);
        stop->setFocusPolicy(Qt::NoFocus);
        stop->setToolTip("Stop");
        stop->setIcon(style::symbol_icon("xmark.circle.fill", item_views::qcolor(item_views::palette().text_secondary),
                                         16));
        stop->setFixedSize(22, 22);
        std::uint64_t id = job.id;
        connect(stop, &QToolButton::clicked, this, [&registry, id] { registry.stop(id); });
        stop_ = stop;
    }

protected:
    void resizeEvent(QResizeEvent*) override { stop_->move(width() - stop_->width(), (height() - stop_->height()) / 2); }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const auto& pal = item_views::palette();
        const int right = width() - stop_->width() - 8;
        const std::uint64_t done = job_.progress->done.load();
        const std::uint64_t total = job_.progress->total.load();
        QString counts =
            qs(finder::transfer::row_text(done, total, job_.counts_items || job_.progress->counts_items.load()));
        QFont font = item_views::text_font(11);
        p.setFont(font);
        QFontMetrics fm(font);
        const int counts_width = fm.horizontalAdvance(counts);
        p.setPen(item_views::qcolor(pal.text_secondary));
        p.drawText(QRect(right - counts_width, 0, counts_width, 18), Qt::AlignVCenter | Qt::AlignRight, counts);
        p.setPen(item_views::qcolor(pal.text));
        QString title = fm.elidedText(qs(job_.title), Qt::ElideRight, std::max(0, right - counts_width - 12));
        p.drawText(QRect(0, 0, right - counts_width - 12, 18), Qt::AlignVCenter | Qt::AlignLeft, title);
        QRectF bar(0, 24, right, 4);
        p.setPen(Qt::NoPen);
        p.setBrush(item_views::qcolor(pal.separator));
        p.drawRoundedRect(bar, 2, 2);
        const double fraction = finder::transfer::row_fraction(done, total);
        if (fraction > 0) {
            p.setBrush(item_views::qcolor(pal.accent));
            p.drawRoundedRect(QRectF(bar.x(), bar.y(), bar.width() * fraction, bar.height()), 2, 2);
        }
    }

private:
    Job job_;
    QWidget* stop_;
};

}  // namespace

TransferRows::TransferRows(finder::Finder* tab, Registry& registry, QWidget* parent)
    : QWidget(parent), tab_(tab), registry_(registry) {
    setObjectName("transfer-rows");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 8, 16, 8);
    column->setSpacing(8);
    connect(&registry_, &Registry::changed, this, [this](finder::Finder* t) {
        if (t == tab_)
            sync();
    });
    sync();
}

void TransferRows::sync() {
    std::vector<Job> jobs = tab_ ? registry_.shown_jobs(tab_) : std::vector<Job>{};
    std::vector<std::uint64_t> ids;
    for (const auto& job : jobs)
        ids.push_back(job.id);
    if (ids != ids_) {
        for (auto* row : rows_)
            delete row;
        rows_.clear();
        for (const auto& job : jobs) {
            auto* row = new JobRow(job, registry_, this);
            layout()->addWidget(row);
            rows_.push_back(row);
        }
        ids_ = std::move(ids);
    }
    setVisible(!ids_.empty());
    for (auto* row : rows_)
        row->update();
}

void TransferRows::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const auto& pal = item_views::palette();
    p.fillRect(rect(), item_views::qcolor(pal.background));
    p.fillRect(QRect(0, 0, width(), 1), item_views::qcolor(pal.separator));
}

}  // namespace tab_view
