#include "item_views/list_view.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollBar>
#include <QStyleHints>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <ctime>
#include <utility>

#include "finder/finder.h"
#include "finder/items_model.h"
#include "icons/icons.h"
#include "item_views/clicks.h"
#include "item_views/look.h"
#include "item_views/pieces.h"
#include "listing/format.h"
#include "settings/global.h"
#include "ui/menu_letters.h"

namespace item_views {

namespace {

constexpr int kHeaderHeight = 28;
constexpr int kHeaderPad = 12;    // header padding left and right
constexpr int kNamePadLeft = 38;  // header Name cell's left padding
constexpr int kRowPad = 8;        // row padding left and right
constexpr int kInnerPad = 4;      // inner row padding left and right
constexpr int kDisclosure = 16;   // disclosure box width, also the indent per depth
constexpr int kGap = 6;           // gap inside the name cell
constexpr int kCellPad = 8;       // column cell padding left and right
constexpr int kHeaderTextSize = 12;
constexpr float kMinColumn = 60, kMaxColumn = 500;
constexpr int kHandle = 3;  // half width of a resize handle

const settings::Settings* settings_or_null() {
    return settings::installed() ? &settings::current() : nullptr;
}

float text_size_of(const finder::Finder& tab) {
    return tab.text_size > 0 ? tab.text_size : 13;
}

QString qtext(const std::string& s) {
    return QString::fromUtf8(s.data(), static_cast<int>(s.size()));
}

// Room the name cell keeps in a row too narrow for the columns after it: the
// paddings, disclosure box, icon and a short name; the Location cell gives way.
constexpr int kNameCellLeast = kRowPad + kInnerPad + kDisclosure + kGap + 16 + kGap + 60 + kGap;

// Left x of the fitted columns inside a row or header `width` wide.
int columns_left(const ListLayout& l, int width) {
    int w = 0;
    for (const auto& c : l.columns)
        w += static_cast<int>(std::lround(c.width));
    return std::max(kNameCellLeast, width - kHeaderPad - (l.location ? static_cast<int>(kLocationWidth) : 0) - w);
}

// Left x of the name text in a row `rect` for an item at `depth`: paddings,
// disclosure box, gap, 16-px icon, gap.
int name_left(const QRect& rect, std::size_t depth) {
    return rect.left() + kRowPad + kInnerPad + static_cast<int>(depth) * kDisclosure + kDisclosure + kGap + 16 + kGap;
}

// The symbol of an item's cloud state; none when it is not in a cloud or fully downloaded.
const char* cloud_symbol(const listing::Entry& e) {
    if (!e.cloud)
        return nullptr;
    switch (*e.cloud) {
        case listing::CloudState::NotDownloaded:
            return "icloud.and.arrow.down";
        case listing::CloudState::Downloading:
            return "arrow.down.circle";
        case listing::CloudState::Uploading:
            return "icloud.and.arrow.up";
        default:
            return nullptr;
    }
}

// Width of the marks drawn after a row's name: coloured tag dots, the git
// badge and the cloud symbol, each after a gap.
qreal trailing_width(const finder::Finder& tab, const listing::Entry& e) {
    int coloured_tags = 0;
    for (const auto& t : e.tags)
        coloured_tags += (t.color >= 1 && t.color <= 7);
    const auto git = tab.git.find(e.path);
    const bool badge = git != tab.git.end() && git_badge(git->second);
    return (coloured_tags ? kGap + 9 + (coloured_tags - 1) * 6 : 0) + (badge ? kGap + 10 : 0) +
           (cloud_symbol(e) ? kGap + 11 : 0);
}

// Width of the rename field starting at `x`: what the name cell leaves before
// the trailing marks, at least 120 px.
int rename_width(qreal x, qreal name_right, qreal trailing) {
    return static_cast<int>(std::max<qreal>(120, name_right - x - trailing));
}

void save_columns(const std::function<void(std::vector<settings::ColumnWidth>&)>& change) {
    if (!settings::installed())
        return;
    settings::update([&](settings::Settings& s) { change(s.columns); });
}

class RowDelegate : public QStyledItemDelegate {
public:
    RowDelegate(std::shared_ptr<ListLayout> layout, finder::ItemsModel* model, QObject* parent)
        : QStyledItemDelegate(parent), layout_(std::move(layout)), model_(model) {}

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        const auto* tab = layout_->tab;
        return QSize(100, row_height(tab ? text_size_of(*tab) : 13));
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        finder::Finder* tab = layout_->tab;
        if (!tab)
            return;
        const auto r = static_cast<std::size_t>(index.row());
        if (!tab->rows.empty() && r < tab->rows.size() && tab->rows[r].is_header()) {
            paint_header(*p, option.rect, tab->rows[r].header->str());
            return;
        }
        auto item = model_->item_at(index.row());
        if (item)
            paint_item(*p, option.rect, *tab, *item);
    }

private:
    void paint_header(QPainter& p, const QRect& rect, const std::string& label) const {
        const auto& pal = item_views::palette();
        const QRect inner = rect.adjusted(kHeaderPad, 0, -kHeaderPad, 0);
        p.save();
        p.setPen(qcolor(pal.separator));
        p.drawLine(inner.left(), inner.bottom(), inner.right(), inner.bottom());
        p.setFont(text_font(12, 600));
        p.setPen(qcolor(pal.text_secondary));
        p.drawText(inner.adjusted(0, 0, 0, -3), Qt::AlignLeft | Qt::AlignBottom | Qt::TextSingleLine,
                   QFontMetrics(p.font()).elidedText(qtext(label), Qt::ElideRight, inner.width()));
        p.restore();
    }

