#include "item_views/drag_drop.h"

#include <sys/stat.h>

#include <QDrag>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPointer>
#include <QStyleHints>
#include <QUrl>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <utility>

#include "archives/archives.h"
#include "finder/finder.h"
#include "finder/menu/operations.h"
#include "finder/places.h"
#include "finder/places/trash_can.h"
#include "finder/transfer/transfer.h"
#include "icons/icons.h"
#include "item_views/look.h"

namespace item_views::dnd {

namespace {

constexpr const char* kUriList = "text/uri-list";

// "file:///a%20b": every byte but the unreserved ones and "/" percent-encoded.
QByteArray file_url(const std::string& path) {
    return "file://" + QByteArray::fromRawData(path.data(), static_cast<qsizetype>(path.size())).toPercentEncoding("/");
}

QString qtext(const std::string& s) {
    return QString::fromUtf8(s.data(), static_cast<int>(s.size()));
}

}  // namespace

std::vector<std::string> dragged_paths(const finder::Finder& tab, std::size_t item) {
    if (item >= tab.items.size())
        return {};
    const std::string& path = tab.items[item].path;
    if (tab.selection.size() >= 2 && tab.selection.contains(path)) {
        auto all = tab.selection_paths();
        if (!all.empty())
            return all;
    }
    return {path};
}

QMimeData* mime_for(const std::vector<std::string>& paths) {
    QByteArray list;
    for (const auto& path : paths)
        list += file_url(path) + "\r\n";
    auto* mime = new QMimeData;
    mime->setData(kUriList, list);
    return mime;
}

std::vector<std::string> local_paths(const QMimeData* mime) {
    std::vector<std::string> out;
    if (!mime || !mime->hasFormat(kUriList))
        return out;
    // Read the list ourselves: QUrl would turn bytes that aren't UTF-8 into
    // replacement characters.
    for (QByteArray line : mime->data(kUriList).split('\n')) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const QUrl url = QUrl::fromEncoded(line, QUrl::StrictMode);
        if (!url.isValid() || url.scheme() != "file" || !(url.host().isEmpty() || url.host() == "localhost"))
            continue;
        QByteArray encoded_path = line.mid(line.indexOf(':') + 1);
        if (encoded_path.startsWith("//")) {
            const qsizetype slash = encoded_path.indexOf('/', 2);
            if (slash < 0)
                continue;
            encoded_path = encoded_path.mid(slash);
        }
        const QByteArray bytes = QByteArray::fromPercentEncoding(encoded_path);
        if (bytes.isEmpty() || bytes.front() != '/' || bytes.contains('\0'))
            continue;
        out.emplace_back(bytes.constData(), static_cast<size_t>(bytes.size()));
    }
    return out;
}

std::uint8_t drop_mode(Qt::KeyboardModifiers keys, Qt::DropActions offered) {
    if (!(offered & Qt::MoveAction) || (keys & Qt::ControlModifier))
        return finder::transfer::kCopy;
    if (keys & Qt::ShiftModifier)
        return finder::transfer::kMove;
    return finder::transfer::kAutomatic;
}

bool takes(const std::string& folder, const std::vector<std::string>& paths) {
    if (paths.empty() || trash::contains(folder) || archives::of(folder))
        return false;
    for (const auto& path : paths) {
        if (finder::at_or_below(folder, path))
            return false;
    }
    return true;
}

void spring_hover(finder::Finder* tab, const std::optional<std::string>& before, const std::optional<std::string>& now,
                  const QDropEvent* event) {
    if (!tab)
        return;
    if (before && (!now || !finder::same_path(*before, *now)))
        tab->spring_over(*before, false);
    if (now && event && event->source())
        tab->spring_over(*now, true);
}

void stay_in(QDragEnterEvent* event) {
    event->setDropAction(Qt::IgnoreAction);
    event->accept();
}

bool drag_distance(QPoint from, QPoint to) {
    return (to - from).manhattanLength() >= QGuiApplication::styleHints()->startDragDistance();
}

