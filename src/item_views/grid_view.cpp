#include "item_views/grid_view.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

#include "finder/finder.h"
#include "icons/icons.h"
#include "item_views/clicks.h"
#include "item_views/look.h"
#include "item_views/pieces.h"
#include "settings/global.h"

namespace item_views {

namespace {

constexpr int kRowPad = 8;         // grid rows: padding left and right
constexpr int kTopPad = 8;         // ungrouped grid: padding above the first row
constexpr int kBottomPad = 8;      // grouped grid: padding below the last row
constexpr int kHeaderMargin = 12;  // group header: margins left, right and top
constexpr int kHeaderText = 16;    // group header: line height of its 12-px text
constexpr int kHeaderHeight = kHeaderMargin + kHeaderText + 2 + 1;

QString qtext(const std::string& s) {
    return QString::fromUtf8(s.data(), static_cast<int>(s.size()));
}

// The name broken into at most two lines `width` wide, the second cut with
// an ellipsis.
QStringList two_lines(QString text, const QFont& font, int width) {
    // A line break in a name is shown as a space: the lines are made here.
    for (QChar& c : text)
        if (c == u'\n' || c == u'\r' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = u' ';
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine first = layout.createLine();
    if (!first.isValid()) {
        layout.endLayout();
        return {};
    }
    first.setLineWidth(width);
    const int rest = first.textStart() + first.textLength();
    layout.endLayout();
    QStringList out{text.left(rest).trimmed()};
    if (rest < text.size())
        out << QFontMetrics(font).elidedText(text.mid(rest).trimmed(), Qt::ElideRight, width);
    return out;
}

}  // namespace

int grid_cell_width(float icon_size) {
    return static_cast<int>(std::lround(std::max(icon_size + 44, 90.0f)));
}

int grid_row_height(float icon_size) {
    return static_cast<int>(std::lround(icon_size + 48));
}

std::size_t grid_column_count(float width, float icon_size) {
    const float n = std::floor((width - 16) / static_cast<float>(grid_cell_width(icon_size)));
    return n < 1 ? 1 : static_cast<std::size_t>(n);
}

bool grid_is_grouped(const finder::Finder& tab) {
    return !tab.rows.empty() && tab.items.size() <= kMaxGroupedItems;
}

std::vector<GridGroup> grid_groups(const finder::Finder& tab) {
    std::vector<GridGroup> groups;
    for (const auto& line : tab.rows) {
        if (line.is_header()) {
            groups.push_back({line.header->str(), {}});
            continue;
        }
        if (line.item >= tab.items.size() || tab.items[line.item].depth != 0)
            continue;
        if (groups.empty())
            groups.push_back({std::string(), {}});
        groups.back().items.push_back(line.item);
    }
    return groups;
}

IconGrid::IconGrid(std::shared_ptr<ViewHooks> hooks, QWidget* parent)
    : QAbstractScrollArea(parent), hooks_(std::move(hooks)) {
    setObjectName("grid");
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::NoFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(20);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    drops_ =
        std::make_unique<dnd::DropZone>(viewport(), &hooks_->tab, [this](QPoint pos) { return drop_target_at(pos); });
    if (finder::Finder* tab = hooks_->tab) {
        connect(tab, &finder::Finder::scroll_requested, this, [this](int row, finder::Placement) {
            if (isVisible() && !grouped_ && hooks_->tab->view == settings::ViewKind::Icons)
                bring_row_into_view(row);
        });
        connect(tab, &finder::Finder::renaming_changed, this, &IconGrid::place_rename_field);
    }
}

void IconGrid::relayout() {
    finder::Finder* tab = hooks_->tab;
    if (!tab)
        return;
    const float size = tab->icon_size;
    const int cell_w = grid_cell_width(size), row_h = grid_row_height(size);
    columns_ = grid_column_count(static_cast<float>(viewport()->width()), size);
    tab->grid_columns = columns_;
    grouped_ = grid_is_grouped(*tab);
    setObjectName(grouped_ ? "grouped-icons" : "grid");
    lines_.clear();
    grouped_cells_.clear();
    const std::size_t n = columns_;
    if (!grouped_) {
        tab->grid_rows.resize(tab->items.size());
        for (std::size_t i = 0; i < tab->items.size(); ++i)
            tab->grid_rows[i] = i / n;
        const auto rows = static_cast<int>((tab->items.size() + n - 1) / n);
        content_height_ = kTopPad + rows * row_h;
    } else {
        int y = 0;
        for (auto& group : grid_groups(*tab)) {
            lines_.push_back({group.title, {}, y, kHeaderHeight});
            y += kHeaderHeight;
            for (std::size_t start = 0; start < group.items.size(); start += n) {
                Line row;
                row.items.assign(group.items.begin() + static_cast<long>(start),
                                 group.items.begin() + static_cast<long>(std::min(start + n, group.items.size())));
                row.top = y;
                row.height = row_h;
                for (std::size_t c = 0; c < row.items.size(); ++c)
                    grouped_cells_[row.items[c]] = QRect(kRowPad + static_cast<int>(c) * cell_w, y, cell_w, row_h);
                lines_.push_back(std::move(row));
                y += row_h;
            }
        }
        content_height_ = y + kBottomPad;
    }
    update_scroll_range();
    place_rename_field();
    viewport()->update();
}

void IconGrid::close_rename_field() {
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
    if (had_focus)
        hooks_->take_focus();
}

void IconGrid::place_rename_field() {
    finder::Finder* tab = hooks_->tab;
    if (!tab || !tab->renaming || !isVisible()) {
        close_rename_field();
        return;
    }
    if (rename_ && !finder::same_path(rename_path_, tab->renaming->path))
        close_rename_field();  // another item: the old text is dropped
    std::optional<std::size_t> item;
    for (std::size_t i = 0; i < tab->items.size(); ++i) {
        if (finder::same_path(tab->items[i].path, tab->renaming->path)) {
            item = i;
            break;
        }
    }
    const QRect cell = item ? item_rect(*item) : QRect();
    if (cell.isEmpty()) {
        if (rename_)
            rename_->hide();
        return;
    }
    if (!rename_) {
        rename_ = new_rename_field(
            viewport(), this, [this] { return hooks_->tab; }, text_font(std::max(1.0f, tab->text_size - 1)));
        rename_->setAlignment(Qt::AlignCenter);
        rename_path_ = tab->renaming->path;
    }
    const int top = cell.top() + 8 + static_cast<int>(std::lround(tab->icon_size)) + 12 + 4;
    rename_->setGeometry(cell.left() + 4, top, cell.width() - 8, 20);
    rename_->show();
}

bool IconGrid::eventFilter(QObject* watched, QEvent* event) {
    if (watched == rename_ && rename_field_event(this, hooks_->tab, event))
        return true;
    return QAbstractScrollArea::eventFilter(watched, event);
}

void IconGrid::update_scroll_range() {
    QScrollBar* bar = verticalScrollBar();
    bar->setPageStep(viewport()->height());
    bar->setRange(0, std::max(0, content_height_ - viewport()->height()));
}

void IconGrid::bring_row_into_view(int row) {
    if (!hooks_->tab)
        return;
    const int h = grid_row_height(hooks_->tab->icon_size);
    const int top = kTopPad + row * h, bottom = top + h;
    QScrollBar* bar = verticalScrollBar();
    const int view_h = viewport()->height();
    if (top < bar->value())
        bar->setValue(top);
    else if (bottom > bar->value() + view_h)
        bar->setValue(bottom - view_h);
}

QRect IconGrid::item_rect(std::size_t index) const {
    const finder::Finder* tab = hooks_->tab;
    if (!tab || index >= tab->items.size())
        return {};
    const int scroll = verticalScrollBar()->value();
    if (grouped_) {
        auto it = grouped_cells_.find(index);
        return it == grouped_cells_.end() ? QRect() : it->second.translated(0, -scroll);
    }
    const int cell_w = grid_cell_width(tab->icon_size), row_h = grid_row_height(tab->icon_size);
    const auto row = static_cast<int>(index / columns_), column = static_cast<int>(index % columns_);
    return QRect(kRowPad + column * cell_w, kTopPad + row * row_h - scroll, cell_w, row_h);
}

std::optional<std::size_t> IconGrid::item_at(QPoint pos) const {
    const finder::Finder* tab = hooks_->tab;
    if (!tab || tab->items.empty())
        return std::nullopt;
    const int cell_w = grid_cell_width(tab->icon_size), row_h = grid_row_height(tab->icon_size);
    const int x = pos.x() - kRowPad, y = pos.y() + verticalScrollBar()->value();
    if (x < 0 || y < 0)
        return std::nullopt;
    const auto column = static_cast<std::size_t>(x / cell_w);
    if (column >= columns_)
        return std::nullopt;
    if (grouped_) {
        for (const auto& line : lines_) {
            if (line.header || y < line.top || y >= line.top + line.height)
                continue;
            return column < line.items.size() ? std::optional(line.items[column]) : std::nullopt;
        }
        return std::nullopt;
    }
    if (y < kTopPad)
        return std::nullopt;
    const std::size_t index = static_cast<std::size_t>((y - kTopPad) / row_h) * columns_ + column;
    return index < tab->items.size() ? std::optional(index) : std::nullopt;
}

void IconGrid::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    relayout();
}

void IconGrid::scrollContentsBy(int, int) {
    place_rename_field();
    viewport()->update();
}

void IconGrid::paintEvent(QPaintEvent*) {
    painted_.clear();
    finder::Finder* tab = hooks_->tab;
    if (!tab)
        return;
    QPainter p(viewport());
    p.setRenderHint(QPainter::Antialiasing);
    drops_->paint(p);
    const bool focused = hooks_->is_focused();
    const float scale = static_cast<float>(devicePixelRatioF());
    const int scroll = verticalScrollBar()->value();
    const int view_h = viewport()->height();
    if (grouped_) {
        for (const auto& line : lines_) {
            if (line.top + line.height < scroll || line.top > scroll + view_h)
                continue;
            if (line.header) {
                paint_header(p, QRect(0, line.top - scroll, viewport()->width(), line.height), *line.header);
                continue;
            }
            for (std::size_t item : line.items) {
                paint_cell(p, grouped_cells_[item].translated(0, -scroll), item, focused, scale);
                painted_.push_back(item);
            }
        }
        return;
    }
    const int row_h = grid_row_height(tab->icon_size);
    const int first = std::max(0, (scroll - kTopPad) / row_h);
    const int last = (scroll + view_h - kTopPad) / row_h;
    for (int r = first; r <= last; ++r) {
        for (std::size_t c = 0; c < columns_; ++c) {
            const std::size_t index = static_cast<std::size_t>(r) * columns_ + c;
            if (index >= tab->items.size())
                break;
            paint_cell(p, item_rect(index), index, focused, scale);
            painted_.push_back(index);
        }
    }
}

void IconGrid::paint_header(QPainter& p, const QRect& box, const std::string& title) {
    const auto& pal = item_views::palette();
    const QRect inner = box.adjusted(kHeaderMargin, kHeaderMargin, -kHeaderMargin, 0);
    p.save();
    p.setPen(qcolor(pal.separator));
    p.drawLine(inner.left(), inner.bottom(), inner.right(), inner.bottom());
    p.setFont(text_font(12, 600));
    p.setPen(qcolor(pal.text_secondary));
    p.drawText(inner.adjusted(0, 0, 0, -3), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               QFontMetrics(p.font()).elidedText(qtext(title), Qt::ElideRight, inner.width()));
    p.restore();
}

void IconGrid::paint_cell(QPainter& p, const QRect& cell, std::size_t index, bool focused, float scale) {
    finder::Finder& tab = *hooks_->tab;
    const auto& pal = item_views::palette();
    const listing::Entry& e = tab.items[index];
    const float size = tab.icon_size;
    const bool selected = tab.selection.count(e.path) > 0;
    p.save();
    if (dimmed(e))
        p.setOpacity(0.5);
    const qreal box = size + 12;
    const QRectF icon_box(cell.left() + (cell.width() - box) / 2, cell.top() + 8, box, box);
    if (selected) {
        p.setPen(Qt::NoPen);
        p.setBrush(qcolor(pal.overlay_strong));
        p.drawRoundedRect(icon_box, 8, 8);
    }
    std::optional<QImage> image;
    if (hooks_->icons) {
        if (auto got = hooks_->icons->get(e, static_cast<std::uint32_t>(std::lround(size * scale))))
            image = got->image;
    }
    draw_file_image(p, icon_box, image, e, qcolor(pal.accent), size, scale);

    // The label row: tag dots, git badge, then the name on up to two lines.
    const QFont font = text_font(std::max(1.0f, tab.text_size - 1));
    const QFontMetrics fm(font);
    const int label_max = cell.width() - 8;
    const auto git = tab.git.find(e.path);
    const auto badge = git != tab.git.end() ? git_badge(git->second) : std::nullopt;
    int coloured_tags = 0;
    for (const auto& t : e.tags)
        coloured_tags += (t.color >= 1 && t.color <= 7);
    const int marks = (coloured_tags ? 9 + (coloured_tags - 1) * 6 + 4 : 0) + (badge ? 10 + 4 : 0);
    if (tab.renaming && finder::same_path(tab.renaming->path, e.path)) {
        p.restore();  // the rename field stands in for the label row
        return;
    }
    const bool show_all = settings::installed() && settings::current().show_all_extensions;
    const QStringList lines =
        two_lines(qtext(e.display_name(show_all).str()), font, std::max(20, label_max - 8 - marks));
    int text_w = 0;
    for (const auto& line : lines)
        text_w = std::max(text_w, fm.horizontalAdvance(line));
    const int label_w = text_w + 8, line_h = fm.height();
    const int row_w = marks + label_w;
    const int top = static_cast<int>(icon_box.bottom()) + 4;
    int x = cell.left() + (cell.width() - row_w) / 2;
    const int first_cy = top + line_h / 2;
    if (coloured_tags) {
        draw_tag_dots(p, static_cast<float>(x), static_cast<float>(first_cy), e, qcolor(pal.background));
        x += 9 + (coloured_tags - 1) * 6 + 4;
    }
    if (badge) {
        p.setFont(text_font(10, 700));
        p.setPen(qcolor(badge->color));
        p.drawText(QRect(x, top, 10, line_h), Qt::AlignCenter, QString(QChar(badge->letter)));
        x += 10 + 4;
    }
    const QRect label(x, top, label_w, line_h * static_cast<int>(lines.size()));
    QColor text = qcolor(pal.text);
    if (selected) {
        p.setPen(Qt::NoPen);
        p.setBrush(qcolor(focused ? pal.selection : pal.selection_inactive));
        p.drawRoundedRect(label, 4, 4);
        if (focused)
            text = qcolor(pal.white);
    }
    p.setFont(font);
    p.setPen(text);
    for (int l = 0; l < lines.size(); ++l)
        p.drawText(QRect(label.left() + 4, top + l * line_h, text_w, line_h), Qt::AlignCenter | Qt::TextSingleLine,
                   lines[l]);
    p.restore();
}

void IconGrid::mousePressEvent(QMouseEvent* event) {
    pointer_.press(*hooks_, event, item_at(event->position().toPoint()), viewport());
}

void IconGrid::mouseDoubleClickEvent(QMouseEvent* event) {
    mousePressEvent(event);
}

void IconGrid::mouseReleaseEvent(QMouseEvent* event) {
    pointer_.release(*hooks_, event, item_at(event->position().toPoint()), viewport());
}

void IconGrid::mouseMoveEvent(QMouseEvent* event) {
    if (!rename_)
        pointer_.move(*hooks_, event, this);
}

std::optional<dnd::DropZone::Target> IconGrid::drop_target_at(QPoint pos) const {
    finder::Finder* tab = hooks_->tab;
    if (!tab)
        return std::nullopt;
    const auto item = item_at(pos);
    if (item && tab->items[*item].is_dir && !listing::is_package(tab->items[*item].path))
        return dnd::DropZone::Target{tab->items[*item].path, item_rect(*item), true};
    if (auto folder = tab->drop_folder())
        return dnd::DropZone::Target{*folder, viewport()->rect(), false};
    return std::nullopt;
}

void IconGrid::dragEnterEvent(QDragEnterEvent* event) {
    drops_->enter(event);
}

void IconGrid::dragMoveEvent(QDragMoveEvent* event) {
    drops_->move(event);
}

void IconGrid::dragLeaveEvent(QDragLeaveEvent* event) {
    drops_->leave(event);
}

void IconGrid::dropEvent(QDropEvent* event) {
    drops_->drop(event);
}

}  // namespace item_views
