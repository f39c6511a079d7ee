#include "tab_view/sidebar.h"

#include <QApplication>
#include <QDrag>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolTip>
#include <QVBoxLayout>

#include "finder/finder.h"
#include "item_views/drag_drop.h"
#include "item_views/look.h"
#include "macos/files.h"
#include "settings/global.h"
#include "style/tag_color.h"
#include "tab_view/drag_area.h"
#include "tab_view/popup_menu.h"
#include "ui/focus.h"

namespace tab_view {

namespace {

constexpr float kRowHeight = 28;
constexpr float kRowMargin = 8;
constexpr float kRowPadding = 8;
constexpr float kRowGap = 8;
constexpr float kRowRadius = 8;
constexpr float kIconSlot = 18;
constexpr float kDot = 11;
constexpr float kSymbolSize = 14;
constexpr float kEjectSymbol = 11;
constexpr float kEjectPadding = 4;
constexpr float kEjectRadius = 6;
constexpr float kHeaderSize = 11;
constexpr float kHeaderPadX = 16, kHeaderPadTop = 12, kHeaderPadBottom = 4;
constexpr float kRowTextSize = 13;
constexpr float kDropAlpha = 0.35f;
constexpr int kOuterPadding = 8;
constexpr int kPanelRadius = 16;
constexpr int kTopStrip = 46;
constexpr int kFooterPadX = 16, kFooterPadY = 8;
constexpr float kFooterSize = 11;

int hex(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

QColor with_alpha(QColor c, float factor) {
    c.setAlphaF(c.alphaF() * factor);
    return c;
}

std::function<finder::places::Environment()>& environment_source() {
    static std::function<finder::places::Environment()> source;
    return source;
}

std::vector<std::string> paths_of(const QMimeData* mime) {
    return mime ? item_views::dnd::local_paths(mime) : std::vector<std::string>{};
}

}  // namespace

std::vector<std::string> dropped_paths(const QByteArray& uri_list) {
    std::vector<std::string> out;
    for (QByteArray line : uri_list.split('\n')) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith('#') || !line.startsWith("file:"))
            continue;
        std::string_view rest(line.constData() + 5, static_cast<std::size_t>(line.size() - 5));
        if (rest.starts_with("//")) {
            rest.remove_prefix(2);
            auto slash = rest.find('/');
            if (slash == std::string_view::npos)
                continue;
            std::string_view host = rest.substr(0, slash);
            if (!host.empty() && host != "localhost")
                continue;  // a file on another machine
            rest.remove_prefix(slash);
        }
        if (!rest.starts_with("/"))
            continue;
        std::string path;
        bool ok = true;
        for (std::size_t i = 0; i < rest.size(); ++i) {
            if (rest[i] == '%') {
                int hi = i + 2 < rest.size() ? hex(rest[i + 1]) : -1;
                int lo = i + 2 < rest.size() ? hex(rest[i + 2]) : -1;
                if (hi < 0 || lo < 0) {
                    ok = false;
                    break;
                }
                path += static_cast<char>(hi * 16 + lo);
                i += 2;
            } else {
                path += rest[i];
            }
        }
        if (ok && path.find('\0') == std::string::npos)
            out.push_back(std::move(path));
    }
    return out;
}

void set_places_environment(std::function<finder::places::Environment()> source) {
    environment_source() = std::move(source);
}

finder::places::Environment places_environment() {
    const auto& source = environment_source();
    return source ? source() : finder::places::Environment::current();
}

// ---- PlacesList ----------------------------------------------------------------

PlacesList::PlacesList(finder::Finder* tab, QWidget* parent) : QWidget(parent), tab_(tab) {
    setObjectName("sidebar-rows");
    setFocusPolicy(Qt::TabFocus);  // a click opens its row and leaves the keys with the tab
    setAcceptDrops(true);
    setMouseTracking(true);
    connect(tab, &finder::Finder::volumes_changed, this, &PlacesList::rebuild);
    connect(tab, &finder::Finder::changed, this, qOverload<>(&QWidget::update));
    connect(tab, &finder::Finder::items_reset, this, qOverload<>(&QWidget::update));
    rebuild();
}