    // What one item row is painted with.
    struct Row {
        const listing::Entry& e;
        QRectF inner;  // the row without its outer padding
        QColor primary, secondary;
        bool selected = false, focused = false;
        float scale = 1;
        QFont font;
    };

    void paint_item(QPainter& p, const QRect& rect, finder::Finder& tab, std::size_t i) const {
        const auto& pal = item_views::palette();
        auto is_selected = [&](std::size_t k) { return tab.selection.count(tab.items[k].path) > 0; };
        const bool focused = layout_->focused && layout_->focused();
        const bool selected = is_selected(i);
        const QColor white = qcolor(pal.white);
        Row row{tab.items[i],
                QRectF(rect).adjusted(kRowPad, 0, -kRowPad, 0),
                selected && focused ? white : qcolor(pal.text),
                selected && focused ? white : qcolor(pal.text_secondary),
                selected,
                focused,
                static_cast<float>(p.device() ? p.device()->devicePixelRatioF() : 1.0),
                text_font(text_size_of(tab))};
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        if (dimmed(row.e))
            p.setOpacity(0.5);
        std::optional<QColor> fill;
        if (selected)
            fill = qcolor(focused ? pal.selection : pal.selection_inactive);
        else if (i % 2 == 0)
            fill = qcolor(pal.alternate_row);
        if (fill)
            fill_run(p, row.inner, run_edges(i, tab.items.size(), is_selected), *fill);
        p.setFont(row.font);
        const int cols_left = columns_left(*layout_, rect.width()) + rect.left();
        paint_name_cell(p, row, tab, cols_left - kGap);
        paint_cells(p, row, tab, cols_left);
        p.restore();
    }

    // The row's background, rounded at the outer corners of its selection run.
    static void fill_run(QPainter& p, const QRectF& b, RunEdges edges, const QColor& fill) {
        constexpr qreal kRadius = 6;
        const qreal top = edges.starts ? kRadius : 0, bottom = edges.ends ? kRadius : 0;
        QPainterPath path;
        path.moveTo(b.left() + top, b.top());
        path.lineTo(b.right() - top, b.top());
        path.quadTo(b.right(), b.top(), b.right(), b.top() + top);
        path.lineTo(b.right(), b.bottom() - bottom);
        path.quadTo(b.right(), b.bottom(), b.right() - bottom, b.bottom());
        path.lineTo(b.left() + bottom, b.bottom());
        path.quadTo(b.left(), b.bottom(), b.left(), b.bottom() - bottom);
        path.lineTo(b.left(), b.top() + top);
        path.quadTo(b.left(), b.top(), b.left() + top, b.top());
        p.fillPath(path, fill);
    }

