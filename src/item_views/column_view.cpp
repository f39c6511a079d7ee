#include "item_views/column_view.h"

#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <algorithm>
#include <cmath>

#include "finder/finder.h"
#include "finder/places.h"
#include "icons/icons.h"
#include "item_views/clicks.h"
#include "item_views/look.h"
#include "item_views/pieces.h"
#include "listing/format.h"
#include "settings/global.h"

namespace item_views {

namespace {

constexpr int kRowPad = 8;  // row padding left and right
constexpr int kGap = 6;     // between a row's pieces
constexpr int kCardPad = 16, kCardGap = 8, kCardImageBox = 200;
constexpr float kCardImage = 180;

QString qtext(const std::string& s) {
    return QString::fromUtf8(s.data(), static_cast<int>(s.size()));
}

bool is_plain_folder(const listing::Entry& e) {
    return e.is_dir && !listing::is_package(e.path);
}

// Whether the tab holds the listing of its own folder (not one under way).
bool listed_here(const finder::Finder& tab) {
    return tab.listed && finder::same_path(*tab.listed, tab.folder);
}

}  // namespace

ColumnStrip column_strip(finder::Finder& tab) {
    ColumnStrip strip;
    if (tab.column_root.empty() || !finder::at_or_below(tab.folder, tab.column_root))
        tab.column_root = tab.folder;
    std::vector<std::string> chain;
    for (std::optional<std::string> at = tab.folder; at && finder::at_or_below(*at, tab.column_root);
         at = finder::parent_of(*at)) {
        chain.push_back(*at);
        if (finder::same_path(*at, tab.column_root))
            break;
    }
    std::reverse(chain.begin(), chain.end());
    for (std::size_t k = 0; k < chain.size(); ++k) {
        Col col;
        col.folder = chain[k];
        col.current = k + 1 == chain.size();
        if (!col.current) {
            col.chosen = chain[k + 1];
            col.entries = tab.column_entries(col.folder).value_or(std::vector<listing::Entry>{});
        } else if (!listed_here(tab)) {
            // While the folder is listed again, its last known listing stands in.
            for (const auto& [folder, list] : tab.columns) {
                if (finder::same_path(folder, col.folder))
                    col.entries = list;
            }
        }
        strip.columns.push_back(std::move(col));
    }
    if (tab.selection.size() == 1 && tab.cursor && *tab.cursor < tab.items.size()) {
        const listing::Entry& e = tab.items[*tab.cursor];
        if (is_plain_folder(e)) {
            Col extra;
            extra.folder = e.path;
            extra.entries = tab.column_entries(e.path).value_or(std::vector<listing::Entry>{});
            strip.columns.push_back(std::move(extra));
        } else {
            strip.preview = *tab.cursor;
        }
    }
    return strip;
}

std::string column_id(const std::string& folder) {
    return "column-" + folder;
}

std::string row_id(const std::string& folder, std::size_t row) {
    return "col-" + folder + "-" + std::to_string(row);
}

ColumnView::ColumnView(std::shared_ptr<ViewHooks> hooks, QWidget* parent)
    : QAbstractScrollArea(parent), hooks_(std::move(hooks)) {
    setObjectName("columns");
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::NoFocus);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    horizontalScrollBar()->setSingleStep(40);
    viewport()->setAutoFillBackground(false);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    drops_ =
        std::make_unique<dnd::DropZone>(viewport(), &hooks_->tab, [this](QPoint pos) { return drop_target_at(pos); });
    if (finder::Finder* tab = hooks_->tab) {
        connect(tab, &finder::Finder::scroll_requested, this, [this](int, finder::Placement) {
            finder::Finder* t = hooks_->tab;
            if (!isVisible() || t->view != settings::ViewKind::Columns || !t->cursor)
                return;
            for (std::size_t c = 0; c < strip_.columns.size(); ++c) {
                if (strip_.columns[c].current)
                    bring_into_view(c, *t->cursor);
            }
        });
    }
    // The name of a row of the current column, right of its icon.
    rename_ = new RenameSpot(
        viewport(), [this] { return hooks_->tab; }, [this] { hooks_->take_focus(); },
        [this](const std::string& path) -> QRect {
            const finder::Finder* t = hooks_->tab;
            for (std::size_t c = 0; t && c < strip_.columns.size(); ++c) {
                if (!strip_.columns[c].current)
                    continue;
                for (std::size_t r = 0; r < t->items.size(); ++r) {
                    if (finder::same_path(t->items[r].path, path)) {
                        const QRect row = row_rect(c, r);
                        return row.adjusted(kRowPad + 16 + kGap - 3, 1, -kRowPad, -1);
                    }
                }
            }
            return {};
        },
        text_font(13));
    if (finder::Finder* tab = hooks_->tab)
        connect(tab, &finder::Finder::renaming_changed, this, [this] { rename_->update(); });
}