void PlacesList::rebuild() {
    settings::Settings defaults;
    const settings::Settings& s = settings::installed() ? settings::current() : defaults;
    sections_ = finder::places::sections(s, places_environment());
    lay_out();
    // A removed row's ring moves to the row before it in its section.
    if (key_row_ && !place(*key_row_))
        key_row_ = key_row_->index > 0 && place({key_row_->word, key_row_->index - 1})
                       ? std::optional<RowId>(RowId{key_row_->word, key_row_->index - 1})
                       : std::nullopt;
    update();
}

void PlacesList::lay_out() {
    rows_.clear();
    headers_.clear();
    const float w = static_cast<float>(width());
    const float header_h = kHeaderPadTop + kHeaderSize + 3 + kHeaderPadBottom;
    float y = 0;
    for (const auto& sec : sections_) {
        headers_.emplace_back(sec.title, QRectF(0, y, w, header_h));
        y += header_h;
        for (std::size_t i = 0; i < sec.rows.size(); ++i) {
            rows_.push_back({{sec.word, i}, QRectF(kRowMargin, y, w - 2 * kRowMargin, kRowHeight)});
            y += kRowHeight;
        }
    }
    height_ = static_cast<int>(std::ceil(y + kRowMargin));
    setMinimumHeight(height_);
    updateGeometry();
}

QSize PlacesList::sizeHint() const {
    return {180, height_};
}

QRectF PlacesList::row_rect(const RowId& id) const {
    for (const auto& r : rows_)
        if (r.id == id)
            return r.rect;
    return {};
}

QRectF PlacesList::eject_rect(const RowId& id) const {
    const auto* p = place(id);
    if (!p || !p->ejectable)
        return {};
    QRectF row = row_rect(id);
    const float side = kEjectSymbol + 2 * kEjectPadding;
    return QRectF(row.right() - kRowPadding - side, row.center().y() - side / 2, side, side);
}

QRectF PlacesList::header_rect(const std::string& title) const {
    for (const auto& [t, r] : headers_)
        if (t == title)
            return r;
    return {};
}

std::optional<PlacesList::RowId> PlacesList::row_at(QPointF pos) const {
    for (const auto& r : rows_)
        if (r.rect.contains(pos))
            return r.id;
    return std::nullopt;
}

const finder::places::Place* PlacesList::place(const RowId& id) const {
    for (const auto& sec : sections_)
        if (sec.word == id.word)
            return id.index < sec.rows.size() ? &sec.rows[id.index] : nullptr;
    return nullptr;
}

bool PlacesList::is_current(const RowId& id) const {
    const auto* p = place(id);
    return p && finder::places::is_current(*p, tab_->here(), tab_->searching);
}

bool PlacesList::jobs_listen() const {
    return tab_->takes_transfers();
}

void PlacesList::open(const RowId& id) {
    const auto* p = place(id);
    if (!p)
        return;
    if (p->loc.is_folder()) {
        std::string path = p->loc.folder;
        tab_->navigate(path);
        Q_EMIT tab_->focus_requested();
    } else {
        finder::places::Virtual v = *p->loc.place;
        tab_->go_virtual(v);
    }
}

void PlacesList::eject(const RowId& id) {
    const auto* p = place(id);
    if (!p || !p->loc.is_folder())
        return;
    // The tab's eject: it leaves a folder on the volume first, names the
    // volume in a failure and rebuilds the rows when it is done.
    tab_->eject(p->loc.folder);
}

bool PlacesList::event(QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride && own_key(static_cast<QKeyEvent*>(event))) {
        event->accept();
        return true;
    }
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        auto id = row_at(help->pos());
        if (id && eject_rect(*id).contains(help->pos()))
            QToolTip::showText(help->globalPos(), QString::fromStdString("Eject " + place(*id)->name), this);
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}

