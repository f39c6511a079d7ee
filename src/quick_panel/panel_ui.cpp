// The launcher panel's view.

#include "quick_panel/panel_ui.h"

#include <QApplication>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QHash>
#include <QIcon>
#include <QImageReader>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QWheelEvent>
#include <algorithm>
#include <chrono>
#include <cmath>

#include "clips/history.h"
#include "item_views/look.h"
#include "item_views/pieces.h"
#include "listing/entry.h"
#include "native/desktop_entry.h"
#include "quick_panel/caps.h"
#include "quick_panel/frame.h"
#include "quick_panel/layout.h"
#include "quick_panel/motion.h"
#include "quick_panel/rows.h"
#include "quick_panel/text.h"
#include "settings/global.h"
#include "style/appearance_ui.h"
#include "style/color.h"
#include "style/symbol.h"

namespace quick_panel {

namespace {

constexpr float kRem = 16;
constexpr float kPad = 18;

QColor qc(const style::Hsla& c, float alpha_factor = 1) {
    style::Hsla h = c;
    h.a *= alpha_factor;
    return style::to_qcolor(h);
}

QString qs(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// An emoji as drawn with the colour emoji font first. That font has no glyph
// for the emoji presentation selector U+FE0F, so Qt hands the selector to a
// fallback font and splits the text there: a sequence such as 👩‍❤️‍👨 would
// be shaped in pieces and draw as three glyphs. The colour font comes first
// anyway, so the selector adds nothing.
QString emoji_text(std::string_view text) {
    QString s = qs(text);
    s.remove(QChar(0xFE0F));
    return s;
}

// The picture of an image clip: a recorded one lies in the Clipboard folder
// under its file name, a capture at its absolute path.
QImage clip_picture(const clips::Clip& clip) {
    const auto path = clips::image(clip);
    return path ? QImage(QString::fromStdString(path->string())) : QImage();
}

QColor warning(bool dark) {
    return style::to_qcolor(style::hex(dark ? 0xFF453A : 0xD70015));
}

// Text elided to a width on one line.
QString elided(const QFontMetricsF& m, const QString& text, float width) {
    QString one = text;
    one.replace('\n', ' ');
    return m.elidedText(one, Qt::ElideRight, std::max(0.0f, width));
}

// Icons of files and applications, cached per path and size.
QPixmap file_icon(const std::string& path, bool desktop_entry, int px) {
    static QHash<QString, QPixmap> cache;
    const QString key = qs(path) + QString::number(px) + (desktop_entry ? "d" : "f");
    if (auto it = cache.find(key); it != cache.end())
        return *it;
    QIcon icon;
    if (desktop_entry) {
        if (auto entry = desktop_entry::read(path)) {
            if (auto name = entry->get("Icon")) {
                const QString n = qs(*name);
                icon = n.startsWith('/') ? QIcon(n) : QIcon::fromTheme(n);
            }
        }
        if (icon.isNull())
            icon = QIcon::fromTheme("application-x-executable");
    } else {
        static QFileIconProvider provider;
        icon = provider.icon(QFileInfo(qs(path)));
    }
    QPixmap pixmap = icon.pixmap(px, px);
    if (cache.size() > 500)
        cache.clear();
    cache.insert(key, pixmap);
    return pixmap;
}

std::string ago_text(std::uint64_t at) {
    const auto now = static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count());
    const std::uint64_t s = now > at ? now - at : 0;
    if (s < 60)
        return "now";
    if (s < 3600)
        return std::to_string(s / 60) + "m";
    if (s < 86400)
        return std::to_string(s / 3600) + "h";
    return std::to_string(s / 86400) + "d";
}

std::string key_name(const QKeyEvent* e) {
    switch (e->key()) {
        case Qt::Key_Left:
            return "left";
        case Qt::Key_Right:
            return "right";
        case Qt::Key_Up:
            return "up";
        case Qt::Key_Down:
            return "down";
        case Qt::Key_Backspace:
            return "backspace";
        case Qt::Key_Delete:
            return "delete";
        case Qt::Key_Home:
            return "home";
        case Qt::Key_End:
            return "end";
        case Qt::Key_PageUp:
            return "pageup";
        case Qt::Key_PageDown:
            return "pagedown";
        case Qt::Key_Space:
            return "space";
        default:
            break;
    }
    if (e->key() >= Qt::Key_A && e->key() <= Qt::Key_Z)
        return std::string(1, static_cast<char>('a' + (e->key() - Qt::Key_A)));
    if (e->key() >= Qt::Key_0 && e->key() <= Qt::Key_9)
        return std::string(1, static_cast<char>('0' + (e->key() - Qt::Key_0)));
    return e->text().toLower().toStdString();
}

}  // namespace

PanelView::PanelView(QuickPanel* panel, QWidget* parent) : QWidget(parent), panel_(panel) {
    panel_->setParent(this);
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    field_ = new QLineEdit(this);
    field_->setObjectName("query");
    field_->setFrame(false);
    field_->installEventFilter(this);
    qApp->installEventFilter(this);
    // The panel takes the focus on its field.
    setFocusProxy(field_);
    clock_.start();
    ticker_.setInterval(33);
    connect(&ticker_, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    connect(field_, &QLineEdit::textEdited, this, [this](const QString& text) { panel_->type(text.toStdString()); });
    connect(panel_, &QuickPanel::query_replaced, this, [this] {
        const QString text = qs(panel_->query);
        if (field_->text() != text)
            field_->setText(text);
    });
    connect(panel_, &QuickPanel::changed, this, &PanelView::refresh);
    icons_ = std::make_unique<icons::Icons>();
    QPointer<PanelView> self(this);
    icons_->inbox()->set_wake([self] {
        QMetaObject::invokeMethod(
            qApp,
            [self] {
                if (!self)
                    return;
                for (auto& done : self->icons_->inbox()->take_all())
                    self->icons_->finish(std::move(done));
                self->update();
            },
            Qt::QueuedConnection);
    });
    refresh();
}

PanelView::~PanelView() {
    icons_->inbox()->set_wake({});
}

void PanelView::refresh() {
    const auto appearance = style::system_appearance();
    palette_ = style::window_palette(appearance);
    dark_ = style::is_dark(appearance);
    font_ = quick_panel::font(settings::current());
    QFont f = font_.family.empty() ? QApplication::font() : QFont(qs(font_.family));
    f.setPixelSize(static_cast<int>(font_.size));
    field_->setFont(f);
    QPalette fp = field_->palette();
    fp.setColor(QPalette::Base, Qt::transparent);
    fp.setColor(QPalette::Text, qc(palette_.text));
    fp.setColor(QPalette::PlaceholderText, qc(palette_.text, 0.36f));
    field_->setPalette(fp);
    field_->setPlaceholderText(qs(placeholder(static_cast<uint8_t>(panel_->mode))));
    if (loading())
        ticker_.start();
    else
        ticker_.stop();
    place_field();
    update_fit();
    update();
}

bool PanelView::loading() const {
    for (const Item& item : panel_->items) {
        if (item.is<Item::Pending>())
            return true;
        if (const auto* c = item.as<Item::Card>(); c && c->card.pending)
            return true;
    }
    return false;
}

bool PanelView::two_panes() const {
    const auto m = static_cast<uint8_t>(panel_->mode);
    return (m == 1 || m == 3) && !panel_->items.empty() && !panel_->actions_at;
}

bool PanelView::is_package(std::size_t row) const {
    if (row >= panel_->items.size())
        return false;
    const auto* f = panel_->items[row].as<Item::File>();
    return f && f->entry.is_dir && listing::is_package(f->entry.path);
}

std::optional<std::string> PanelView::message_text() const {
    MessageFacts facts;
    facts.notice = panel_->notice;
    facts.has_rows = !panel_->items.empty();
    facts.mode = static_cast<uint8_t>(panel_->mode);
    facts.query_empty = trimmed(panel_->query).empty();
    facts.clipboard_history = settings::current().clipboard_history;
    return message(facts);
}

PanelView::Geometry PanelView::geometry() const {
    Geometry g;
    const float w = static_cast<float>(width());
    const float search = font_.size + 34;
    std::optional<size_t> actions;
    if (panel_->actions_at)
        actions = panel_->actions().size();
    g.list_height = list_height(actions, static_cast<uint8_t>(panel_->mode), lines_height(panel_->lines), cap());
    g.search = QRectF(0, 0, w, search);
    g.list = QRectF(0, search + kRem / 4, w, g.list_height);
    const float after_list = search + g.list_height + kRem / 2;
    g.message = message_text() ? QRectF(0, after_list, w, kMessageHeight) : QRectF(0, after_list, w, 0);
    g.footer =
        QRectF(0, std::max<float>(static_cast<float>(height()) - kFooterHeight, static_cast<float>(g.message.bottom())),
               w, kFooterHeight);
    return g;
}

float PanelView::cap() const {
    return list_cap(room_, message_text().has_value(), font_.size);
}

void PanelView::set_room(float room) {
    room_ = room;
    update_fit();
    update();
}

void PanelView::update_fit() {
    std::optional<size_t> actions;
    if (panel_->actions_at)
        actions = panel_->actions().size();
    panel_->viewport = cap();
    const float list =
        list_height(actions, static_cast<uint8_t>(panel_->mode), lines_height(panel_->lines), panel_->viewport);
    const float h = panel_height(message_text().has_value(), list, font_.size);
    const bool fitted_before = fitted_;
    const float before = fit_height_;
    fitted_ = true;
    fit_height_ = h;
    if (needs_fit(before, h, fitted_before))
        Q_EMIT fit(static_cast<int>(std::lround(h)));
}

void PanelView::place_field() {
    const float search = font_.size + 34;
    const float left = placeholder_left(static_cast<uint8_t>(panel_->mode));
    const float line = std::round(font_.size * 1.3f);
    const float field_h = line + 8;
    float right = static_cast<float>(width()) - kPad;
    if (panel_->mode != Mode::Normal)
        right -= 150;  // the mode title and its key
    else
        right -= 60;  // room for the "tab" key of a ghost
    field_->setGeometry(QRectF(left, (search - field_h) / 2, std::max(40.0f, right - left), field_h).toRect());
}

void PanelView::resizeEvent(QResizeEvent*) {
    place_field();
}

Footer PanelView::current_footer() const {
    const auto actions = panel_->actions();
    FooterFacts facts;
    facts.items = &panel_->items;
    facts.selected = panel_->selected;
    facts.actions_at = panel_->actions_at;
    facts.confirming = panel_->confirming;
    facts.actions = &actions;
    facts.front_app = panel_->front_app;
    facts.paste_on_return = settings::current().paste_on_return;
    facts.is_package_folder = is_package(panel_->selected);
    return footer(facts);
}

std::pair<QString, QString> PanelView::footer_texts() const {
    const Footer f = current_footer();
    return {qs(f.enter), f.secondary ? qs(f.secondary->first) : QString()};
}

// ---- painting

void PanelView::paintEvent(QPaintEvent*) {
    hits_.clear();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF all = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(all, kCornerRadius, kCornerRadius);
    // The window is opaque: the page colour under the panel's own tint.
    p.fillPath(shape, qc(palette_.background));
    p.fillPath(shape, qc(palette_.surface, dark_ ? 0.68f : 0.5f));
    p.setPen(QPen(qc(palette_.glass_border), 1));
    p.drawPath(shape);
    p.setClipPath(shape);

    QFont base = font_.family.empty() ? QApplication::font() : QFont(qs(font_.family));
    base.setPixelSize(14);
    p.setFont(base);

    const Geometry g = geometry();
    paint_search(p, g.search);
    if (panel_->actions_at)
        paint_actions(p, g.list);
    else if (two_panes())
        paint_preview(p, g.list);
    else
        paint_list(p, g.list);
    if (auto text = message_text(); text && g.message.height() > 0) {
        p.setPen(qc(palette_.text_secondary));
        p.setFont(base);
        p.drawText(g.message.adjusted(kPad, 0, -kPad, 0), Qt::AlignVCenter | Qt::AlignLeft,
                   elided(QFontMetricsF(base), qs(*text), static_cast<float>(g.message.width()) - 2 * kPad));
    }
    paint_footer(p, g.footer);
}

void PanelView::paint_tile(QPainter& p, std::string_view symbol, unsigned tint, const QRectF& box) {
    const TileColors colors = tile_colors(tint);
    QLinearGradient gradient(box.topLeft(), box.bottomLeft());
    gradient.setColorAt(0, qc(colors.top));
    gradient.setColorAt(1, qc(colors.bottom));
    QPainterPath path;
    path.addRoundedRect(box, 5, 5);
    p.fillPath(path, gradient);
    item_views::draw_symbol(p, box, symbol, Qt::white, 11, 0.3f, static_cast<float>(devicePixelRatioF()));
}

void PanelView::paint_icon(QPainter& p, const Item& item, const QRectF& box) {
    const int px = static_cast<int>(std::lround(20 * devicePixelRatioF()));
    auto pixmap = [&](const QPixmap& pm) {
        if (!pm.isNull())
            p.drawPixmap(box.toRect(), pm);
    };
    auto symbol = [&](std::string_view name, unsigned tint) {
        item_views::draw_symbol(p, box, name, style::to_qcolor(style::hex(tint)), 16, 0,
                                static_cast<float>(devicePixelRatioF()));
    };
    switch (item.kind()) {
        case Item::Kind::Answer:
        case Item::Kind::Unfinished:
            if (const auto t = tile(item))
                paint_tile(p, t->symbol, t->tint, box);
            break;
        case Item::Kind::Command: {
            const auto& icon = item.as<Item::Command>()->command.icon.value;
            if (const auto t = tile(item))
                paint_tile(p, t->symbol, t->tint, box);
            else if (const auto* path = std::get_if<commands::Icon::Path>(&icon)) {
                if (QFileInfo::exists(qs(path->path)))
                    pixmap(file_icon(path->path, path->path.ends_with(".desktop"), px));
                else
                    paint_tile(p, "gearshape.fill", 0xFF453A, box);
            }
            break;
        }
        case Item::Kind::App: {
            const auto& e = item.as<Item::App>()->entry;
            pixmap(file_icon(e.path, e.path.ends_with(".desktop"), px));
            if (panel_->running.count(e.path)) {
                p.setPen(Qt::NoPen);
                p.setBrush(qc(palette_.text_secondary));
                p.drawEllipse(QRectF(box.left() + 8.5, box.bottom() + 5 - 3, 3, 3));
            }
            break;
        }
        case Item::Kind::File: {
            const auto& e = item.as<Item::File>()->entry;
            std::optional<QImage> image;
            if (auto got = icons_->get(e, static_cast<std::uint32_t>(px)))
                image = std::move(got->image);
            item_views::draw_file_image(p, box, image, e, qc(palette_.accent), 20,
                                        static_cast<float>(devicePixelRatioF()));
            break;
        }
        case Item::Kind::Clip: {
            const auto& what = item.as<Item::Clip>()->clip.what.value;
            if (std::holds_alternative<clips::What::Text>(what))
                symbol("text.alignleft", 0x30D158);
            else if (std::holds_alternative<clips::What::Link>(what))
                symbol("link", 0x0A84FF);
            else if (const auto* f = std::get_if<clips::What::Files>(&what)) {
                if (!f->paths.empty() && QFileInfo::exists(qs(f->paths[0])))
                    pixmap(file_icon(f->paths[0], false, px));
                else
                    symbol("doc", 0x30D158);
            } else {
                const QImage picture = clip_picture(item.as<Item::Clip>()->clip);
                if (picture.isNull()) {
                    symbol("photo", 0x30D158);
                } else {
                    QPainterPath round;
                    round.addRoundedRect(box, 4, 4);
                    p.save();
                    p.setClipPath(round, Qt::IntersectClip);
                    p.drawImage(box, picture);
                    p.restore();
                }
            }
            break;
        }
        case Item::Kind::Emoji: {
            // The colour emoji font first: the text font may have a plain
            // outline for some of them.
            QFont f = p.font();
            f.setFamilies({QStringLiteral("Noto Color Emoji"), f.family()});
            f.setPixelSize(18);
            p.save();
            p.setFont(f);
            p.drawText(box.adjusted(-4, -4, 4, 4), Qt::AlignCenter, emoji_text(item.as<Item::Emoji>()->emoji->text));
            p.restore();
            break;
        }
        case Item::Kind::Repo: {
            const auto& root = item.as<Item::Repo>()->repo.root;
            if (QFileInfo::exists(qs(root)))
                pixmap(file_icon(root, false, px));
            else
                symbol("arrow.triangle.branch", 0xA2845E);
            break;
        }
        case Item::Kind::Pending: {
            const auto t = tile(item);
            p.save();
            p.setOpacity(breathing(progress(clock_.elapsed(), kBreathingMs)));
            paint_tile(p, t->symbol, t->tint, box);
            p.restore();
            break;
        }
        case Item::Kind::Card:
            break;
    }
}

float PanelView::paint_caps(QPainter& p, const std::vector<std::string>& caps, float right, float cy) {
    QFont f = QApplication::font();
    f.setPixelSize(11);
    const QFontMetricsF m(f);
    float x = right;
    p.save();
    p.setFont(f);
    for (auto it = caps.rbegin(); it != caps.rend(); ++it) {
        const QString text = qs(*it);
        const float w = std::max(20.0f, static_cast<float>(m.horizontalAdvance(text)) + 10);
        const QRectF cap(x - w, cy - 10, w, 20);
        QPainterPath path;
        path.addRoundedRect(cap, 5, 5);
        p.fillPath(path, qc(palette_.text, 0.07f));
        p.setPen(qc(palette_.text_secondary));
        p.drawText(cap, Qt::AlignCenter, text);
        x -= w + 3;
    }
    p.restore();
    return caps.empty() ? right : x + 3;
}

void PanelView::paint_search(QPainter& p, const QRectF& box) {
    p.save();
    p.setPen(QPen(qc(palette_.separator), 1));
    p.drawLine(QPointF(box.left(), box.bottom() - 0.5), QPointF(box.right(), box.bottom() - 0.5));
    const auto mode = static_cast<uint8_t>(panel_->mode);
    // Loading strip.
    if (loading() && !panel_->actions_at) {
        const float w = static_cast<float>(box.width());
        const float left = static_cast<float>(loading_left(progress(clock_.elapsed(), kLoadingMs))) * w;
        const QRectF bar(left, box.bottom() - 1, w * 0.4f, 2);
        QLinearGradient g(bar.topLeft(), bar.topRight());
        g.setColorAt(0, qc(palette_.accent, 0));
        g.setColorAt(0.5, qc(palette_.accent));
        g.setColorAt(1, qc(palette_.accent, 0));
        p.fillRect(bar, g);
    }
    // Back button and mode title.
    if (mode >= 1 && mode <= 3) {
        const QRectF back(kPad, box.center().y() - 14, 28, 28);
        QPainterPath path;
        path.addRoundedRect(back, 7, 7);
        p.save();
        p.setOpacity(back_opacity());
        p.fillPath(path, qc(palette_.overlay_strong));
        item_views::draw_symbol(p, back, "arrow.left", qc(palette_.text_secondary), 13, 0.3f,
                                static_cast<float>(devicePixelRatioF()));
        p.restore();
        hits_.push_back({back, Hit::Back, 0});
        const float x =
            paint_caps(p, {"esc"}, static_cast<float>(box.right()) - kPad, static_cast<float>(box.center().y()));
        QFont f = QApplication::font();
        f.setPixelSize(12);
        p.setFont(f);
        p.setPen(qc(palette_.text_secondary));
        p.drawText(QRectF(x - 208, box.top(), 200, box.height()), Qt::AlignVCenter | Qt::AlignRight,
                   qs(mode_title(mode)));
    }
    // Ghost completion: the field's text, transparent, then the rest dimmed.
    GhostFacts facts;
    facts.mode = mode;
    facts.actions_open = panel_->actions_at.has_value();
    facts.composing = composing_;
    facts.query = panel_->query;
    facts.hint = panel_->hint;
    facts.items = &panel_->items;
    facts.selected = panel_->selected;
    const char* home = std::getenv("HOME");
    facts.home = home ? home : "";
    facts.is_package_folder = is_package(panel_->selected);
    if (auto rest = ghost(facts)) {
        const QFontMetricsF m(field_->font());
        const QRect inner = field_->contentsRect();
        const float x = static_cast<float>(field_->x() + inner.x() + 2 + m.horizontalAdvance(field_->text()));
        p.setFont(field_->font());
        p.setPen(qc(palette_.text, 0.36f));
        p.drawText(QRectF(x, field_->y(), box.right() - x - 60, field_->height()), Qt::AlignVCenter | Qt::AlignLeft,
                   qs(*rest));
        paint_caps(p, {"tab"}, static_cast<float>(box.right()) - kPad, static_cast<float>(box.center().y()));
    }
    p.restore();
}

void PanelView::paint_list(QPainter& p, const QRectF& box) {
    p.save();
    p.setClipRect(box, Qt::IntersectClip);
    const Lines& lines = panel_->lines;
    float y = static_cast<float>(box.top()) - panel_->list.offset;
    for (std::size_t i = std::min(panel_->list.line, lines.size()); i < lines.size() && y < box.bottom(); ++i) {
        const float h = lines[i].height();
        paint_line(p, lines[i], QRectF(box.left(), y, box.width(), h));
        y += h;
    }
    p.restore();
}

void PanelView::paint_line(QPainter& p, const Line& line, const QRectF& box) {
    if (const auto* h = std::get_if<Line::Header>(&line.value)) {
        QFont f = p.font();
        f.setPixelSize(12);
        f.setWeight(QFont::Medium);
        p.save();
        p.setFont(f);
        p.setPen(qc(palette_.text_secondary));
        p.drawText(box.adjusted(kPad, 0, -kPad, -6), Qt::AlignBottom | Qt::AlignLeft, qs(h->title.str()));
        p.restore();
    } else if (const auto* r = std::get_if<Line::Row>(&line.value)) {
        if (r->index < panel_->items.size() && !panel_->items[r->index].is<Item::Card>())
            paint_row(p, r->index, box);
    } else if (const auto* s = std::get_if<Line::Sized>(&line.value)) {
        if (s->index < panel_->items.size() && panel_->items[s->index].is<Item::Card>())
            paint_card(p, s->index, box);
    } else if (const auto* g = std::get_if<Line::Grid>(&line.value)) {
        paint_grid(p, *g, box);
    }
}

void PanelView::paint_row(QPainter& p, std::size_t row, const QRectF& line) {
    const Item& item = panel_->items[row];
    const QRectF box = line.adjusted(kRem / 2, 0, -kRem / 2, 0);
    const bool selected = row == panel_->selected;
    const bool confirming = panel_->confirming == row;
    p.save();
    if (selected) {
        QPainterPath path;
        path.addRoundedRect(box, 8, 8);
        p.fillPath(path, confirming ? QColor(warning(dark_).red(), warning(dark_).green(), warning(dark_).blue(), 36)
                                    : qc(palette_.text, dark_ ? 0.11f : 0.07f));
    }
    const QRectF icon(box.left() + 10, box.center().y() - 10, 20, 20);
    paint_icon(p, item, icon);
    float x = static_cast<float>(icon.right()) + 10;
    float right = static_cast<float>(box.right()) - 10;

    QFont small = p.font();
    small.setPixelSize(13);
    const QFontMetricsF sm(small);
    // Right label, then key caps; a row that asks its question gives the
    // label's room to the question.
    std::string label =
        item.is<Item::Clip>() ? ago_text(item.as<Item::Clip>()->clip.at) : right_label(item, is_package(row));
    if (confirming)
        label.clear();
    if (!label.empty()) {
        const QString text = qs(label);
        const float w = static_cast<float>(sm.horizontalAdvance(text));
        p.setFont(small);
        p.setPen(qc(palette_.text_secondary));
        p.drawText(QRectF(right - w, box.top(), w, box.height()), Qt::AlignVCenter | Qt::AlignRight, text);
        right -= w + 10;
    }
    // A command's shortcut or keyword; a row that asks its question gives
    // their room to the question too.
    QStringList caps;
    if (const auto* command = item.as<Item::Command>(); command && !confirming && settings::installed()) {
        const auto keys = command_caps(command->command.run, settings::current());
        for (const auto& k : keys)
            caps << qs(k);
        if (!keys.empty())
            right = paint_caps(p, keys, right, static_cast<float>(box.center().y())) - 10;
    }
    QFont title_font = font_.family.empty() ? QApplication::font() : QFont(qs(font_.family));
    title_font.setPixelSize(14);
    p.setFont(title_font);
    const QFontMetricsF m(title_font);
    std::string subtitle;
    bool dim_title_suffix = false;
    switch (item.kind()) {
        case Item::Kind::Answer:
            subtitle = item.as<Item::Answer>()->detail;
            break;
        case Item::Kind::Command: {
            const auto& c = item.as<Item::Command>()->command;
            subtitle = confirming ? c.confirm.value_or("") : c.subtitle;
            break;
        }
        case Item::Kind::File:
            subtitle = item_views::location(item.as<Item::File>()->entry.path, item_views::home_folder());
            break;
        case Item::Kind::Emoji:
            subtitle = std::string(item.as<Item::Emoji>()->emoji->group);
            break;
        case Item::Kind::Repo:
            subtitle = item_views::location(item.as<Item::Repo>()->repo.root, item_views::home_folder());
            break;
        case Item::Kind::Unfinished:
            subtitle = item.as<Item::Unfinished>()->hint;
            dim_title_suffix = true;
            break;
        case Item::Kind::Pending:
            break;
        default:
            break;
    }
    if (confirming && panel_->question)
        subtitle = *panel_->question;
    p.setPen(qc(palette_.text));
    if (const auto* pend = item.as<Item::Pending>()) {
        // A shining bar where the title will be, then the waiting text.
        const QRectF bar(x, box.center().y() - 6, 120, 12);
        QPainterPath path;
        path.addRoundedRect(bar, 6, 6);
        p.save();
        p.setClipPath(path, Qt::IntersectClip);
        p.fillPath(path, qc(palette_.text, dark_ ? 0.08f : 0.06f));
        const float shine = static_cast<float>(shine_left(progress(clock_.elapsed(), kShineMs)));
        const QRectF glow(bar.left() + shine, bar.top(), 56, bar.height());
        QLinearGradient g(glow.topLeft(), glow.topRight());
        g.setColorAt(0, qc(palette_.text, 0));
        g.setColorAt(0.5, qc(palette_.text, dark_ ? 0.16f : 0.11f));
        g.setColorAt(1, qc(palette_.text, 0));
        p.fillRect(glow, g);
        p.restore();
        p.setFont(small);
        p.setPen(qc(palette_.text_secondary));
        p.drawText(QRectF(bar.right() + kRem / 2, box.top(), right - bar.right() - kRem / 2, box.height()),
                   Qt::AlignVCenter | Qt::AlignLeft,
                   elided(sm, qs(pend->title), right - static_cast<float>(bar.right()) - kRem / 2));
        p.restore();
        hits_.push_back({box, Hit::Row, row});
        return;
    }
    const QString title_text = qs(title(item));
    float title_max = item.is<Item::Clip>() ? right - x : std::min(380.0f, right - x);
    if (confirming && !subtitle.empty()) {
        // The question is read whole; the title is cut first, to no less than
        // a short start of it.
        const float question = static_cast<float>(sm.horizontalAdvance(qs(subtitle))) + kRem / 2 + 2;
        title_max = std::min(title_max, std::max(std::min(80.0f, title_max), right - x - question));
    }
    const QString shown = elided(m, title_text, title_max);
    const float title_w = static_cast<float>(m.horizontalAdvance(shown));
    p.drawText(QRectF(x, box.top(), title_w + 1, box.height()), Qt::AlignVCenter | Qt::AlignLeft, shown);
    x += title_w;
    if (dim_title_suffix) {
        p.setPen(qc(palette_.text, 0.36f));
        p.drawText(QRectF(x + 5, box.top(), 20, box.height()), Qt::AlignVCenter | Qt::AlignLeft, "…");
        x += 5 + static_cast<float>(m.horizontalAdvance("…"));
    }
    QString detail;
    if (!subtitle.empty() && !item.is<Item::Clip>()) {
        x += kRem / 2;
        p.setFont(small);
        p.setPen(confirming ? warning(dark_) : qc(palette_.text_secondary));
        detail = elided(sm, qs(subtitle), right - x);
        p.drawText(QRectF(x, box.top(), std::max(0.0f, right - x), box.height()), Qt::AlignVCenter | Qt::AlignLeft,
                   detail);
    }
    p.restore();
    hits_.push_back({box, Hit::Row, row, detail, caps});
}

void PanelView::paint_card(QPainter& p, std::size_t row, const QRectF& line) {
    const Card& card = panel_->items[row].as<Item::Card>()->card;
    const QRectF box = line.adjusted(kRem / 2, 2, -kRem / 2, -2);
    p.save();
    QPainterPath clip;
    clip.addRoundedRect(box, 8, 8);
    if (row == panel_->selected)
        p.fillPath(clip, qc(palette_.text, dark_ ? 0.11f : 0.07f));
    p.setClipPath(clip, Qt::IntersectClip);
    const QRectF inner = box.adjusted(10, 10, -10, -10);
    float x = static_cast<float>(inner.left());
    if (card.image) {
        QImage picture(qs(*card.image));
        QPainterPath round;
        const QRectF at(x, inner.top(), 132, 132);
        round.addRoundedRect(at, 6, 6);
        p.save();
        p.setClipPath(round, Qt::IntersectClip);
        if (!picture.isNull())
            p.drawImage(at, picture);
        p.restore();
        x += 132 + 10;
    } else {
        const auto t = tile(panel_->items[row]);
        paint_tile(p, t->symbol, t->tint, QRectF(x, inner.top() + (card.heading.empty() ? 1 : 19), 20, 20));
        x += 20 + 10;
    }
    const float column = card.image ? 502 : 614;
    const float width = std::min(column, static_cast<float>(inner.right()) - x);
    float y = static_cast<float>(inner.top());
    QFont f = p.font();
    f.setPixelSize(12);
    if (!card.heading.empty()) {
        p.setFont(f);
        p.setPen(qc(palette_.text_secondary));
        p.drawText(QRectF(x, y, width - 90, 18), Qt::AlignVCenter | Qt::AlignLeft,
                   elided(QFontMetricsF(f), qs(card.heading), width - 90));
        y += 18;
    }
    const size_t title_lines = Card::lines(card.title, 58);
    const int shown = static_cast<int>(std::max<size_t>(1, std::min<size_t>(title_lines, 3)));
    QFont big = p.font();
    big.setPixelSize(16);
    big.setWeight(QFont::Medium);
    p.setFont(big);
    p.setPen(card.pending ? qc(palette_.text_secondary) : qc(palette_.text));
    const QString title_text = qs(cut(card.title, shown, 58));
    const float title_w = card.heading.empty() ? width - 90 : width;
    const float title_h = static_cast<float>(shown) * 22;
    QRectF title_box(x, y, title_w, title_h);
    QRectF used;
    p.drawText(title_box, Qt::AlignTop | Qt::AlignLeft | Qt::TextWordWrap, title_text, &used);
    if (!card.subtitle.empty() && shown == 1) {
        QFont s = p.font();
        s.setPixelSize(13);
        s.setWeight(QFont::Normal);
        p.setFont(s);
        p.setPen(qc(palette_.text_secondary));
        const float sx = static_cast<float>(used.right()) + kRem / 2;
        p.drawText(QRectF(sx, y, std::max(0.0f, x + title_w - sx), 22), Qt::AlignVCenter | Qt::AlignLeft,
                   elided(QFontMetricsF(s), qs(card.subtitle), x + title_w - sx));
    }
    y += title_h;
    const auto under = Card::under_lines(card.under);
    if (!under.empty()) {
        y += 6;
        QFont u = p.font();
        u.setPixelSize(13);
        u.setWeight(QFont::Normal);
        p.setFont(u);
        p.setPen(qc(palette_.text_secondary));
        for (const auto& [text, lines] : under) {
            const float h = static_cast<float>(lines) * 18;
            p.drawText(QRectF(x, y, width, h), Qt::AlignTop | Qt::AlignLeft | Qt::TextWordWrap,
                       qs(cut(text, static_cast<int>(lines), 84)));
            y += h;
        }
    }
    QFont k = p.font();
    k.setPixelSize(13);
    k.setWeight(QFont::Normal);
    p.setFont(k);
    p.setPen(qc(palette_.text_secondary));
    p.drawText(QRectF(box.left(), box.top() + 10, box.width() - 10, 18), Qt::AlignTop | Qt::AlignRight, qs(card.kind));
    p.restore();
    hits_.push_back({box, Hit::Row, row});
}

void PanelView::paint_grid(QPainter& p, const Line::Grid& grid, const QRectF& line) {
    const float cell_w = 656.0f / 9;
    float x = static_cast<float>(line.left()) + kRem / 2;
    // The colour emoji font first, as for an emoji row.
    QFont f = p.font();
    f.setFamilies({QStringLiteral("Noto Color Emoji"), f.family()});
    f.setPixelSize(30);
    p.save();
    p.setFont(f);
    for (std::size_t i = grid.start; i < std::min(grid.end, panel_->items.size()); ++i) {
        const QRectF cell(x, line.center().y() - 27, cell_w, 54);
        if (i == panel_->selected) {
            QPainterPath path;
            path.addRoundedRect(cell, 10, 10);
            p.fillPath(path, qc(palette_.text, dark_ ? 0.11f : 0.07f));
        }
        if (const auto* e = panel_->items[i].as<Item::Emoji>())
            p.drawText(cell, Qt::AlignCenter, emoji_text(e->emoji->text));
        hits_.push_back({cell, Hit::Cell, i});
        x += cell_w;
    }
    p.restore();
}

void PanelView::paint_actions(QPainter& p, const QRectF& box) {
    const auto actions = panel_->actions();
    p.save();
    QFont header = p.font();
    header.setPixelSize(12);
    header.setWeight(QFont::Medium);
    p.setFont(header);
    p.setPen(qc(palette_.text_secondary));
    const std::string what =
        panel_->selected < panel_->items.size() ? title(panel_->items[panel_->selected]) : std::string();
    p.drawText(QRectF(box.left() + kPad, box.top(), box.width() - 2 * kPad, 24), Qt::AlignBottom | Qt::AlignLeft,
               elided(QFontMetricsF(header), "Actions for " + qs(what), static_cast<float>(box.width()) - 2 * kPad));
    float y = static_cast<float>(box.top()) + 30;
    QFont label = p.font();
    label.setPixelSize(14);
    label.setWeight(QFont::Normal);
    // A list longer than its room scrolls to keep the selected action in
    // sight; rows never run on under the footer.
    const auto room =
        static_cast<std::size_t>(std::max(1.0, std::floor((box.height() - 30) / static_cast<double>(kActionHeight))));
    const std::size_t at = panel_->actions_at.value_or(0);
    if (actions.size() <= room) {
        actions_top_ = 0;
    } else {
        if (at < actions_top_)
            actions_top_ = at;
        else if (at >= actions_top_ + room)
            actions_top_ = at + 1 - room;
        actions_top_ = std::min(actions_top_, actions.size() - room);
    }
    p.setClipRect(box);
    for (std::size_t i = actions_top_; i < actions.size() && i < actions_top_ + room; ++i) {
        const QRectF row(box.left() + kRem / 2, y, box.width() - kRem, kActionHeight);
        if (panel_->actions_at == i) {
            QPainterPath path;
            path.addRoundedRect(row, 8, 8);
            p.fillPath(path, qc(palette_.text, dark_ ? 0.11f : 0.07f));
        }
        const QColor color = destructive(actions[i].act) ? warning(dark_) : qc(palette_.text);
        const QRectF icon(row.left() + 10, row.center().y() - 10, 20, 20);
        item_views::draw_symbol(p, icon, action_symbol(actions[i].act), color, 14, 0.23f,
                                static_cast<float>(devicePixelRatioF()));
        const float right = paint_caps(p, panel_caps(actions[i].key), static_cast<float>(row.right()) - 10,
                                       static_cast<float>(row.center().y()));
        p.setFont(label);
        p.setPen(color);
        const float lx = static_cast<float>(icon.right()) + 10;
        p.drawText(QRectF(lx, row.top(), right - lx - 10, row.height()), Qt::AlignVCenter | Qt::AlignLeft,
                   elided(QFontMetricsF(label), qs(actions[i].label), right - lx - 10));
        hits_.push_back({row, Hit::Action, i});
        y += kActionHeight;
    }
    p.restore();
}

void PanelView::paint_preview(QPainter& p, const QRectF& box) {
    // The list on the left, 300 wide.
    paint_list(p, QRectF(box.left(), box.top(), 300, box.height()));
    p.fillRect(QRectF(box.left() + 300, box.top() - kRem / 4, 1, 448), qc(palette_.separator));
    if (panel_->selected >= panel_->items.size())
        return;
    const auto* item = panel_->items[panel_->selected].as<Item::Clip>();
    if (!item)
        return;
    const clips::Clip& clip = item->clip;
    const auto details = clip_details(clip, ago_text(clip.at), panel_->mode == Mode::Screenshots);
    const QRectF pane(box.left() + 301, box.top() - kRem / 4, box.width() - 301, 448);
    const float details_h = static_cast<float>(details.size()) * 20 + kRem;
    const QRectF content = QRectF(pane.left(), pane.top(), pane.width(), pane.height() - details_h)
                               .adjusted(kRem * 0.75, kRem * 0.75, -kRem * 0.75, -kRem * 0.75);
    p.save();
    p.setClipRect(content, Qt::IntersectClip);
    QFont f = p.font();
    const auto& what = clip.what.value;
    if (const auto* t = std::get_if<clips::What::Text>(&what)) {
        f.setPixelSize(13);
        p.setFont(f);
        p.setPen(qc(palette_.text));
        const QString text = QString::fromStdU32String(qs(t->text).toStdU32String().substr(0, 4000));
        p.drawText(content, Qt::AlignTop | Qt::AlignLeft | Qt::TextWordWrap, text);
    } else if (const auto* l = std::get_if<clips::What::Link>(&what)) {
        f.setPixelSize(14);
        p.setFont(f);
        p.setPen(qc(palette_.accent));
        p.drawText(content, Qt::AlignTop | Qt::AlignLeft | Qt::TextWrapAnywhere, qs(l->url));
    } else if (const auto* files = std::get_if<clips::What::Files>(&what)) {
        f.setPixelSize(12);
        p.setFont(f);
        p.setPen(qc(palette_.text));
        float y = static_cast<float>(content.top());
        for (std::size_t i = 0; i < std::min<std::size_t>(30, files->paths.size()); ++i) {
            p.drawText(QRectF(content.left(), y, content.width(), 16), Qt::AlignVCenter | Qt::AlignLeft,
                       elided(QFontMetricsF(f), qs(files->paths[i]), static_cast<float>(content.width())));
            y += 16 + kRem / 4;
        }
    } else if (std::holds_alternative<clips::What::Image>(what)) {
        const QImage picture = clip_picture(clip);
        if (!picture.isNull()) {
            const QSizeF size = QSizeF(picture.size()).scaled(content.width(), 320, Qt::KeepAspectRatio);
            p.drawImage(QRectF(content.topLeft(), size), picture);
        }
    }
    p.restore();
    p.fillRect(QRectF(pane.left(), pane.bottom() - details_h, pane.width(), 1), qc(palette_.separator));
    f.setPixelSize(12);
    p.setFont(f);
    float y = static_cast<float>(pane.bottom() - details_h) + kRem / 2;
    for (const auto& [label, value] : details) {
        const QRectF row(pane.left() + kRem * 0.75, y, pane.width() - kRem * 1.5, 16);
        p.setPen(qc(palette_.text_secondary));
        p.drawText(row, Qt::AlignVCenter | Qt::AlignLeft, qs(label));
        p.setPen(qc(palette_.text));
        p.drawText(row, Qt::AlignVCenter | Qt::AlignRight,
                   elided(QFontMetricsF(f), qs(value), static_cast<float>(row.width()) - 80));
        y += 20;
    }
}

void PanelView::paint_footer(QPainter& p, const QRectF& box) {
    p.save();
    p.setPen(QPen(qc(palette_.separator), 1));
    p.drawLine(QPointF(box.left(), box.top() + 0.5), QPointF(box.right(), box.top() + 0.5));
    QFont f = font_.family.empty() ? QApplication::font() : QFont(qs(font_.family));
    f.setPixelSize(12);
    p.setFont(f);
    const float cy = static_cast<float>(box.center().y());
    // Left: the selected emoji's name, else the front application's icon.
    const Item* selected = panel_->selected < panel_->items.size() ? &panel_->items[panel_->selected] : nullptr;
    if (selected && selected->is<Item::Emoji>() && !panel_->actions_at) {
        p.setPen(qc(palette_.text_secondary));
        p.drawText(QRectF(box.left() + kPad, box.top(), 300, box.height()), Qt::AlignVCenter | Qt::AlignLeft,
                   qs(capitalized(selected->as<Item::Emoji>()->emoji->name)));
    } else if (panel_->front_app_entry) {
        const auto& e = *panel_->front_app_entry;
        const QPixmap icon =
            file_icon(e.path, e.path.ends_with(".desktop"), static_cast<int>(std::lround(16 * devicePixelRatioF())));
        p.setOpacity(0.85);
        if (!icon.isNull())
            p.drawPixmap(QRectF(box.left() + kPad, cy - 8, 16, 16).toRect(), icon);
        p.setOpacity(1);
    }
    const Footer footer_now = current_footer();
    float right = static_cast<float>(box.right()) - 10;
    const QFontMetricsF m(f);
    if (footer_now.secondary) {
        right = paint_caps(p, panel_caps(footer_now.secondary->second), right, cy) - kRem / 2;
        const QString label = qs(footer_now.secondary->first);
        const float w = static_cast<float>(m.horizontalAdvance(label));
        p.setPen(qc(palette_.text_secondary));
        p.drawText(QRectF(right - w, box.top(), w + 1, box.height()), Qt::AlignVCenter | Qt::AlignRight, label);
        right -= w + kRem / 4;
        if (!footer_now.enter.empty()) {
            p.fillRect(QRectF(right - 1, cy - 7, 1, 14), qc(palette_.separator));
            right -= 1 + kRem / 4 + kRem / 2;
        }
    }
    if (!footer_now.enter.empty()) {
        right = paint_caps(p, {"↩"}, right, cy) - kRem / 2;
        QFont bold = f;
        bold.setWeight(QFont::Medium);
        p.setFont(bold);
        const QString label = qs(footer_now.enter);
        const float w = static_cast<float>(QFontMetricsF(bold).horizontalAdvance(label));
        p.setPen(qc(palette_.text));
        p.drawText(QRectF(right - w, box.top(), w + 1, box.height()), Qt::AlignVCenter | Qt::AlignRight, label);
    }
    p.restore();
}

// ---- input

qreal PanelView::back_opacity() const {
    switch (back_) {
        case Pointer::Over:
            return 0.75;
        case Pointer::Down:
            return 0.55;
        case Pointer::Away:
            break;
    }
    return 1.0;
}

bool PanelView::over_back(QPointF at) const {
    return std::any_of(hits_.begin(), hits_.end(),
                       [&](const Hit& hit) { return hit.kind == Hit::Back && hit.box.contains(at); });
}

void PanelView::leaveEvent(QEvent* event) {
    if (back_ != Pointer::Away) {
        back_ = Pointer::Away;
        update();
    }
    QWidget::leaveEvent(event);
}

void PanelView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || back_ != Pointer::Down)
        return;
    const bool inside = over_back(event->position());
    back_ = inside ? Pointer::Over : Pointer::Away;
    update();
    if (inside) {
        back_ = Pointer::Away;  // the button goes with the mode
        panel_->back();
    }
}