void ColumnView::refresh() {
    finder::Finder* tab = hooks_->tab;
    if (!tab)
        return;
    strip_ = column_strip(*tab);
    update_scroll_range();
    // Follow the user to the newest column when the deepest column or its
    // chosen item changed.
    std::optional<std::pair<std::string, std::optional<std::string>>> last;
    if (!strip_.columns.empty()) {
        const Col& col = strip_.columns.back();
        std::optional<std::string> chosen = col.chosen;
        if (col.current && tab->cursor && *tab->cursor < tab->items.size())
            chosen = tab->items[*tab->cursor].path;
        last = std::make_pair(col.folder, chosen);
    }
    if (last != shown_) {
        shown_ = last;
        const int count = static_cast<int>(strip_.columns.size());
        const int right = count * kColumnWidth + (strip_.preview ? kPreviewCardWidth : 0);
        const int left = strip_.preview ? count * kColumnWidth : std::max(0, count - 1) * kColumnWidth;
        QScrollBar* bar = horizontalScrollBar();
        if (right > bar->value() + viewport()->width())
            bar->setValue(right - viewport()->width());
        if (left < bar->value())
            bar->setValue(left);
    }
    rename_->update();
    viewport()->update();
}

void ColumnView::update_scroll_range() {
    const int content =
        static_cast<int>(strip_.columns.size()) * kColumnWidth + (strip_.preview ? kPreviewCardWidth : 0);
    QScrollBar* bar = horizontalScrollBar();
    bar->setPageStep(viewport()->width());
    bar->setRange(0, std::max(0, content - viewport()->width()));
    for (std::size_t c = 0; c < strip_.columns.size(); ++c)
        set_column_offset(c, column_offset(c));
}

std::size_t ColumnView::row_count(std::size_t column) const {
    if (column >= strip_.columns.size())
        return 0;
    const Col& col = strip_.columns[column];
    if (col.current && hooks_->tab && listed_here(*hooks_->tab))
        return hooks_->tab->items.size();
    return col.entries.size();
}

const listing::Entry* ColumnView::entry_at(std::size_t column, std::size_t row) const {
    if (column >= strip_.columns.size() || row >= row_count(column))
        return nullptr;
    const Col& col = strip_.columns[column];
    if (col.current && listed_here(*hooks_->tab))
        return &hooks_->tab->items[row];
    return &col.entries[row];
}

int ColumnView::column_offset(std::size_t column) const {
    if (column >= strip_.columns.size())
        return 0;
    auto it = offsets_.find(strip_.columns[column].folder);
    return it == offsets_.end() ? 0 : it->second;
}

void ColumnView::set_column_offset(std::size_t column, int offset) {
    if (column >= strip_.columns.size())
        return;
    const int content = kColumnPad * 2 + static_cast<int>(row_count(column)) * kColumnRowHeight;
    const int most = std::max(0, content - viewport()->height());
    offsets_[strip_.columns[column].folder] = std::clamp(offset, 0, most);
    if (rename_)
        rename_->update();
}

void ColumnView::bring_into_view(std::size_t column, std::size_t row) {
    if (column >= strip_.columns.size() || row >= row_count(column))
        return;
    const int top = kColumnPad + static_cast<int>(row) * kColumnRowHeight;
    const int bottom = top + kColumnRowHeight;
    const int offset = column_offset(column);
    if (top < offset)
        set_column_offset(column, row == 0 ? 0 : top);  // the first row keeps the padding above it
    else if (bottom > offset + viewport()->height())
        set_column_offset(column, bottom - viewport()->height());
    viewport()->update();
}

QRect ColumnView::column_rect(std::size_t column) const {
    return QRect(static_cast<int>(column) * kColumnWidth - horizontalScrollBar()->value(), 0, kColumnWidth,
                 viewport()->height());
}

QRect ColumnView::row_rect(std::size_t column, std::size_t row) const {
    const QRect box = column_rect(column);
    return QRect(box.left() + kColumnPad, kColumnPad + static_cast<int>(row) * kColumnRowHeight - column_offset(column),
                 kColumnWidth - 2 * kColumnPad, kColumnRowHeight);
}

QRect ColumnView::preview_rect() const {
    if (!strip_.preview)
        return {};
    return QRect(static_cast<int>(strip_.columns.size()) * kColumnWidth - horizontalScrollBar()->value(), 0,
                 kPreviewCardWidth, viewport()->height());
}