void PlacesList::mousePressEvent(QMouseEvent* event) {
    auto id = row_at(event->position());
    pressed_.reset();
    on_eject_ = false;
    if (!id)
        return;
    if (event->button() == Qt::LeftButton && eject_rect(*id).contains(event->position())) {
        event->accept();  // the row's click does not fire
        eject(*id);
        return;
    }
    if (event->button() == Qt::RightButton) {
        if (const auto* row = place(*id); row && tab_)
            show_menu(*tab_, {finder::menu::Target::Place{*row}});
        return;
    }
    if (event->button() == Qt::LeftButton) {
        pressed_ = id;
        press_pos_ = event->position();
    }
}

void PlacesList::mouseMoveEvent(QMouseEvent* event) {
    std::optional<RowId> over;
    if (auto id = row_at(event->position()); id && eject_rect(*id).contains(event->position()))
        over = id;
    if (over != hover_eject_) {
        hover_eject_ = over;
        update();
    }
    if (!pressed_ || !(event->buttons() & Qt::LeftButton))
        return;
    if ((event->position() - press_pos_).manhattanLength() < QApplication::startDragDistance())
        return;
    const auto* p = place(*pressed_);
    RowId from = *pressed_;
    pressed_.reset();
    if (!p || !p->favorite)
        return;
    auto* mime = new QMimeData;
    mime->setData(kFavoriteMime,
                  QByteArray::number(qulonglong(*p->favorite)) + "\n" + QByteArray::fromStdString(p->name));
    // The drag image: the name in white on a black label.
    QFont font = item_views::text_font(12);
    QFontMetrics fm(font);
    QString name = QString::fromStdString(p->name);
    const float scale = static_cast<float>(devicePixelRatioF());
    QSize size(fm.horizontalAdvance(name) + 16, fm.height() + 8);
    QPixmap image(size * scale);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    {
        QPainter pp(&image);
        pp.setRenderHint(QPainter::Antialiasing);
        pp.setBrush(QColor(0, 0, 0, 153));
        pp.setPen(Qt::NoPen);
        pp.drawRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)), 6, 6);
        pp.setFont(font);
        pp.setPen(Qt::white);
        pp.drawText(QRectF(QPointF(0, 0), QSizeF(size)), Qt::AlignCenter, name);
    }
    auto* drag = new QDrag(this);
    drag->setMimeData(mime);
    drag->setPixmap(image);
    (void)from;
    drag->exec(Qt::MoveAction);
}

void PlacesList::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && pressed_ && row_at(event->position()) == pressed_)
        open(*pressed_);
    pressed_.reset();
}

void PlacesList::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    if (hover_eject_) {
        hover_eject_.reset();
        update();
    }
}

bool PlacesList::own_key(const QKeyEvent* event) {
    const auto mods = event->modifiers() & ~Qt::KeypadModifier;
    switch (event->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_Home:
        case Qt::Key_End:
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
        case Qt::Key_Escape:
        case Qt::Key_Menu:
            return mods == Qt::NoModifier;
        case Qt::Key_F10:
            return mods == Qt::ShiftModifier;
        default:
            return false;
    }
}

void PlacesList::move_key_row(std::optional<RowId> to) {
    if (!to || to == key_row_)
        return;
    key_row_ = to;
    const QRect r = row_rect(*to).toAlignedRect();
    for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        if (auto* scroll = qobject_cast<QScrollArea*>(w)) {
            scroll->ensureVisible(r.center().x(), r.center().y(), 0, r.height());
            break;
        }
    }
    update();
}

void PlacesList::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    if (rows_.empty())
        return;
    if (key_row_ && place(*key_row_)) {
        update();
        return;
    }
    // The ring starts on the place the tab shows, else on the first row.
    std::optional<RowId> start = rows_.front().id;
    for (const auto& r : rows_) {
        if (is_current(r.id)) {
            start = r.id;
            break;
        }
    }
    key_row_.reset();
    move_key_row(start);
}

void PlacesList::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
}