    // Disclosure, icon, name, tag dots, git badge, cloud symbol and match line,
    // up to `name_right`.
    void paint_name_cell(QPainter& p, const Row& row, const finder::Finder& tab, qreal name_right) const {
        const auto& pal = item_views::palette();
        const listing::Entry& e = row.e;
        const QRectF& inner = row.inner;
        const QFontMetrics fm(row.font);
        const qreal cy = inner.center().y();
        qreal x = inner.left() + kInnerPad + static_cast<qreal>(e.depth) * kDisclosure;
        if (layout_->disclosure && e.is_dir && !listing::is_package(e.path)) {
            const bool open = tab.expanded.count(e.path) > 0;
            draw_symbol(p, QRectF(x, inner.top(), kDisclosure, inner.height()), open ? "chevron.down" : "chevron.right",
                        row.secondary, 9, 0.3f, row.scale);
        }
        x += kDisclosure + kGap;
        std::optional<QImage> image;
        if (layout_->icons) {
            if (auto got = layout_->icons->get(e, static_cast<std::uint32_t>(std::lround(16 * row.scale))))
                image = got->image;
        }
        draw_file_image(p, QRectF(x, cy - 8, 16, 16), image, e, qcolor(pal.accent), 16, row.scale);
        x += 16 + kGap;

        const auto git = tab.git.find(e.path);
        const auto badge = git != tab.git.end() ? git_badge(git->second) : std::nullopt;
        const char* cloud = cloud_symbol(e);
        int coloured_tags = 0;
        for (const auto& t : e.tags)
            coloured_tags += (t.color >= 1 && t.color <= 7);
        const qreal extras = trailing_width(tab, e);
        const bool renamed = tab.renaming && finder::same_path(tab.renaming->path, e.path);
        if (renamed) {
            // The rename field lies here; the marks after the name follow it.
            x += rename_width(x, name_right, extras);
        } else {
            const bool show_all = settings::installed() && settings::current().show_all_extensions;
            const qreal name_room = std::max<qreal>(40, name_right - x - extras);
            const QString shown =
                fm.elidedText(qtext(e.display_name(show_all).str()), Qt::ElideRight, static_cast<int>(name_room));
            p.setPen(row.primary);
            p.drawText(QRectF(x, inner.top(), name_room, inner.height()),
                       Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, shown);
            x += fm.horizontalAdvance(shown);
        }
        if (coloured_tags)
            x += kGap +
                 draw_tag_dots(p, static_cast<float>(x + kGap), static_cast<float>(cy), e, qcolor(pal.background));
        if (badge) {
            x += kGap;
            p.setFont(text_font(10, 700));
            p.setPen(row.selected && row.focused ? qcolor(pal.white) : qcolor(badge->color));
            p.drawText(QRectF(x, inner.top(), 12, inner.height()), Qt::AlignVCenter | Qt::AlignLeft,
                       QString(QChar(badge->letter)));
            x += QFontMetrics(p.font()).horizontalAdvance(QChar(badge->letter));
            p.setFont(row.font);
        }
        if (cloud) {
            x += kGap;
            draw_symbol(p, QRectF(x, inner.top(), 11, inner.height()), cloud, row.secondary, 11, 0.23f, row.scale);
            x += 11;
        }
        if (e.line && !renamed && x + kGap < name_right) {
            x += kGap;
            p.setPen(row.secondary);
            p.drawText(QRectF(x, inner.top(), name_right - x, inner.height()), Qt::AlignVCenter | Qt::AlignLeft,
                       fm.elidedText(qtext(e.line->str()), Qt::ElideRight, static_cast<int>(name_right - x)));
        }
    }

    // One cell per fitted column from `left`, then the Location cell.
    void paint_cells(QPainter& p, const Row& row, const finder::Finder& tab, int left) const {
        const QFontMetrics fm(row.font);
        const QRectF& inner = row.inner;
        qreal x = left;
        p.setPen(row.secondary);
        for (const auto& c : layout_->columns) {
            const qreal w = std::lround(c.width);
            const QRectF cell(x + kCellPad, inner.top(), cell_text_room(static_cast<float>(w)), inner.height());
            const QString text = qtext(cell_text(row.e, c.column, tab.sizes, tab.item_counts));
            const auto align = c.column == settings::Column::Size ? Qt::AlignRight : Qt::AlignLeft;
            p.drawText(cell, Qt::AlignVCenter | align,
                       fm.elidedText(text, Qt::ElideRight, static_cast<int>(cell.width())));
            x += w;
        }
        if (layout_->location) {
            const qreal right = inner.right() - kInnerPad;
            const QRectF cell(x + kCellPad, inner.top(), std::min<qreal>(kLocationWidth, right - x) - kCellPad,
                              inner.height());
            p.drawText(cell, Qt::AlignVCenter | Qt::AlignLeft,
                       fm.elidedText(qtext(location(row.e.path, layout_->home)), Qt::ElideMiddle,
                                     static_cast<int>(cell.width())));
        }
    }

    std::shared_ptr<ListLayout> layout_;
    finder::ItemsModel* model_;
};

}  // namespace

bool shows_location(const finder::Finder& tab) {
    if (tab.place)
        return tab.searching || tab.place->kind != finder::places::VirtualKind::Trash;
    return tab.searching;
}

bool shows_disclosure(const finder::Finder& tab) {
    return !tab.place && !tab.searching;
}

// ---- ListView ------------------------------------------------------------------