std::optional<ColumnHit> ColumnView::hit(QPoint pos) const {
    const int x = pos.x() + horizontalScrollBar()->value();
    if (x < 0 || pos.y() < 0)
        return std::nullopt;
    const auto column = static_cast<std::size_t>(x / kColumnWidth);
    if (column >= strip_.columns.size())
        return std::nullopt;
    ColumnHit out{column, std::nullopt};
    const int in_x = x % kColumnWidth;
    const int y = pos.y() + column_offset(column) - kColumnPad;
    if (in_x >= kColumnPad && in_x < kColumnWidth - kColumnPad && y >= 0) {
        const auto row = static_cast<std::size_t>(y / kColumnRowHeight);
        if (row < row_count(column))
            out.row = row;
    }
    return out;
}

void ColumnView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    update_scroll_range();
}

void ColumnView::scrollContentsBy(int, int) {
    rename_->update();
    viewport()->update();
}

void ColumnView::wheelEvent(QWheelEvent* event) {
    const QPoint delta = event->angleDelta();
    if (delta.x() != 0 || (event->modifiers() & Qt::ShiftModifier)) {
        const int steps = delta.x() != 0 ? delta.x() : delta.y();
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() - steps * kColumnWidth / 240);
    } else if (auto h = hit(event->position().toPoint())) {
        set_column_offset(h->column, column_offset(h->column) - delta.y() * 3 * kColumnRowHeight / 120);
        viewport()->update();
    }
    event->accept();
}

void ColumnView::paintEvent(QPaintEvent*) {
    if (!hooks_->tab)
        return;
    QPainter p(viewport());
    p.setRenderHint(QPainter::Antialiasing);
    const bool focused = hooks_->is_focused();
    const float scale = static_cast<float>(devicePixelRatioF());
    for (std::size_t c = 0; c < strip_.columns.size(); ++c) {
        const QRect box = column_rect(c);
        if (box.right() < 0 || box.left() > viewport()->width())
            continue;
        paint_column(p, c, focused, scale);
    }
    if (strip_.preview)
        paint_preview(p, scale);
    drops_->paint(p);
}

std::optional<dnd::DropZone::Target> ColumnView::drop_target_at(QPoint pos) const {
    const auto h = hit(pos);
    if (!h)
        return std::nullopt;
    if (h->row) {
        const listing::Entry* e = entry_at(h->column, *h->row);
        if (e && e->is_dir && !listing::is_package(e->path))
            return dnd::DropZone::Target{e->path, row_rect(h->column, *h->row), true};
    }
    const std::string& folder = strip_.columns[h->column].folder;
    if (folder.empty() || folder.front() != '/')
        return std::nullopt;
    return dnd::DropZone::Target{folder, column_rect(h->column), false};
}

void ColumnView::dragEnterEvent(QDragEnterEvent* event) {
    drops_->enter(event);
}

void ColumnView::dragMoveEvent(QDragMoveEvent* event) {
    drops_->move(event);
}

void ColumnView::dragLeaveEvent(QDragLeaveEvent* event) {
    drops_->leave(event);
}

void ColumnView::dropEvent(QDropEvent* event) {
    drops_->drop(event);
}

