#include "tab_view/preview_pane.h"

#include <sys/xattr.h>

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QMimeDatabase>
#include <QMouseEvent>
#include <QPainter>
#include <QPdfDocument>
#include <QPointer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "finder/finder.h"
#include "icons/icons.h"
#include "info/info_window.h"
#include "item_views/look.h"
#include "listing/format.h"
#include "macos/icons.h"
#include "settings/global.h"
#include "tab_view/path_bar.h"
#include "ui/executor.h"

namespace tab_view {

namespace {

constexpr int kPadding = 16;
constexpr int kGap = 8;
constexpr int kImageBox = 220;
constexpr int kMinImageBox = 64;  // a short pane's image gives up height down to this
constexpr float kThumbWidth = 200;
constexpr float kIconSize = 128;
constexpr std::size_t kMaxUrl = 4096;  // longer attribute values are not shown

std::optional<std::string> origin_url(const std::string& path) {
    char buf[kMaxUrl];
    ssize_t n = ::getxattr(path.c_str(), "user.xdg.origin.url", buf, sizeof buf);
    if (n <= 0)
        return std::nullopt;
    return std::string(buf, static_cast<std::size_t>(n));
}

QString css_color(const style::Hsla& c) {
    return item_views::qcolor(c).name(QColor::HexArgb);
}

// A label that cuts its text with "…" to the width it is given.
class ElidedLabel : public QLabel {
public:
    explicit ElidedLabel(QString full, QWidget* parent) : QLabel(parent), full_(std::move(full)) {
        setMinimumWidth(0);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        setToolTip(full_);
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        setText(fontMetrics().elidedText(full_, Qt::ElideRight, width()));
    }

private:
    QString full_;
};

}  // namespace

Facts more_info(const std::string& path) {
    Facts out;
    const QString qpath = QString::fromLocal8Bit(path.data(), static_cast<qsizetype>(path.size()));
    QImageReader reader(qpath);
    reader.setDecideFormatFromContent(true);
    if (reader.canRead()) {
        QSize size = reader.size();
        if (size.isValid())
            out.emplace_back("Dimensions", std::to_string(size.width()) + " × " + std::to_string(size.height()));
    }
    const QMimeType mime = QMimeDatabase().mimeTypeForFile(qpath);
    if (mime.inherits("application/pdf")) {
        QPdfDocument doc;
        if (doc.load(qpath) == QPdfDocument::Error::None && doc.pageCount() > 0)
            out.emplace_back("Pages", std::to_string(doc.pageCount()));
    }
    if (auto url = origin_url(path))
        out.emplace_back("Where from", *url);
    if (std::int64_t opened = macos::last_opened(path); opened > 0)
        out.emplace_back("Last opened", listing::date_label(opened).str());
    return out;
}

Facts fact_rows(const listing::Entry& entry, const Facts& extra) {
    Facts out;
    out.emplace_back("Created", listing::date_label(entry.created).str());
    out.emplace_back("Modified", listing::date_label(entry.modified).str());
    out.insert(out.end(), extra.begin(), extra.end());
    if (!entry.tags.empty()) {
        std::string names;
        for (const auto& t : entry.tags)
            names += (names.empty() ? "" : ", ") + t.name.str();
        out.emplace_back("Tags", names);
    }
    return out;
}

PreviewPane::PreviewPane(finder::Finder* tab, QWidget* parent)
    : QWidget(parent), tab_(tab), icons_(std::make_unique<icons::Icons>()) {
    setObjectName("preview-pane");
    setFont(item_views::text_font(13));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kPadding + 1, kPadding, kPadding, kPadding);
    column->setSpacing(0);

    message_ = new QLabel(this);
    message_->setObjectName("preview-message");
    message_->setAlignment(Qt::AlignCenter);
    column->addWidget(message_, 1);

    item_ = new QWidget(this);
    auto* lay = new QVBoxLayout(item_);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(kGap);
    image_ = new QLabel(item_);
    image_->setObjectName("preview-image");
    image_->setFixedSize(kImageBox, kImageBox);
    image_->setAlignment(Qt::AlignCenter);
    lay->addWidget(image_, 0, Qt::AlignHCenter);
    name_ = new QLabel(item_);
    name_->setObjectName("preview-name");
    name_->setAlignment(Qt::AlignHCenter);
    name_->setWordWrap(true);
    name_->setFont(item_views::text_font(13, 600));
    lay->addWidget(name_);
    kind_ = new QLabel(item_);
    kind_->setObjectName("preview-kind");
    kind_->setAlignment(Qt::AlignHCenter);
    kind_->setFont(item_views::text_font(11));
    lay->addWidget(kind_);
    divider_ = new QWidget(item_);
    divider_->setFixedHeight(1);
    divider_->setAttribute(Qt::WA_StyledBackground);
    lay->addSpacing(4);
    lay->addWidget(divider_);
    lay->addSpacing(4);
    heading_ = new QLabel("Information", item_);
    heading_->setFont(item_views::text_font(12, 600));
    lay->addWidget(heading_);
    rows_ = new QWidget(item_);
    rows_layout_ = new QVBoxLayout(rows_);
    rows_layout_->setContentsMargins(0, 0, 0, 0);
    rows_layout_->setSpacing(kGap);
    lay->addWidget(rows_);
    more_ = new QLabel("More…", item_);
    more_->setObjectName("more-info");
    more_->setFont(item_views::text_font(11));
    more_->setCursor(Qt::PointingHandCursor);
    more_->installEventFilter(this);
    lay->addSpacing(4);
    lay->addWidget(more_);
    lay->addStretch(1);
    column->addWidget(item_, 1);