ListView::ListView(finder::Finder* tab, icons::Icons* icons, QWidget* parent)
    : QWidget(parent), layout_(std::make_shared<ListLayout>()) {
    layout_->tab = tab;
    layout_->icons = icons;
    model_ = new finder::ItemsModel(tab, this);
    header_ = new ListHeader(layout_, this);
    header_->setObjectName("header");
    rows_ = new RowList(layout_, model_, this);
    rows_->setObjectName("rows");
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    box->addWidget(header_);
    box->addWidget(rows_, 1);
    if (settings::installed())
        settings_observer_ = settings::observe([this] { relayout(); });
    connect(tab, &finder::Finder::changed, this, &ListView::relayout);
    connect(tab, &finder::Finder::items_reset, this, &ListView::relayout);
    connect(tab, &finder::Finder::selection_changed, rows_->viewport(), qOverload<>(&QWidget::update));
    connect(tab, &finder::Finder::renaming_changed, rows_, &RowList::place_rename_field);
    connect(rows_->verticalScrollBar(), &QScrollBar::valueChanged, rows_, &RowList::place_rename_field);
    connect(tab, &finder::Finder::scroll_requested, this, [this](int row, finder::Placement placement) {
        const QModelIndex index = model_->index(row);
        if (!index.isValid())
            return;
        const QRect r = rows_->visualRect(index);
        const bool visible = rows_->viewport()->rect().contains(r);
        switch (placement) {
            case finder::Placement::Top:
                rows_->scrollTo(index, QAbstractItemView::PositionAtTop);
                break;
            case finder::Placement::Bottom:
                rows_->scrollTo(index, QAbstractItemView::PositionAtBottom);
                break;
            case finder::Placement::Middle:
                if (!visible)
                    rows_->scrollTo(index, QAbstractItemView::PositionAtCenter);
                break;
            case finder::Placement::Nearest:
                rows_->scrollTo(index, QAbstractItemView::EnsureVisible);
                break;
        }
    });
    relayout();
}

ListView::~ListView() {
    if (settings_observer_)
        settings::unobserve(settings_observer_);
}

void ListView::set_focus_callbacks(std::function<bool()> focused, std::function<void()> focus_tab) {
    layout_->focused = std::move(focused);
    layout_->focus_tab = std::move(focus_tab);
}