void ColumnView::paint_column(QPainter& p, std::size_t column, bool focused, float scale) {
    const finder::Finder& tab = *hooks_->tab;
    const auto& pal = item_views::palette();
    const Col& col = strip_.columns[column];
    const QRect box = column_rect(column);
    p.save();
    p.setPen(qcolor(pal.separator));
    p.drawLine(box.right(), 0, box.right(), box.bottom());
    p.setClipRect(box.adjusted(0, 0, -1, 0));
    const std::size_t count = row_count(column);
    if (count == 0) {
        p.setFont(text_font(12));
        p.setPen(qcolor(pal.text_tertiary));
        p.drawText(QRect(box.left(), 16, box.width(), 20), Qt::AlignHCenter | Qt::AlignTop, "Empty");
        p.restore();
        return;
    }
    const int offset = column_offset(column);
    const auto first = static_cast<std::size_t>(std::max(0, (offset - kColumnPad) / kColumnRowHeight));
    const auto last = std::min(count, static_cast<std::size_t>((offset + box.height()) / kColumnRowHeight + 1));
    const QFont font = text_font(13);
    const QFontMetrics fm(font);
    const bool show_all = settings::installed() && settings::current().show_all_extensions;
    for (std::size_t r = first; r < last; ++r) {
        const listing::Entry& e = *entry_at(column, r);
        const bool marked =
            col.current ? tab.selection.count(e.path) > 0 : col.chosen && finder::same_path(e.path, *col.chosen);
        const bool active = marked && col.current && focused;
        const QRectF row = row_rect(column, r);
        p.save();
        if (dimmed(e))
            p.setOpacity(0.5);
        if (marked) {
            p.setPen(Qt::NoPen);
            p.setBrush(qcolor(active ? pal.selection : pal.selection_inactive));
            p.drawRoundedRect(row, 5, 5);
        }
        const QColor text = qcolor(active ? pal.white : pal.text);
        qreal x = row.left() + kRowPad;
        qreal right = row.right() - kRowPad;
        const qreal cy = row.center().y();
        std::optional<QImage> image;
        if (hooks_->icons) {
            if (auto got = hooks_->icons->get(e, static_cast<std::uint32_t>(std::lround(16 * scale))))
                image = got->image;
        }
        draw_file_image(p, QRectF(x, cy - 8, 16, 16), image, e, qcolor(pal.accent), 16, scale);
        x += 16 + kGap;
        // From the right: the chevron of a folder, the git badge, the tag dots.
        if (is_plain_folder(e)) {
            draw_symbol(p, QRectF(right - 9, row.top(), 9, row.height()), "chevron.right",
                        active ? text : qcolor(pal.text_tertiary), 9, 0.3f, scale);
            right -= 9 + kGap;
        }
        const auto git = tab.git.find(e.path);
        if (const auto badge = git != tab.git.end() ? git_badge(git->second) : std::nullopt) {
            p.setFont(text_font(10, 700));
            p.setPen(active ? text : qcolor(badge->color));
            p.drawText(QRectF(right - 10, row.top(), 10, row.height()), Qt::AlignCenter, QString(QChar(badge->letter)));
            right -= 10 + kGap;
        }
        int coloured_tags = 0;
        for (const auto& t : e.tags)
            coloured_tags += (t.color >= 1 && t.color <= 7);
        if (coloured_tags) {
            const qreal w = 9 + (coloured_tags - 1) * 6;
            draw_tag_dots(p, static_cast<float>(right - w), static_cast<float>(cy), e, qcolor(pal.background));
            right -= w + kGap;
        }
        p.setFont(font);
        p.setPen(text);
        const int room = std::max(0, static_cast<int>(right - x));
        p.drawText(QRectF(x, row.top(), room, row.height()), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                   fm.elidedText(qtext(e.display_name(show_all).str()), Qt::ElideRight, room));
        p.restore();
    }
    // A column longer than the view shows where it stands.
    const int content = kColumnPad * 2 + static_cast<int>(count) * kColumnRowHeight;
    if (content > box.height() && box.height() > 0) {
        const qreal track = box.height() - 4;
        const qreal length = std::max<qreal>(24, track * box.height() / content);
        const qreal top = 2 + (track - length) * offset / (content - box.height());
        p.setPen(Qt::NoPen);
        p.setBrush(qcolor(pal.text_tertiary));
        p.drawRoundedRect(QRectF(box.right() - 6, top, 4, length), 2, 2);
    }
    p.restore();
}

void ColumnView::paint_preview(QPainter& p, float scale) {
    const finder::Finder& tab = *hooks_->tab;
    if (!strip_.preview || *strip_.preview >= tab.items.size())
        return;
    const auto& pal = item_views::palette();
    const listing::Entry& e = tab.items[*strip_.preview];
    const QRect card = preview_rect();
    const int w = card.width() - 2 * kCardPad;
    int y = card.top() + kCardPad;
    const QRectF image_box(card.left() + (card.width() - kCardImageBox) / 2.0, y, kCardImageBox, kCardImageBox);
    std::optional<QImage> image;
    if (hooks_->icons) {
        if (auto got = hooks_->icons->get(e, static_cast<std::uint32_t>(std::lround(kCardImageBox * scale))))
            image = got->image;
    }
    p.save();
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    draw_file_image(p, image_box, image, e, qcolor(pal.accent), kCardImage, scale);
    y += kCardImageBox + kCardGap;
    const bool show_all = settings::installed() && settings::current().show_all_extensions;
    const QFont name_font = text_font(13, 600), small = text_font(11);
    const QFontMetrics name_fm(name_font), small_fm(small);
    p.setFont(name_font);
    p.setPen(qcolor(pal.text));
    p.drawText(QRect(card.left() + kCardPad, y, w, name_fm.height()), Qt::AlignCenter | Qt::TextSingleLine,
               name_fm.elidedText(qtext(e.display_name(show_all).str()), Qt::ElideRight, w));
    y += name_fm.height() + kCardGap;
    p.setFont(small);
    p.setPen(qcolor(pal.text_secondary));
    const QString facts = qtext(e.kind_label().str() + " \u00b7 " + e.size_label().str());
    p.drawText(QRect(card.left() + kCardPad, y, w, small_fm.height()), Qt::AlignCenter,
               small_fm.elidedText(facts, Qt::ElideRight, w));
    y += small_fm.height() + kCardGap;
    const QString modified = qtext("Modified " + listing::date_label(e.modified).str());
    p.drawText(QRect(card.left() + kCardPad, y, w, small_fm.height()), Qt::AlignCenter,
               small_fm.elidedText(modified, Qt::ElideRight, w));
    p.restore();
}