void PanelView::mouseMoveEvent(QMouseEvent* event) {
    if (back_ != Pointer::Down) {
        const Pointer now = over_back(event->position()) ? Pointer::Over : Pointer::Away;
        if (now != back_) {
            back_ = now;
            update();
        }
    }
    for (const Hit& hit : hits_) {
        if (!hit.box.contains(event->position()))
            continue;
        if (hit.kind == Hit::Row && hit.index < panel_->items.size() &&
            !panel_->items[hit.index].is<Item::Unfinished>())
            panel_->hover_row(hit.index);
        else if (hit.kind == Hit::Cell)
            panel_->hover_cell(hit.index);
        else if (hit.kind == Hit::Action)
            panel_->hover_action(hit.index);
        return;
    }
}

void PanelView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    const bool alternate = event->modifiers() & Qt::ControlModifier;
    for (const Hit& hit : hits_) {
        if (!hit.box.contains(event->position()))
            continue;
        switch (hit.kind) {
            case Hit::Row:
                if (hit.index < panel_->items.size() && !panel_->items[hit.index].is<Item::Unfinished>() &&
                    !panel_->items[hit.index].is<Item::Pending>())
                    panel_->choose(hit.index, alternate);
                break;
            case Hit::Cell:
                panel_->choose(hit.index, alternate);
                break;
            case Hit::Action: {
                const auto actions = panel_->actions();
                if (hit.index < actions.size())
                    panel_->perform(actions[hit.index].act);
                break;
            }
            case Hit::Back:  // runs on release over the button
                back_ = Pointer::Down;
                update();
                break;
        }
        return;
    }
}