    on_icons_ready(this, icons_.get(), [this] { show_image(); });
    connect(tab, &finder::Finder::selection_changed, this, &PreviewPane::refresh);
    connect(tab, &finder::Finder::items_reset, this, &PreviewPane::refresh);
    connect(tab, &finder::Finder::items_changed, this, &PreviewPane::refresh);
    restyle();
    refresh();
}

PreviewPane::~PreviewPane() {
    icons_->inbox()->set_wake({});
}

QString PreviewPane::message() const {
    return message_->isVisibleTo(this) ? message_->text() : QString();
}
QString PreviewPane::name() const {
    return name_->text();
}
QString PreviewPane::kind() const {
    return kind_->text();
}

void PreviewPane::restyle() {
    const auto& pal = item_views::palette();
    message_->setStyleSheet("color: " + css_color(pal.text_tertiary));
    kind_->setStyleSheet("color: " + css_color(pal.text_secondary));
    divider_->setStyleSheet("background: " + css_color(pal.separator));
    more_->setStyleSheet("color: " + css_color(pal.accent));
}

void PreviewPane::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        restyle();
}

void PreviewPane::refresh() {
    // Counted first: the entries are copied only for the one item shown.
    const std::size_t count = tab_->selected_count();
    if (count != 1) {
        shown_.reset();
        facts_.clear();
        item_->hide();
        message_->setText(count == 0 ? QString("No Selection")
                                     : QString::fromStdString(listing::thousands(count) + " items selected"));
        message_->show();
        return;
    }
    const auto selected = tab_->selected_entries();
    if (selected.empty())
        return;
    const listing::Entry& e = selected.front();
    if (!tab_->preview_info || tab_->preview_info->first != e.path)
        ask_for_facts(e);
    shown_ = e;
    message_->hide();
    item_->show();
    const bool all_ext = settings::installed() && settings::current().show_all_extensions;
    name_->setText(QString::fromStdString(e.display_name(all_ext).str()));
    kind_->setText(
        QString::fromStdString(e.is_dir ? e.kind_label().str() : e.kind_label().str() + " · " + e.size_label().str()));
    facts_ = fact_rows(e, tab_->preview_info ? tab_->preview_info->second : Facts{});
    while (QLayoutItem* old = rows_layout_->takeAt(0)) {
        delete old->widget();
        delete old;
    }
    const QString label_color = "color: " + css_color(item_views::palette().text_secondary);
    for (const auto& [label, value] : facts_) {
        auto* row = new QWidget(rows_);
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(kGap);
        auto* l = new QLabel(QString::fromStdString(label), row);
        l->setFont(item_views::text_font(11));
        l->setStyleSheet(label_color);
        l->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
        auto* v = new ElidedLabel(QString::fromStdString(value), row);
        v->setFont(item_views::text_font(11));
        h->addWidget(l);
        h->addWidget(v, 1);
        rows_layout_->addWidget(row);
        row->show();  // now, not when the layout gets to it: fit_image measures the rows
    }
    fit_image();
    show_image();
}

void PreviewPane::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (fit_image())
        show_image();
}

bool PreviewPane::fit_image() {
    // The name wraps: the column's least height depends on its width.
    QLayout* lay = item_->layout();
    lay->invalidate();  // measured afresh: the image's and the rows' sizes may have just changed
    const int width = this->width() - (2 * kPadding + 1);
    const int least = lay->hasHeightForWidth() ? lay->minimumHeightForWidth(width) : lay->minimumSize().height();
    const int rest = least - image_->height();
    const int box = std::clamp(height() - 2 * kPadding - rest, kMinImageBox, kImageBox);
    if (box == image_->width())
        return false;
    image_->setFixedSize(box, box);
    return true;
}

void PreviewPane::ask_for_facts(const listing::Entry& entry) {
    tab_->preview_info.emplace(entry.path, Facts{});
    QPointer<finder::Finder> tab(tab_);
    std::string path = entry.path;
    // Earlier requests keep running; their answers are dropped on arrival.
    ui::spawn(
        this, [path](const ui::StopFlag&) { return more_info(path); },
        [this, tab, path](Facts facts) {
            if (!tab || !tab->preview_info || tab->preview_info->first != path)
                return;
            tab->preview_info->second = std::move(facts);
            refresh();
        })
        .detach();
}

void PreviewPane::show_image() {
    if (!shown_)
        return;
    const float scale = static_cast<float>(devicePixelRatioF());
    const int box = image_->width();
    auto got = icons_->get(*shown_, static_cast<std::uint32_t>(std::lround(box * scale)));
    QImage canvas(QSize(box, box) * scale, QImage::Format_ARGB32_Premultiplied);
    canvas.setDevicePixelRatio(scale);
    canvas.fill(Qt::transparent);
    QPainter p(&canvas);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const float size = (got && got->thumbnail ? kThumbWidth : kIconSize) * box / kImageBox;
    std::optional<QImage> image;
    if (got)
        image = got->image;
    item_views::draw_file_image(p, QRectF(0, 0, box, box), image, *shown_,
                                item_views::qcolor(item_views::palette().text_secondary), size, scale);
    p.end();
    image_->setPixmap(QPixmap::fromImage(canvas));
}

bool PreviewPane::eventFilter(QObject* watched, QEvent* event) {
    if (watched == more_ && event->type() == QEvent::MouseButtonRelease && shown_ &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        info::open({*shown_});
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void PreviewPane::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const auto& pal = item_views::palette();
    p.fillRect(rect(), item_views::qcolor(pal.background));
    p.fillRect(QRect(0, 0, 1, height()), item_views::qcolor(pal.separator));
}

}  // namespace tab_view