float column_floor(settings::Column column, const QFont& cells, const QFont& header) {
    constexpr int kIndicator = 4 + 10;
    const QFontMetricsF header_fm(header), cell_fm(cells);
    qreal widest = header_fm.horizontalAdvance(QString::fromStdString(column_title(column))) + kIndicator;
    std::vector<std::string> samples;
    using settings::Column;
    if (column == Column::Size) {
        // The longest number of each unit, and "Zero bytes".
        for (std::uint64_t bytes :
             {std::uint64_t{0}, std::uint64_t{999}, std::uint64_t{998'000}, std::uint64_t{998'800'000},
              std::uint64_t{998'880'000'000}, std::uint64_t{998'880'000'000'000}})
            samples.push_back(listing::human_size(bytes));
        // A folder's item count, up to seven digits of any width.
        for (std::uint64_t digit = 0; digit <= 9; ++digit)
            samples.push_back(listing::thousands(std::max<std::uint64_t>(digit * 1'111'111, 1'000'000)) + " items");
    } else if (column == Column::DateModified || column == Column::DateCreated || column == Column::DateAdded ||
               column == Column::DateLastOpened) {
        // Today, yesterday and a late-evening time on the 28th of each month of a past year.
        const std::int64_t now = std::time(nullptr);
        samples.push_back(listing::date_label_at(now, now).str());
        samples.push_back(listing::date_label_at(now - 86'400, now).str());
        for (int month = 0; month < 12; ++month) {
            std::tm t{};
            t.tm_year = 100 + 22;
            t.tm_mon = month;
            t.tm_mday = 28;
            t.tm_hour = 22;
            t.tm_min = 58;
            t.tm_isdst = -1;
            samples.push_back(listing::date_label_at(std::mktime(&t), now).str());
        }
    }
    for (const auto& text : samples)
        widest = std::max(widest, cell_fm.horizontalAdvance(qtext(text)));
    return static_cast<float>(std::ceil(widest)) + 2 * kCellPad + 1;
}

int cell_text_room(float width) {
    return static_cast<int>(std::lround(width)) - 2 * kCellPad;
}

void ListView::relayout() {
    finder::Finder* tab = layout_->tab;
    if (!tab)
        return;
    layout_->location = shows_location(*tab);
    layout_->home = home_folder();
    layout_->disclosure = shows_disclosure(*tab);
    const auto* s = settings_or_null();
    auto configured = s ? s->columns : settings::default_columns();
    const QFont cells = text_font(text_size_of(*tab)), header = text_font(kHeaderTextSize, 500);
    for (auto& c : configured)
        c.width = std::max(c.width, column_floor(c.column, cells, header));
    layout_->columns = fitting_columns(static_cast<float>(width()), configured, layout_->location);
    layout_->content_width = rows_->viewport()->width();
    header_->update();
    rows_->viewport()->update();
    rows_->place_rename_field();
}

void ListView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    relayout();
}

// ---- ListHeader ----------------------------------------------------------------

ListHeader::ListHeader(std::shared_ptr<ListLayout> layout, QWidget* parent)
    : QWidget(parent), layout_(std::move(layout)) {
    setFixedHeight(kHeaderHeight);
    setMouseTracking(true);
}

int ListHeader::column_left(int column) const {
    int x = columns_left(*layout_, layout_->content_width > 0 ? layout_->content_width : width());
    for (int c = 0; c < column && c < static_cast<int>(layout_->columns.size()); ++c)
        x += static_cast<int>(std::lround(layout_->columns[static_cast<std::size_t>(c)].width));
    return x;
}

std::optional<int> ListHeader::cell_at(int x) const {
    const int n = static_cast<int>(layout_->columns.size());
    if (x >= kHeaderPad && x < column_left(0))
        return -1;
    for (int c = 0; c < n; ++c) {
        if (x >= column_left(c) && x < column_left(c + 1))
            return c;
    }
    return std::nullopt;
}

std::optional<int> ListHeader::handle_at(int x) const {
    for (int c = 0; c < static_cast<int>(layout_->columns.size()); ++c) {
        if (std::abs(x - column_left(c)) <= kHandle)
            return c;
    }
    return std::nullopt;
}

void ListHeader::paintEvent(QPaintEvent*) {
    const auto& pal = item_views::palette();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), qcolor(pal.background));
    p.setPen(qcolor(pal.separator));
    p.drawLine(0, height() - 1, width(), height() - 1);
    const QFont font = text_font(kHeaderTextSize, 500);
    p.setFont(font);
    const QFontMetrics fm(font);
    const float scale = static_cast<float>(devicePixelRatioF());
    finder::Finder* tab = layout_->tab;
    std::optional<std::pair<listing::SortKey, bool>> order;
    if (tab) {
        if (!tab->searching && !tab->place)
            order = std::make_pair(tab->sort, tab->ascending);
        else if (tab->found_ascending)
            order = std::make_pair(tab->found_sort, *tab->found_ascending);
    }
    const QColor secondary = qcolor(pal.text_secondary);
    auto draw_label = [&](QRect cell, const QString& title, bool sorted) {
        const int indicator = sorted ? 4 + 10 : 0;
        p.setPen(secondary);
        const QString shown = fm.elidedText(title, Qt::ElideRight, std::max(0, cell.width() - indicator));
        p.drawText(cell, Qt::AlignVCenter | Qt::AlignLeft, shown);
        if (sorted) {
            const int x = cell.left() + fm.horizontalAdvance(shown) + 4;
            draw_symbol(p, QRectF(x, 0, 10, height()), order->second ? "chevron.up" : "chevron.down", secondary, 9, 0,
                        scale);
        }
    };
    const int first = column_left(0);
    draw_label(QRect(kHeaderPad + kNamePadLeft, 0, first - kHeaderPad - kNamePadLeft - kCellPad, height()), "Name",
               order && order->first == listing::SortKey::Name);
    for (int c = 0; c < static_cast<int>(layout_->columns.size()); ++c) {
        const auto column = layout_->columns[static_cast<std::size_t>(c)].column;
        const int left = column_left(c), right = column_left(c + 1);
        if (drop_over_ == c)
            p.fillRect(QRect(left, 0, right - left, height() - 1), qcolor(pal.overlay_strong));
        p.setPen(qcolor(pal.separator));
        p.drawLine(left, 4, left, height() - 5);
        const auto key = column_sort_key(column);
        draw_label(QRect(left + kCellPad, 0, right - left - 2 * kCellPad, height()),
                   QString::fromStdString(column_title(column)), key && order && order->first == *key);
    }
    if (layout_->location) {
        const int left = column_left(static_cast<int>(layout_->columns.size()));
        p.setPen(qcolor(pal.separator));
        p.drawLine(left, 4, left, height() - 5);
        draw_label(QRect(left + kCellPad, 0, static_cast<int>(kLocationWidth) - kCellPad, height()), "Location", false);
    }
}

void ListHeader::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    const int x = static_cast<int>(event->position().x());
    if (auto h = handle_at(x)) {
        const auto& c = layout_->columns[static_cast<std::size_t>(*h)];
        resizing_ = c.column;
        resize_from_ = static_cast<float>(event->position().x());
        resize_width_ = c.width;
        return;
    }
    pressed_cell_ = cell_at(x);
    press_pos_ = event->position().toPoint();
}

void ListHeader::mouseMoveEvent(QMouseEvent* event) {
    const int x = static_cast<int>(event->position().x());
    if (resizing_) {
        if (!(event->buttons() & Qt::LeftButton)) {
            resizing_.reset();
            return;
        }
        const float width = std::clamp(resize_width_ + resize_from_ - static_cast<float>(event->position().x()),
                                       kMinColumn, kMaxColumn);
        const auto column = *resizing_;
        save_columns([&](std::vector<settings::ColumnWidth>& columns) {
            for (auto& c : columns) {
                if (c.column == column) {
                    c.width = width;
                    break;
                }
            }
        });
        return;
    }
    if (!dragging_ && pressed_cell_ && *pressed_cell_ >= 0 && (event->buttons() & Qt::LeftButton) &&
        (event->position().toPoint() - press_pos_).manhattanLength() > 3) {
        dragging_ = layout_->columns[static_cast<std::size_t>(*pressed_cell_)].column;
        drag_label_ = std::make_unique<dnd::DragLabel>(QString::fromStdString(column_title(*dragging_)));
        drag_label_->follow(event->globalPosition().toPoint());
        drag_label_->show();
    }
    if (dragging_) {
        if (drag_label_)
            drag_label_->follow(event->globalPosition().toPoint());
        auto over = cell_at(x);
        std::optional<int> target = over && *over >= 0 ? over : std::nullopt;
        if (target != drop_over_) {
            drop_over_ = target;
            update();
        }
        return;
    }
    setCursor(handle_at(x) ? Qt::SplitHCursor : Qt::ArrowCursor);
}

void ListHeader::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    const int x = static_cast<int>(event->position().x());
    if (resizing_) {
        resizing_.reset();
        return;
    }
    if (dragging_) {
        const auto moved = *dragging_;
        dragging_.reset();
        drag_label_.reset();
        pressed_cell_.reset();
        const auto over = drop_over_;
        drop_over_.reset();
        update();
        if (!over)
            return;
        const auto target = layout_->columns[static_cast<std::size_t>(*over)].column;
        if (target == moved)
            return;
        save_columns([&](std::vector<settings::ColumnWidth>& columns) {
            auto it = std::find_if(columns.begin(), columns.end(), [&](const auto& c) { return c.column == moved; });
            if (it == columns.end())
                return;
            const settings::ColumnWidth entry = *it;
            columns.erase(it);
            auto at = std::find_if(columns.begin(), columns.end(), [&](const auto& c) { return c.column == target; });
            columns.insert(at, entry);
        });
        return;
    }
    const auto cell = cell_at(x);
    if (cell && pressed_cell_ == cell)
        click_cell(*cell);
    pressed_cell_.reset();
}

void ListHeader::click_cell(int cell) {
    finder::Finder* tab = layout_->tab;
    if (!tab)
        return;
    if (cell < 0) {
        tab->set_sort(listing::SortKey::Name);
        return;
    }
    if (auto key = column_sort_key(layout_->columns[static_cast<std::size_t>(cell)].column))
        tab->set_sort(*key);
}

void ListHeader::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    menu.setObjectName("column-menu");
    const auto configured = settings::installed() ? settings::current().columns : settings::default_columns();
    for (int c = 0; c < 7; ++c) {
        const auto column = static_cast<settings::Column>(c);
        QAction* action = menu.addAction(QString::fromStdString(column_title(column)));
        action->setCheckable(true);
        action->setData(c);
        action->setChecked(std::any_of(configured.begin(), configured.end(),
                                       [&](const settings::ColumnWidth& w) { return w.column == column; }));
    }
    ui::give_mnemonics(&menu);
    QAction* chosen = menu.exec(event->globalPos());
    if (!chosen)
        return;
    const auto column = static_cast<settings::Column>(chosen->data().toInt());
    save_columns([&](std::vector<settings::ColumnWidth>& columns) {
        auto it = std::find_if(columns.begin(), columns.end(), [&](const auto& c) { return c.column == column; });
        if (it != columns.end()) {
            columns.erase(it);
            return;
        }
        float width = 110;
        for (const auto& d : settings::default_columns()) {
            if (d.column == column)
                width = d.width;
        }
        columns.push_back({column, width});
    });
}