QPixmap drag_image(const std::vector<std::string>& paths, const QImage& icon, qreal scale) {
    const QString text =
        paths.size() >= 2 ? QString::number(paths.size()) + " items" : qtext(finder::last_component(paths.front()));
    QFont font;
    font.setPixelSize(12);
    const QFontMetrics metrics(font);
    const int icon_room = icon.isNull() ? 0 : 16 + 6;
    const QSize size(8 + icon_room + metrics.horizontalAdvance(text) + 8, std::max(metrics.height(), 16) + 8);
    QPixmap pixmap(size * scale);
    pixmap.setDevicePixelRatio(scale);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setOpacity(0.92);
    QPainterPath box;
    box.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)), 6, 6);
    p.fillPath(box, qcolor(palette().selection));
    if (!icon.isNull())
        p.drawImage(QRectF(8, (size.height() - 16) / 2.0, 16, 16), icon);
    p.setPen(qcolor(palette().white));
    p.setFont(font);
    p.drawText(QRect(8 + icon_room, 0, size.width() - 16 - icon_room, size.height()), Qt::AlignVCenter | Qt::AlignLeft,
               text);
    return pixmap;
}

namespace {

QPointer<finder::Finder>& dragging() {
    static QPointer<finder::Finder> tab;
    return tab;
}

}  // namespace

finder::Finder* dragging_tab() {
    return dragging().data();
}

void start_drag(QWidget* source, finder::Finder& tab, std::size_t item, icons::Icons* icons) {
    if (item >= tab.items.size())
        return;
    const listing::Entry entry = tab.items[item];
    start_drag(source, tab, entry, dragged_paths(tab, item), icons);
}

void start_drag(QWidget* source, finder::Finder& tab, const listing::Entry& entry, std::vector<std::string> paths,
                icons::Icons* icons) {
    if (paths.empty())
        return;
    struct Dragging {
        QPointer<finder::Finder> before;
        explicit Dragging(finder::Finder* tab) : before(std::exchange(dragging(), tab)) {}
        ~Dragging() { dragging() = before; }
    } during(&tab);
    auto* drag = new QDrag(source);
    drag->setMimeData(mime_for(paths));
    const qreal scale = source->devicePixelRatioF();
    QImage icon;
    if (icons) {
        if (auto got = icons->get(entry, static_cast<std::uint32_t>(std::lround(16 * scale))))
            icon = got->image;
    }
    const QPixmap image = drag_image(paths, icon, scale);
    drag->setPixmap(image);
    drag->setHotSpot(QPoint(-12, image.height() / image.devicePixelRatio() / 2));
    // Copy by default: a receiver that goes by the proposed action never
    // takes the only copy of a file away from its folder unasked. A browsed
    // archive's items are only copied out: that copy is not changed.
    const Qt::DropActions offered =
        finder::menu::in_archive(paths) ? Qt::DropActions(Qt::CopyAction) : Qt::CopyAction | Qt::MoveAction;
    drag->exec(offered, Qt::CopyAction);
}

// ---- DragLabel ------------------------------------------------------------------

DragLabel::DragLabel(const QString& text)
    : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowTransparentForInput), text_(text) {
    setObjectName("column-drag");
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_ShowWithoutActivating);
    QFont font;
    font.setPixelSize(12);
    setFont(font);
    const QFontMetrics metrics(font);
    setFixedSize(metrics.horizontalAdvance(text_) + 16, metrics.height() + 8);
}

void DragLabel::follow(QPoint global) {
    move(global + QPoint(12, -height() / 2));
}

void DragLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath box;
    box.addRoundedRect(QRectF(rect()), 6, 6);
    p.fillPath(box, QColor(0, 0, 0, 153));
    p.setPen(Qt::white);
    p.drawText(rect(), Qt::AlignCenter, text_);
}

// ---- DropZone -------------------------------------------------------------------

DropZone::DropZone(QWidget* view, finder::Finder* const* tab, TargetAt target_at)
    : view_(view), tab_(tab), target_at_(std::move(target_at)) {}