void PlacesList::keyPressEvent(QKeyEvent* event) {
    if (!own_key(event) || rows_.empty()) {
        QWidget::keyPressEvent(event);
        return;
    }
    std::size_t at = 0;
    for (std::size_t i = 0; i < rows_.size(); ++i)
        if (key_row_ && rows_[i].id == *key_row_)
            at = i;
    switch (event->key()) {
        case Qt::Key_Up:
            move_key_row(rows_[at > 0 ? at - 1 : 0].id);
            break;
        case Qt::Key_Down:
            move_key_row(rows_[std::min(at + 1, rows_.size() - 1)].id);
            break;
        case Qt::Key_Home:
            move_key_row(rows_.front().id);
            break;
        case Qt::Key_End:
            move_key_row(rows_.back().id);
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            if (key_row_) {
                const RowId id = *key_row_;
                open(id);
                Q_EMIT tab_->focus_requested();
            }
            break;
        case Qt::Key_Escape:
            Q_EMIT tab_->focus_requested();
            break;
        default:  // the Menu key, Shift+F10
            if (const auto* row = key_row_ ? place(*key_row_) : nullptr) {
                const QPoint corner = mapToGlobal(row_rect(*key_row_).bottomLeft().toPoint() + QPoint(16, 1));
                show_menu(*tab_, {finder::menu::Target::Place{*row}}, macos::ScreenPoint{corner.x(), corner.y()});
            }
            break;
    }
    event->accept();
}

PlacesList::DropAt PlacesList::drop_at(QPointF pos, const QMimeData* mime) const {
    if (!mime)
        return {};
    if (mime->hasFormat(kFavoriteMime)) {
        auto id = row_at(pos);
        const auto* p = id ? place(*id) : nullptr;
        return p && p->favorite ? DropAt{DropKind::Reorder, id} : DropAt{};
    }
    if (!mime->hasFormat("text/uri-list"))
        return {};
    if (header_rect("Favorites").contains(pos))
        return {DropKind::Favorites, std::nullopt};
    auto id = row_at(pos);
    const auto* p = id ? place(*id) : nullptr;
    if (!p)
        return {};
    if (p->loc.place && p->loc.place->kind == finder::places::VirtualKind::Trash)
        return {DropKind::Trash, id};
    if (p->loc.is_folder() && jobs_listen() && item_views::dnd::takes(p->loc.folder, paths_of(mime)))
        return {DropKind::Folder, id};
    return {};
}

void PlacesList::dragEnterEvent(QDragEnterEvent* event) {
    dragMoveEvent(event);
    const QMimeData* mime = event->mimeData();
    if (!event->isAccepted() && mime && (mime->hasFormat(kFavoriteMime) || mime->hasFormat("text/uri-list")))
        item_views::dnd::stay_in(event);
}

std::optional<std::string> PlacesList::drop_folder(const DropAt& at) const {
    const auto* p = at.kind == DropKind::Folder && at.row ? place(*at.row) : nullptr;
    return p ? std::optional<std::string>(p->loc.folder) : std::nullopt;
}

void PlacesList::dragMoveEvent(QDragMoveEvent* event) {
    DropAt at = drop_at(event->position(), event->mimeData());
    item_views::dnd::spring_hover(tab_, drop_folder(drop_), drop_folder(at), event);
    if (at.kind != drop_.kind || at.row != drop_.row) {
        drop_ = at;
        update();
    }
    if (at.kind == DropKind::None) {
        event->ignore();
        return;
    }
    if (at.kind == DropKind::Folder) {
        item_views::dnd::answer(event, tab_, place(*at.row)->loc.folder);
        return;
    }
    event->accept();
}

void PlacesList::dragLeaveEvent(QDragLeaveEvent*) {
    item_views::dnd::spring_hover(tab_, drop_folder(drop_), std::nullopt, nullptr);
    drop_ = {};
    update();
}