// ---- RowList -------------------------------------------------------------------

RowList::RowList(std::shared_ptr<ListLayout> layout, finder::ItemsModel* model, QWidget* parent)
    : QListView(parent), layout_(std::move(layout)), model_(model) {
    setModel(model);
    setItemDelegate(new RowDelegate(layout_, model, this));
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFocusPolicy(Qt::NoFocus);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setViewportMargins(0, 0, 0, 4);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    drops_ =
        std::make_unique<dnd::DropZone>(viewport(), &layout_->tab, [this](QPoint pos) { return drop_target_at(pos); });
}

void RowList::rowsInserted(const QModelIndex& parent, int start, int end) {
    changed_from_ = std::min(changed_from_.value_or(start), start);
    QListView::rowsInserted(parent, start, end);
}

void RowList::rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) {
    changed_from_ = std::min(changed_from_.value_or(start), start);
    QListView::rowsAboutToBeRemoved(parent, start, end);
}

void RowList::reset() {
    changed_from_.reset();
    QListView::reset();
}

void RowList::doItemsLayout() {
    const std::optional<int> from = std::exchange(changed_from_, std::nullopt);
    if (!from || viewport()->testAttribute(Qt::WA_UpdatesDisabled)) {
        QListView::doItemsLayout();
        return;
    }
    // The layout asks for the whole viewport; that request is held back.
    const int scrolled = verticalScrollBar()->value();
    viewport()->setAttribute(Qt::WA_UpdatesDisabled, true);
    QListView::doItemsLayout();
    viewport()->setAttribute(Qt::WA_UpdatesDisabled, false);
    if (verticalScrollBar()->value() != scrolled) {
        viewport()->update();  // the rows above moved too
        return;
    }
    const int rows = model()->rowCount();
    int top = 0;
    if (*from < rows)
        top = visualRect(model()->index(*from, 0)).top();
    else if (rows > 0)
        top = visualRect(model()->index(rows - 1, 0)).bottom() + 1;
    QRect changed = viewport()->rect();
    changed.setTop(std::max(top, changed.top()));
    if (changed.isValid())
        viewport()->update(changed);
}