namespace {

// The action a drop into `folder` takes, shown by the pointer: a plain drop
// moves within one volume and copies across volumes (judged by the first
// item, as the items of a drag come from one folder).
void set_action(QDropEvent* event, const std::string& folder, const std::vector<std::string>& paths) {
    const auto mode = drop_mode(event->modifiers(), event->possibleActions());
    Qt::DropAction action = mode == finder::transfer::kMove ? Qt::MoveAction : Qt::CopyAction;
    if (mode == finder::transfer::kAutomatic) {
        struct stat from, to;
        const bool same = !paths.empty() && ::lstat(paths.front().c_str(), &from) == 0 &&
                          ::stat(folder.c_str(), &to) == 0 && from.st_dev == to.st_dev;
        action = same ? Qt::MoveAction : Qt::CopyAction;
    }
    if (event->possibleActions() & action)
        event->setDropAction(action);
    event->accept();
}

}  // namespace

bool answer(QDropEvent* event, const finder::Finder* tab, const std::string& folder) {
    const auto paths = local_paths(event->mimeData());
    if (!tab || !tab->takes_transfers() || !takes(folder, paths)) {
        event->ignore();
        return false;
    }
    set_action(event, folder, paths);
    return true;
}

bool drop_into(QDropEvent* event, finder::Finder* tab, const std::string& folder) {
    if (!answer(event, tab, folder))
        return false;
    tab->transfer(local_paths(event->mimeData()), folder, drop_mode(event->modifiers(), event->possibleActions()),
                  dragging_tab());
    return true;
}

bool DropZone::accept_at(QDropEvent* event) {
    finder::Finder* tab = *tab_;
    auto paths = local_paths(event->mimeData());
    auto target =
        tab && tab->takes_transfers() && !paths.empty() ? target_at_(event->position().toPoint()) : std::nullopt;
    if (!target || !takes(target->folder, paths)) {
        set_hovered(std::nullopt);
        event->ignore();
        return false;
    }
    // Items of this application spring folders open; files from elsewhere don't.
    if (event->type() != QEvent::Drop && event->source())
        tab->spring_over(target->folder, true);
    set_action(event, target->folder, paths);
    set_hovered(std::move(target));
    return true;
}

void DropZone::enter(QDragEnterEvent* event) {
    if (!accept_at(event) && *tab_ && (*tab_)->takes_transfers() && !local_paths(event->mimeData()).empty())
        stay_in(event);
}

void DropZone::move(QDragMoveEvent* event) {
    // No answer rectangle: the moves keep coming, so the target follows the
    // view when a spring opens another folder under the pointer.
    accept_at(event);
}

void DropZone::leave(QDragLeaveEvent*) {
    set_hovered(std::nullopt);
}

void DropZone::drop(QDropEvent* event) {
    if (!accept_at(event))
        return;
    const std::string folder = hovered_->folder;
    set_hovered(std::nullopt);
    auto paths = local_paths(event->mimeData());
    const auto mode = drop_mode(event->modifiers(), event->possibleActions());
    (*tab_)->transfer(paths, folder, mode, dragging_tab());
}

void DropZone::set_hovered(std::optional<Target> target) {
    const bool same = target.has_value() == hovered_.has_value() &&
                      (!target || (target->folder == hovered_->folder && target->area == hovered_->area));
    if (same)
        return;
    // Leaving a folder (or dropping on it) disarms its spring.
    if (hovered_ && *tab_ && (!target || !finder::same_path(target->folder, hovered_->folder)))
        (*tab_)->spring_over(hovered_->folder, false);
    hovered_ = std::move(target);
    view_->update();
}

void DropZone::paint(QPainter& painter) const {
    if (!hovered_)
        return;
    QColor colour = qcolor(palette().selection);
    colour.setAlphaF(colour.alphaF() * (hovered_->row ? 0.35 : 0.12));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(hovered_->area), hovered_->row ? 6 : 0, hovered_->row ? 6 : 0);
    painter.fillPath(shape, colour);
    painter.restore();
}

}  // namespace item_views::dnd