void ColumnView::press(QMouseEvent* event) {
    finder::Finder* tab = hooks_->tab;
    if (!tab)
        return;
    if (event->button() == Qt::BackButton || event->button() == Qt::ForwardButton) {
        event->ignore();
        return;
    }
    press_.reset();
    const QPoint pos = event->position().toPoint();
    const auto h = hit(pos);
    const bool left = event->button() == Qt::LeftButton;
    const bool context = event->button() == Qt::RightButton || (left && (event->modifiers() & Qt::MetaModifier));
    if (!h || (!h->row && strip_.columns[h->column].current)) {
        // Beside the columns or on the current column's empty space: the area's background.
        if (left && !context) {
            tab->select_only(std::nullopt);
            hooks_->take_focus();
            viewport()->update();
        } else if (context) {
            hooks_->take_focus();
            background_press(*tab);
        }
        return;
    }
    const Col& col = strip_.columns[h->column];
    if (context) {
        if (col.current && h->row && listed_here(*tab)) {
            context_press(*tab, *h->row);
            hooks_->take_focus();
            viewport()->update();
        }
        return;
    }
    if (!left)
        return;
    if (!h->row) {
        const std::string folder = col.folder;
        hooks_->take_focus();
        clicks_ = ClickCounter{};
        tab->column_into(folder, std::nullopt);
        return;
    }
    clicks_.press(static_cast<long>(h->column) << 32 | static_cast<long>(*h->row), pos);
    press_ = h;
    press_pos_ = pos;
}

void ColumnView::mouseMoveEvent(QMouseEvent* event) {
    finder::Finder* tab = hooks_->tab;
    if (!tab || !press_ || !press_->row || !(event->buttons() & Qt::LeftButton) || rename_->field() ||
        !dnd::drag_distance(press_pos_, event->position().toPoint()))
        return;
    const ColumnHit pressed = *press_;
    press_.reset();  // the release ends the drag, not a click
    const listing::Entry* entry = entry_at(pressed.column, *pressed.row);
    if (!entry)
        return;
    // A row of the current column is the tab's item of that index (unless a
    // new listing runs and the old one stands in).
    if (strip_.columns[pressed.column].current && listed_here(*tab))
        dnd::start_drag(this, *tab, *pressed.row, hooks_->icons);
    else
        dnd::start_drag(this, *tab, listing::Entry(*entry), {entry->path}, hooks_->icons);
}

void ColumnView::mousePressEvent(QMouseEvent* event) {
    press(event);
}

void ColumnView::mouseDoubleClickEvent(QMouseEvent* event) {
    press(event);
}

void ColumnView::mouseReleaseEvent(QMouseEvent* event) {
    finder::Finder* tab = hooks_->tab;
    if (!tab || event->button() != Qt::LeftButton || !press_)
        return;
    const ColumnHit pressed = *press_;
    press_.reset();
    const auto h = hit(event->position().toPoint());
    if (!h || h->column != pressed.column || h->row != pressed.row || !pressed.row)
        return;
    const listing::Entry* entry = entry_at(pressed.column, *pressed.row);
    if (!entry)
        return;
    const std::string path = entry->path;
    const Col& col = strip_.columns[pressed.column];
    const QPointer<ColumnView> alive(this);
    hooks_->take_focus();
    if (!col.current) {
        // The next press starts a new count: a double click here chooses, it never opens.
        clicks_ = ClickCounter{};
        const std::string folder = col.folder;
        tab->column_into(folder, path);
        return;
    }
    std::optional<std::size_t> index;
    for (std::size_t i = 0; i < tab->items.size(); ++i) {
        if (finder::same_path(tab->items[i].path, path)) {
            index = i;
            break;
        }
    }
    if (!index) {
        viewport()->update();
        return;
    }
    tab->select_only(*index);
    if (clicks_.count() >= 2)
        open_entries(*tab, tab->selected_entries());
    if (alive)
        viewport()->update();
}

}  // namespace item_views