std::optional<dnd::DropZone::Target> RowList::drop_target_at(QPoint pos) const {
    finder::Finder* tab = layout_->tab;
    if (!tab)
        return std::nullopt;
    const QModelIndex index = indexAt(pos);
    const auto item = index.isValid() ? model_->item_at(index.row()) : std::nullopt;
    if (item && tab->items[*item].is_dir && !listing::is_package(tab->items[*item].path))
        return dnd::DropZone::Target{tab->items[*item].path, visualRect(index), true};
    if (auto folder = tab->drop_folder())
        return dnd::DropZone::Target{*folder, viewport()->rect(), false};
    return std::nullopt;
}

void RowList::paintEvent(QPaintEvent* event) {
    QListView::paintEvent(event);
    if (drops_->hovered()) {
        QPainter painter(viewport());
        drops_->paint(painter);
    }
}

void RowList::dragEnterEvent(QDragEnterEvent* event) {
    drops_->enter(event);
}

void RowList::dragMoveEvent(QDragMoveEvent* event) {
    drops_->move(event);
}

void RowList::dragLeaveEvent(QDragLeaveEvent* event) {
    drops_->leave(event);
}

void RowList::dropEvent(QDropEvent* event) {
    drops_->drop(event);
}

QRect RowList::disclosure_rect(int row) const {
    auto item = model_->item_at(row);
    const QRect r = visualRect(model_->index(row));
    if (!item || !layout_->tab)
        return {};
    const auto depth = static_cast<int>(layout_->tab->items[*item].depth);
    return QRect(r.left() + kRowPad + kInnerPad + depth * kDisclosure, r.top(), kDisclosure, r.height());
}

void RowList::resizeEvent(QResizeEvent* event) {
    QListView::resizeEvent(event);
    layout_->content_width = viewport()->width();
    place_rename_field();
}

void RowList::close_rename_field() {
    if (!rename_)
        return;
    QLineEdit* field = rename_;
    rename_ = nullptr;
    rename_path_.clear();
    field->removeEventFilter(this);
    field->disconnect(this);
    const bool had_focus = field->hasFocus();
    field->hide();
    field->deleteLater();
    if (had_focus && layout_->focus_tab)
        layout_->focus_tab();
}

void RowList::place_rename_field() {
    finder::Finder* tab = layout_->tab;
    // Only the shown view edits the name: a field in the hidden list would
    // take the focus from the shown view's field, and losing it commits.
    if (!tab || !tab->renaming || !isVisible()) {
        close_rename_field();
        return;
    }
    // The row that shows the renamed item, if it is shown.
    std::optional<int> row;
    for (int r = 0; r < model_->rowCount(); ++r) {
        auto item = model_->item_at(r);
        if (item && finder::same_path(tab->items[*item].path, tab->renaming->path)) {
            row = r;
            break;
        }
    }
    if (rename_ && !finder::same_path(rename_path_, tab->renaming->path))
        close_rename_field();  // another item: the old text is dropped
    if (!row) {
        if (rename_)
            rename_->hide();
        return;
    }
    const auto item = *model_->item_at(*row);
    const float text_size = text_size_of(*tab);
    if (!rename_) {
        rename_ = new_rename_field(
            viewport(), this, [this] { return layout_->tab; }, text_font(text_size));
        rename_path_ = tab->renaming->path;
    }
    const QRect r = visualRect(model_->index(*row));
    const int h = row_height(text_size) - 2;
    // The field's own frame and margin: its text starts where the name stood.
    const int x = name_left(r, tab->items[item].depth) - 3;
    const int right = columns_left(*layout_, r.width()) + r.left() - kGap;
    const int width = rename_width(x + 3, right, trailing_width(*tab, tab->items[item])) + 3;
    rename_->setGeometry(x, r.top() + (r.height() - h) / 2, width, h);
    rename_->show();
}