void PlacesList::dropEvent(QDropEvent* event) {
    DropAt at = drop_at(event->position(), event->mimeData());
    item_views::dnd::spring_hover(tab_, drop_folder(drop_), std::nullopt, nullptr);
    drop_ = {};
    update();
    const auto* p = at.row ? place(*at.row) : nullptr;
    switch (at.kind) {
        case DropKind::None:
            event->ignore();
            return;
        case DropKind::Reorder: {
            QByteArray data = event->mimeData()->data(kFavoriteMime);
            bool ok = false;
            std::size_t from = data.left(data.indexOf('\n')).toULongLong(&ok);
            if (ok && p && p->favorite)
                finder::places::move_favorite(from, *p->favorite, places_environment());
            break;
        }
        case DropKind::Favorites: {
            auto folders = finder::places::folders_among(paths_of(event->mimeData()));
            if (!folders.empty())
                finder::places::add_to_sidebar(folders, places_environment());
            break;
        }
        case DropKind::Trash: {
            // Items dragged from a tab go to the Trash as that tab's action:
            // its Ctrl+Z puts them back.
            finder::Finder* acting = item_views::dnd::dragging_tab();
            (acting ? acting : tab_)->trash(paths_of(event->mimeData()));
            break;
        }
        case DropKind::Folder:
            item_views::dnd::drop_into(event, tab_, p->loc.folder);
            return;
    }
    event->acceptProposedAction();
}

void PlacesList::paintEvent(QPaintEvent*) {
    if (std::abs(static_cast<float>(width()) - (rows_.empty() ? 0.f : rows_.front().rect.width() + 2 * kRowMargin)) >
        0.5f)
        lay_out();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto& pal = item_views::palette();
    const float scale = static_cast<float>(devicePixelRatioF());
    QFont header_font = item_views::text_font(kHeaderSize, 600);
    QFont row_font = item_views::text_font(kRowTextSize);
    for (const auto& [title, r] : headers_) {
        const bool target = drop_.kind == DropKind::Favorites && title == "Favorites";
        p.setFont(header_font);
        p.setPen(item_views::qcolor(target ? pal.accent : pal.text_secondary));
        p.drawText(r.adjusted(kHeaderPadX, kHeaderPadTop, -kHeaderPadX, -kHeaderPadBottom),
                   Qt::AlignLeft | Qt::AlignVCenter, QString::fromStdString(title));
    }
    for (const auto& slot : rows_) {
        const auto* place = this->place(slot.id);
        if (!place)
            continue;
        const QRectF r = slot.rect;
        if (is_current(slot.id)) {
            p.setPen(Qt::NoPen);
            p.setBrush(item_views::qcolor(pal.overlay_strong));
            p.drawRoundedRect(r, kRowRadius, kRowRadius);
        }
        if (hasFocus() && key_row_ == slot.id)
            ui::paint_focus_ring(p, r, kRowRadius, item_views::qcolor(pal.accent));
        if (drop_.row == slot.id && (drop_.kind == DropKind::Trash || drop_.kind == DropKind::Folder)) {
            p.setPen(Qt::NoPen);
            p.setBrush(with_alpha(item_views::qcolor(pal.selection), kDropAlpha));
            p.drawRoundedRect(r, kRowRadius, kRowRadius);
        }
        if (drop_.row == slot.id && drop_.kind == DropKind::Reorder)
            p.fillRect(QRectF(r.left(), r.top(), r.width(), 2), item_views::qcolor(pal.accent));
        QRectF icon(r.left() + kRowPadding, r.top(), kIconSlot, r.height());
        if (place->tag_color != 0) {
            auto color = style::tag_color(place->tag_color);
            p.setPen(Qt::NoPen);
            p.setBrush(item_views::qcolor(color ? *color : pal.text_tertiary));
            p.drawEllipse(QRectF(icon.center().x() - kDot / 2, icon.center().y() - kDot / 2, kDot, kDot));
        } else {
            item_views::draw_symbol(p, icon, place->icon, item_views::qcolor(pal.text), kSymbolSize, 0, scale);
        }
        float right = r.right() - kRowPadding;
        if (place->ejectable) {
            QRectF eject = eject_rect(slot.id);
            if (hover_eject_ == slot.id) {
                p.setPen(Qt::NoPen);
                p.setBrush(item_views::qcolor(pal.overlay_strong));
                p.drawRoundedRect(eject, kEjectRadius, kEjectRadius);
            }
            item_views::draw_symbol(p, eject, "eject", item_views::qcolor(pal.text_secondary), kEjectSymbol, 0.23f,
                                    scale);
            right = eject.left() - kRowGap;
        }
        QRectF text(icon.right() + kRowGap, r.top(), std::max(0.f, static_cast<float>(right - icon.right() - kRowGap)),
                    r.height());
        p.setFont(row_font);
        p.setPen(item_views::qcolor(pal.text));
        QFontMetrics fm(row_font);
        p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                   fm.elidedText(QString::fromStdString(place->name), Qt::ElideRight, static_cast<int>(text.width())));
    }
}