void PanelView::wheelEvent(QWheelEvent* event) {
    const Lines& lines = panel_->lines;
    if (lines.empty())
        return;
    const int steps = event->angleDelta().y() / 120;
    auto& scroll = panel_->list;
    // The last line that may come first so the list still fills the view.
    std::size_t last = lines.size();
    float below = 0;
    while (last > 0 && below + lines[last - 1].height() <= panel_->viewport)
        below += lines[--last].height();
    if (steps < 0)
        scroll.line = std::min(last, scroll.line + static_cast<std::size_t>(-steps));
    else if (steps > 0)
        scroll.line = scroll.line > static_cast<std::size_t>(steps) ? scroll.line - static_cast<std::size_t>(steps) : 0;
    scroll.offset = 0;
    update();
}

bool PanelView::eventFilter(QObject* watched, QEvent* event) {
    // A new application palette: the colours of the appearance it follows.
    if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange &&
        !(style::window_palette(style::system_appearance()) == palette_))
        refresh();
    if (watched != field_)
        return false;
    if (event->type() == QEvent::InputMethod) {
        composing_ = !static_cast<QInputMethodEvent*>(event)->preeditString().isEmpty();
        update();
        return false;
    }
    if (event->type() == QEvent::FocusOut) {
        update();
        return false;
    }
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    const bool ctrl = key->modifiers() & Qt::ControlModifier;
    if (event->type() == QEvent::ShortcutOverride) {
        // Keys the panel handles never reach the application's own bindings.
        key->accept();
        return false;
    }
    switch (key->key()) {
        case Qt::Key_Up:
            panel_->step(-1);
            return true;
        case Qt::Key_Down:
            panel_->step(1);
            return true;
        case Qt::Key_Escape:
            panel_->escape();
            return true;
        case Qt::Key_Tab:
            panel_->tab();
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            panel_->enter(ctrl);
            return true;
        default:
            break;
    }
    Key k;
    k.name = key_name(key);
    k.command = ctrl;
    k.alt = key->modifiers() & Qt::AltModifier;
    k.shift = key->modifiers() & Qt::ShiftModifier;
    return !k.name.empty() && panel_->key(k);
}

}  // namespace quick_panel