bool RowList::eventFilter(QObject* watched, QEvent* event) {
    if (watched == rename_ && rename_field_event(this, layout_->tab, event))
        return true;
    return QListView::eventFilter(watched, event);
}

void RowList::press(QMouseEvent* event) {
    finder::Finder* tab = layout_->tab;
    if (!tab)
        return;
    if (event->button() == Qt::BackButton || event->button() == Qt::ForwardButton) {
        event->ignore();  // the tab body steps through its history
        return;
    }
    const QPoint pos = event->position().toPoint();
    const QModelIndex index = indexAt(pos);
    const auto item = index.isValid() ? model_->item_at(index.row()) : std::nullopt;
    press_item_.reset();
    const bool context = event->button() == Qt::RightButton ||
                         (event->button() == Qt::LeftButton && (event->modifiers() & Qt::MetaModifier));
    if (!item) {
        if (event->button() == Qt::LeftButton) {
            tab->select_only(std::nullopt);
            if (layout_->focus_tab)
                layout_->focus_tab();
        } else if (event->button() == Qt::RightButton) {
            if (layout_->focus_tab)
                layout_->focus_tab();
            background_press(*tab);
        }
        return;
    }
    if (event->button() == Qt::LeftButton && layout_->disclosure && tab->items[*item].is_dir &&
        !listing::is_package(tab->items[*item].path) && disclosure_rect(index.row()).contains(pos)) {
        tab->set_expanded(*item, tab->expanded.count(tab->items[*item].path) == 0);
        return;
    }
    if (context) {
        context_press(*tab, *item);
        if (layout_->focus_tab)
            layout_->focus_tab();
        viewport()->update();
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const bool again = last_press_item_ == item &&
                       now - last_press_ms_ <= QGuiApplication::styleHints()->mouseDoubleClickInterval() &&
                       (pos - last_press_pos_).manhattanLength() <= QGuiApplication::styleHints()->startDragDistance();
    click_count_ = again ? click_count_ + 1 : 1;
    last_press_ms_ = now;
    last_press_pos_ = pos;
    last_press_item_ = item;
    press_item_ = item;
}

void RowList::mousePressEvent(QMouseEvent* event) {
    press(event);
}

void RowList::mouseDoubleClickEvent(QMouseEvent* event) {
    press(event);
}

// Dragging over the rows neither selects nor scrolls: the selection is the
// tab's, changed by clicks only. Moving a pressed item drags it (and the
// selection it belongs to) out.
void RowList::mouseMoveEvent(QMouseEvent* event) {
    finder::Finder* tab = layout_->tab;
    if (!tab || !press_item_ || !(event->buttons() & Qt::LeftButton) || rename_)
        return;
    if (!dnd::drag_distance(last_press_pos_, event->position().toPoint()))
        return;
    const std::size_t item = *press_item_;
    press_item_.reset();  // the release ends the drag, not a click
    dnd::start_drag(this, *tab, item, layout_->icons);
}

void RowList::mouseReleaseEvent(QMouseEvent* event) {
    finder::Finder* tab = layout_->tab;
    if (!tab || event->button() != Qt::LeftButton || !press_item_)
        return;
    const QModelIndex index = indexAt(event->position().toPoint());
    const auto item = index.isValid() ? model_->item_at(index.row()) : std::nullopt;
    const auto pressed = *press_item_;
    press_item_.reset();
    if (item != pressed)
        return;
    Click click;
    click.count = click_count_;
    click.command = event->modifiers() & Qt::ControlModifier;
    click.shift = event->modifiers() & Qt::ShiftModifier;
    const QPointer<RowList> alive(this);
    const bool take_focus = click_item(*tab, pressed, click);
    if (!alive)
        return;
    if (take_focus && layout_->focus_tab)
        layout_->focus_tab();
    viewport()->update();
}

void RowList::contextMenuEvent(QContextMenuEvent* event) {
    event->accept();
}

}  // namespace item_views