// ---- Sidebar -------------------------------------------------------------------

Sidebar::Sidebar(finder::Finder* tab, QWidget* parent) : QWidget(parent), tab_(tab) {
    setObjectName("sidebar-column");
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(kOuterPadding, kOuterPadding, kOuterPadding, kOuterPadding);
    auto* panel = new QWidget(this);
    panel->setObjectName("sidebar");
    panel->setAccessibleName("Sidebar");
    outer->addWidget(panel);
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(1, 0, 1, 1);
    column->setSpacing(0);
    top_ = new DragArea("sidebar-top", panel);
    top_->setFixedHeight(kTopStrip);
    column->addWidget(top_);
    auto* scroll = new QScrollArea(panel);
    scroll->setObjectName("sidebar-places");
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus);  // the rows take the keys
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    // A thin bar over the panel's colour instead of the style's wide one.
    const QString thumb = item_views::qcolor(item_views::palette().text_tertiary).name(QColor::HexArgb);
    scroll->verticalScrollBar()->setStyleSheet(
        "QScrollBar:vertical { width: 7px; background: transparent; margin: 2px 2px 2px 0; }"
        "QScrollBar::handle:vertical { background: " +
        thumb +
        "; border-radius: 2px; min-height: 24px; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }");
    places_ = new PlacesList(tab, scroll);
    places_->setAutoFillBackground(false);
    scroll->setWidget(places_);
    column->addWidget(scroll, 1);
    footer_ = new QLabel(panel);
    footer_->setObjectName("sidebar-footer");
    footer_->setContentsMargins(kFooterPadX, kFooterPadY, kFooterPadX, kFooterPadY);
    footer_->setFont(item_views::text_font(kFooterSize));
    footer_->setWordWrap(true);
    column->addWidget(footer_);
    connect(tab, &finder::Finder::changed, this, &Sidebar::refresh_footer);
    connect(tab, &finder::Finder::index_status_changed, this,
            [this] { footer_->setText(QString::fromStdString(tab_->index_status)); });
    if (settings::installed())
        settings_observer_ = settings::observe([this] { places_->rebuild(); });
    refresh_footer();
}

Sidebar::~Sidebar() {
    if (settings_observer_)
        settings::unobserve(settings_observer_);
}

QString Sidebar::footer_text() const {
    return footer_->text();
}

void Sidebar::refresh_footer() {
    footer_->setStyleSheet("color: " + item_views::qcolor(item_views::palette().text_tertiary).name(QColor::HexArgb));
    footer_->setText(QString::fromStdString(tab_->index_status));
}

void Sidebar::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The footer's colour is set, not taken from the palette: it follows a flip.
    if (event->type() == QEvent::PaletteChange)
        refresh_footer();
}

void Sidebar::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The window manager's title bar already moves the window.
    top_->setVisible(window()->windowFlags().testFlag(Qt::FramelessWindowHint));
}

void Sidebar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto& pal = item_views::palette();
    p.fillRect(rect(), item_views::qcolor(pal.background));
    QRectF panel =
        QRectF(rect()).adjusted(kOuterPadding + 0.5, kOuterPadding + 0.5, -kOuterPadding - 0.5, -kOuterPadding - 0.5);
    p.setPen(QPen(item_views::qcolor(pal.overlay), 1));
    p.setBrush(item_views::qcolor(pal.surface));
    p.drawRoundedRect(panel, kPanelRadius, kPanelRadius);
}

}  // namespace tab_view
