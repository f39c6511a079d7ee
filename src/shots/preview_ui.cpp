#include "shots/preview_ui.h"

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QDrag>
#include <QEnterEvent>
#include <QGuiApplication>
#include <QImageReader>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QTextLayout>
#include <QToolTip>
#include <QUrl>
#include <QVariantAnimation>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "apps/open_default.h"
#include "hotkeys/hotkeys.h"
#include "native/media/tl_media.h"
#include "native/tl_panels.h"
#include "native/tl_windows.h"
#include "native/x11_connection.h"
#include "settings/global.h"
#include "shots/cards.h"
#include "shots/files.h"
#include "shots/pin_ui.h"
#include "shots/recording_bar_ui.h"
#include "style/symbol.h"

namespace shots::preview {

namespace {

struct Open {
    QPointer<Preview> card;
    double height = 0;
};
std::vector<Open>& corner() {
    static std::vector<Open> list;
    return list;
}

constexpr double kButton = 34;
constexpr double kButtonGap = 8;  // 0.5 rem
constexpr int kEntryMs = 320;

QColor black(double alpha) {
    return QColor::fromRgbF(0, 0, 0, static_cast<float>(alpha));
}
QColor white(double alpha) {
    return QColor::fromRgbF(1, 1, 1, static_cast<float>(alpha));
}
QColor rgb(std::uint32_t c) {
    return QColor((c >> 16) & 0xff, (c >> 8) & 0xff, c & 0xff);
}

bool dark() {
    return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
}

void draw_symbol(QPainter& p, std::string_view name, const QColor& color, float size, QRectF box, qreal scale) {
    auto s = style::symbol(name,
                           style::to_hsla({static_cast<float>(color.redF()), static_cast<float>(color.greenF()),
                                           static_cast<float>(color.blueF()), static_cast<float>(color.alphaF())}),
                           size, 0.3f, static_cast<float>(scale));
    if (s.image.isNull() && name == "info")
        s = style::symbol("info.circle", style::to_hsla({1, 1, 1, 1}), size, 0.3f, static_cast<float>(scale));
    if (s.image.isNull())
        return;
    const QSizeF sz = s.size;
    p.drawImage(QRectF(box.center().x() - sz.width() / 2, box.center().y() - sz.height() / 2, sz.width(), sz.height()),
                s.image);
}

QFont text_font(double points, int weight) {
    QFont f = QApplication::font();
    f.setPixelSize(static_cast<int>(points));
    f.setWeight(static_cast<QFont::Weight>(weight));
    return f;
}

// A notice's detail text: 13-pixel type, lines 1.3 apart, two lines in the
// card's own height and up to five where the card grows for them.
constexpr double kDetailLine = 13 * 1.3;
constexpr int kDetailLinesShown = 2;
constexpr int kDetailLinesMost = 5;
// The room left and right of a notice's text: inset, icon and gap before it,
// inset after it.
constexpr double kNoteTextRoom = 16 + 38 + 14 + 18;

// A notice's title: 15-pixel semibold type on one line, or two when it
// doesn't fit the card's width.
constexpr int kTitleLinesMost = 2;

// `text` cut to about `lines` lines of a tool tip, ending in an ellipsis
// when cut: a page of recognised text would make a tip taller than the
// screen. A tip wraps at about 80 average characters; 70 are counted.
QString tip_text(const QString& text, int lines) {
    constexpr qsizetype kPerLine = 70;
    const QString trimmed = text.trimmed();
    qsizetype at = 0;
    while (at < trimmed.size() && lines > 0) {
        qsizetype end = trimmed.indexOf(QLatin1Char('\n'), at);
        if (end < 0)
            end = trimmed.size();
        const qsizetype fit = std::min(end - at, lines * kPerLine);
        lines -= static_cast<int>(std::max<qsizetype>(1, (fit + kPerLine - 1) / kPerLine));
        at += fit;
        if (at == end && end < trimmed.size())
            ++at;  // the line break
    }
    return at >= trimmed.size() ? trimmed : trimmed.left(at).trimmed() + QChar(0x2026);
}

double title_line() {
    return QFontMetricsF(text_font(15, 600)).height();
}

// `text` wrapped at `width` in `font` (line breaks kept) on `most` lines at
// the most; when it needs more, the last ends with an ellipsis and sets `cut`.
QStringList wrapped(QString text, const QFont& font, double width, int most, bool* cut) {
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(std::max(1.0, width));
        if (lines.size() == most - 1 && line.textStart() + line.textLength() < text.size()) {
            const QString rest = text.mid(line.textStart()).simplified();
            lines << QFontMetricsF(font).elidedText(rest, Qt::ElideRight, width);
            if (cut)
                *cut = lines.back() != rest;
            break;
        }
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

// The title's lines wrapped at `width`, two at the most.
QStringList title_lines(const QString& title, double width, bool* cut = nullptr) {
    QStringList lines = wrapped(title, text_font(15, 600), width, kTitleLinesMost, cut);
    if (lines.isEmpty())
        lines << QString();
    return lines;
}

// The detail's lines wrapped at `width`, five at the most.
QStringList detail_lines(const QString& detail, double width, bool* cut = nullptr) {
    return wrapped(detail.trimmed(), text_font(13, 400), width, kDetailLinesMost, cut);
}

// The rows the detail takes in the card: two at least, so a short detail
// keeps the card's own height.
int detail_rows(const QStringList& lines) {
    return std::max(kDetailLinesShown, static_cast<int>(lines.size()));
}

// The screen a new card opens on: the one under the pointer.
QScreen* card_screen() {
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    return screen ? screen : QGuiApplication::primaryScreen();
}

// The image scaled to cover `box`, cut to it with rounded corners.
void draw_cover(QPainter& p, const QImage& image, const QRectF& box, double radius) {
    if (image.isNull())
        return;
    const double s = std::max(box.width() / image.width(), box.height() / image.height());
    const QSizeF size(image.width() * s, image.height() * s);
    QPainterPath clip;
    clip.addRoundedRect(box, radius, radius);
    p.save();
    p.setClipPath(clip);
    p.drawImage(
        QRectF(box.center().x() - size.width() / 2, box.center().y() - size.height() / 2, size.width(), size.height()),
        image);
    p.restore();
}

std::string_view button_symbol(const QString& id) {
    if (id == "edit")
        return "pencil.tip";
    if (id == "copy")
        return "doc.on.doc";
    if (id == "save")
        return "square.and.arrow.down";
    if (id == "pin")
        return "pin";
    return "folder";
}

QString button_label(const QString& id) {
    if (id == "edit")
        return "Edit";
    if (id == "copy")
        return "Copy";
    if (id == "save")
        return "Save";
    if (id == "pin")
        return "Pin over everything";
    return "Show in Folder";
}

// Hands a file or an address to the desktop's default application; when it
// can't be opened a notice card says why.
void open_default(const std::string& target) {
    apps::open_default(target, [](const std::string& why) { note("Couldn't Open It", why); });
}

Actions defaults() {
    Actions a;
    a.open_file = [](const fs::path& path) { open_default(path.native()); };
    a.edit = a.open_file;
    a.pin = [](const fs::path& path) { pin::open(path); };
    a.copy_image = [](const fs::path& path) {
        return path.native().find('\0') == std::string::npos && tl_copy_image(path.c_str()) != 0;
    };
    a.copy_file = [](const fs::path& path) {
        auto* data = new QMimeData;
        data->setUrls({QUrl::fromLocalFile(QString::fromStdString(path.native()))});
        QGuiApplication::clipboard()->setMimeData(data);
    };
    a.open_url = [](const std::string& url) { open_default(url); };
    a.reveal = [](const fs::path& path) { open_default(path.parent_path().native()); };
    return a;
}

}  // namespace

Timing& timing() {
    static Timing t;
    return t;
}

Actions& actions() {
    static Actions a = defaults();
    return a;
}

Preview* note(const std::string& title, const std::string& detail, std::optional<std::uint32_t> swatch,
              std::optional<std::string> action) {
    double height = note_height(detail);
    // A title on two lines, or a detail longer than the card's two lines,
    // makes the card taller.
    if (QScreen* screen = card_screen()) {
        const double width = note_width(screen->availableGeometry().width()) - kNoteTextRoom;
        height += static_cast<double>(title_lines(QString::fromStdString(title), width).size() - 1) * title_line();
        if (const QString text = QString::fromStdString(detail).trimmed(); !text.isEmpty())
            height += (detail_rows(detail_lines(text, width)) - kDetailLinesShown) * kDetailLine;
    }
    return open(Note{swatch, title, detail, std::move(action)}, height);
}

Preview* open(Shown shown, double height) {
    QScreen* screen = card_screen();
    if (!screen)
        return nullptr;
    auto& list = corner();
    std::erase_if(list, [](const Open& o) { return o.card.isNull() || !o.card->isVisible(); });
    std::vector<double> heights;
    for (const auto& o : list)
        heights.push_back(o.height);
    const bool notice = std::holds_alternative<Note>(shown);
    const QRect visible = screen->availableGeometry();
    const Box frame =
        card_frame(Box{double(visible.x()), double(visible.y()), double(visible.width()), double(visible.height())},
                   notice, height, stack_offset(heights));
    // What window lists and screen readers name a card by.
    const QString title = notice ? QString::fromStdString(std::get<Note>(shown).title) : QStringLiteral("Screenshot");
    auto* card = new Preview(std::move(shown), height);
    card->setWindowTitle(title);
    card->setGeometry(QRectF(frame.x, frame.y, frame.width, frame.height).toRect());
    // Frameless, above other windows, on every desktop, out of the task bar;
    // notices get the panel's rounded corners.
    tl_panel_setup(card, notice ? 18 : 0);
    // Never the keyboard focus, also not on a click: the window in front (or
    // a panel opened just now) keeps it.
    card->setWindowFlag(Qt::WindowDoesNotAcceptFocus);
    card->setAttribute(Qt::WA_ShowWithoutActivating);
    card->show();
    if (!card->windowHandle()) {
        std::fprintf(stderr, "couldn't show the screenshot: the window couldn't be made\n");
        delete card;
        return nullptr;
    }
    list.push_back({card, height});
    hold_focus_key();
    card->leave_after(timing().open_ms);
    return card;
}

// The key that puts the keyboard on the newest card is held only while a
// card or a pin shows, so it takes nothing from other programs otherwise.
void hold_focus_key() {
    static bool held = false;
    bool on = std::any_of(corner().begin(), corner().end(), [](const Open& o) { return !o.card.isNull(); }) ||
              !pin::open_pins().empty() || recording_bar::shown();
    if (held == on)
        return;
    held = on;
    hotkeys::set(hotkeys::kFocusCard, on ? std::optional<std::string>(hotkeys::kFocusCardKeys) : std::nullopt);
}

bool focus_newest() {
    for (auto it = corner().rbegin(); it != corner().rend(); ++it)
        if (it->card && it->card->isVisible()) {
            it->card->take_keyboard();
            return true;
        }
    return false;
}

bool compositing() {
    if (!QGuiApplication::platformName().startsWith("xcb"))
        return true;
    xcb_screen_t* screen = nullptr;
    auto c = tl_x11::connect(&screen);
    if (!c)
        return true;
    const xcb_atom_t selection = tl_x11::atom(c.get(), "_NET_WM_CM_S0");
    auto* reply = xcb_get_selection_owner_reply(c.get(), xcb_get_selection_owner(c.get(), selection), nullptr);
    const bool owned = reply && reply->owner != XCB_NONE;
    std::free(reply);
    return owned;
}

void fit_to_card(QWidget* window, const QRectF& card, double radius) {
    QPainterPath path;
    path.addRoundedRect(card, radius, radius);
    window->setMask(QRegion(path.toFillPolygon().toPolygon()));
}

std::vector<Preview*> open_cards() {
    std::vector<Preview*> out;
    for (const auto& o : corner())
        if (o.card && o.card->isVisible())
            out.push_back(o.card);
    return out;
}

Preview::Preview(Shown shown, double height) : shown_(std::move(shown)), height_(height) {
    setAttribute(Qt::WA_DeleteOnClose);
    setMouseTracking(true);
    setObjectName(is_note() ? "notice-card" : "preview-card");
    if (!is_note()) {
        setAttribute(Qt::WA_TranslucentBackground);
        cut_to_card_ = !compositing();
    } else {
        // A cut text is read whole in the tool tip, also while the card
        // isn't the active window (it never is).
        setAttribute(Qt::WA_AlwaysShowToolTips);
        if (std::get<Note>(shown_).action)
            setCursor(Qt::PointingHandCursor);
    }
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, [this] {
        if (!hovered_ && !keyboard_)
            close_card();
    });
    status_timer_.setSingleShot(true);
    connect(&status_timer_, &QTimer::timeout, this, [this] {
        status_kept_ = false;
        if (!hovered_ && !keyboard_)
            status_.reset();
        update();
    });
    std::optional<fs::path> picture;
    if (auto* shot = std::get_if<Shot>(&shown_))
        picture = shot->path;
    else if (auto* video = std::get_if<Video>(&shown_))
        picture = video->thumbnail;
    if (picture) {
        QImageReader reader(QString::fromStdString(picture->native()));
        reader.setAutoTransform(true);
        image_ = reader.read();
    }
    if (is_note()) {
        entry_ = 0;
        animation_ = new QVariantAnimation(this);
        animation_->setDuration(kEntryMs);
        animation_->setStartValue(0.0);
        animation_->setEndValue(1.0);
        connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            entry_ = ease_out_quint(v.toDouble());
            update();
        });
        animation_->start();
    }
}

Preview::~Preview() {
    // A card closed by other means leaves the stack too.
    std::erase_if(corner(), [this](const Open& o) { return o.card == this || o.card.isNull(); });
    hold_focus_key();
}

bool Preview::status_visible() const {
    return status_.has_value() && (hovered_ || keyboard_ || status_kept_);
}

void Preview::leave_after(int ms) {
    timer_.start(ms);
}

void Preview::close_card() {
    std::erase_if(corner(), [this](const Open& o) { return o.card == this; });
    hold_focus_key();
    timer_.stop();
    close();
}

void take_keyboard(QWidget* window) {
    window->setFocusPolicy(Qt::StrongFocus);
    // Set on the window itself: the widget's flags would hide and re-create it.
    if (QWindow* w = window->windowHandle())
        w->setFlags(w->flags() & ~Qt::WindowDoesNotAcceptFocus);
    window->raise();
    window->activateWindow();
    if (QGuiApplication::platformName().startsWith("xcb"))
        tl_window_activate(static_cast<std::uint32_t>(window->winId()));
    window->setFocus(Qt::ShortcutFocusReason);
}

void refuse_keyboard(QWidget* window) {
    if (QWindow* w = window->windowHandle())
        w->setFlags(w->flags() | Qt::WindowDoesNotAcceptFocus);
}

void Preview::take_keyboard() {
    keyboard_ = true;
    chosen_ = 0;
    preview::take_keyboard(this);
    update();
}

void Preview::give_keyboard_back() {
    if (!keyboard_)
        return;
    keyboard_ = false;
    refuse_keyboard(this);
    // As when the pointer leaves it.
    if (status_) {
        status_kept_ = true;
        status_timer_.start(timing().status_ms);
    }
    leave_after(timing().leave_ms);
    update();
}

std::vector<QString> Preview::keyboard_items() const {
    if (auto* n = std::get_if<Note>(&shown_))
        return n->action ? std::vector<QString>{"note"} : std::vector<QString>{};
    std::vector<QString> items = actions();
    if (!std::holds_alternative<Shot>(shown_))
        items.insert(items.begin(), "video");  // the recording itself plays
    return items;
}

QString Preview::chosen() const {
    const auto items = keyboard_items();
    if (!keyboard_ || items.empty())
        return {};
    return items[static_cast<std::size_t>(chosen_) % items.size()];
}

bool Preview::focusNextPrevChild(bool) {
    return false;  // Tab moves between the card's own actions
}

void Preview::keyPressEvent(QKeyEvent* e) {
    const auto items = keyboard_items();
    const int n = static_cast<int>(items.size());
    const auto mods = e->modifiers() & ~Qt::KeypadModifier;
    switch (e->key()) {
        case Qt::Key_Escape:
            close_card();
            return;
        case Qt::Key_Left:
        case Qt::Key_Up:
        case Qt::Key_Backtab:
            if (n)
                chosen_ = (chosen_ + n - 1) % n;
            update();
            return;
        case Qt::Key_Right:
        case Qt::Key_Down:
        case Qt::Key_Tab:
            if (n)
                chosen_ = (chosen_ + 1) % n;
            update();
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            if (n)
                click(chosen());
            return;
        case Qt::Key_C:
        case Qt::Key_S: {
            const QString id = e->key() == Qt::Key_C ? "copy" : "save";
            if (mods == Qt::ControlModifier && std::find(items.begin(), items.end(), id) != items.end()) {
                click(id);
                return;
            }
            break;
        }
        default:
            break;
    }
    QWidget::keyPressEvent(e);
}

void Preview::focusOutEvent(QFocusEvent* e) {
    QWidget::focusOutEvent(e);
    give_keyboard_back();
}

QRectF Preview::card_rect() const {
    const double margin = is_note() ? 0 : kShotMargin;
    return QRectF(rect()).adjusted(margin, margin, -margin, -margin);
}

std::vector<QString> Preview::actions() const {
    if (is_note())
        return {};
    if (std::holds_alternative<Shot>(shown_))
        return {"edit", "copy", "save", "pin"};
    return {"reveal", "copy"};
}

std::vector<QString> Preview::buttons() const {
    if (!(hovered_ || keyboard_))
        return {};
    return actions();
}

QRectF Preview::element(const QString& id) const {
    const QRectF card = card_rect();
    if (id == "card")
        return card;
    if (id == "close") {
        if (!hovered_ && !keyboard_)
            return {};
        return is_note() ? QRectF(card.x() + 5, card.y() + 5, 18, 18) : QRectF(card.x() + 6, card.y() + 6, 20, 20);
    }
    if (id == "note")
        return is_note() ? card : QRectF();
    if (id == "shot")
        return std::holds_alternative<Shot>(shown_) ? card : QRectF();
    if (id == "video")
        return std::holds_alternative<Video>(shown_) ? card : QRectF();
    const auto ids = buttons();
    const auto it = std::find(ids.begin(), ids.end(), id);
    if (it == ids.end())
        return {};
    const double n = static_cast<double>(ids.size());
    const double row = n * kButton + (n - 1) * kButtonGap;
    const double index = static_cast<double>(it - ids.begin());
    if (std::holds_alternative<Shot>(shown_))  // a row in the middle
        return QRectF(card.center().x() - row / 2 + index * (kButton + kButtonGap), card.center().y() - kButton / 2,
                      kButton, kButton);
    // a row 8 from the top and right
    return QRectF(card.right() - 8 - row + index * (kButton + kButtonGap), card.y() + 8, kButton, kButton);
}

QString Preview::element_at(QPointF p) const {
    if (element("close").contains(p))
        return "close";
    for (const auto& id : buttons())
        if (element(id).contains(p))
            return id;
    for (const char* id : {"note", "shot", "video"})
        if (element(id).contains(p))
            return id;
    return {};
}

void Preview::set_status(QString text) {
    status_ = std::move(text);
    update();
}

void Preview::click(const QString& id) {
    const QPointer<Preview> self(this);
    auto& a = preview::actions();
    if (id == "close") {
        close_card();
        return;
    }
    if (auto* n = std::get_if<Note>(&shown_)) {
        if (id == "note") {
            if (n->action && a.open_url)
                a.open_url(*n->action);
            close_card();
        }
        return;
    }
    if (auto* shot = std::get_if<Shot>(&shown_)) {
        const fs::path path = shot->path;
        if (id == "shot" || id == "edit") {
            close_card();
            if (a.edit)
                a.edit(path);
        } else if (id == "copy") {
            set_status(a.copy_image && a.copy_image(path) ? "Copied" : "Couldn't Copy");
        } else if (id == "save") {
            const settings::Shots s = settings::installed() ? settings::current().shots : settings::Shots{};
            auto saved = shots::save(path, shots::folder(s));
            if (auto* to = std::get_if<fs::path>(&saved))
                set_status("Saved to " + QString::fromStdString(to->parent_path().filename().native()));
            else
                set_status("Couldn't Save");
        } else if (id == "pin") {
            close_card();
            if (a.pin)
                a.pin(path);
        }
        return;
    }
    const auto& video = std::get<Video>(shown_);
    const fs::path path = video.path;
    if (id == "video") {
        if (a.open_file)
            a.open_file(path);
        close_card();
    } else if (id == "reveal") {
        if (a.reveal)
            a.reveal(path);
        close_card();
    } else if (id == "copy") {
        if (a.copy_file)
            a.copy_file(path);
        set_status("Copied");
    }
}

void Preview::enterEvent(QEnterEvent*) {
    hovered_ = true;
    status_timer_.stop();
    status_kept_ = false;
    update();
}

void Preview::leaveEvent(QEvent*) {
    hovered_ = false;
    under_pointer_.clear();
    // The status stays readable a moment after the pointer left.
    if (status_) {
        status_kept_ = true;
        status_timer_.start(timing().status_ms);
    }
    leave_after(timing().leave_ms);
    update();
}

void Preview::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    update_tip();
    // After the panel set-up's own mask of the whole window.
    if (cut_to_card_)
        fit_to_card(this, card_rect(), 12);
}

void Preview::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton)
        return;
    pressed_ = element_at(e->position());
    press_at_ = e->position();
    dragged_ = false;
}

void Preview::mouseMoveEvent(QMouseEvent* e) {
    const QString under = element_at(e->position());
    if (under != under_pointer_) {
        under_pointer_ = under;
        const auto ids = buttons();
        if (std::find(ids.begin(), ids.end(), under) != ids.end())
            QToolTip::showText(e->globalPosition().toPoint(), button_label(under), this);
        else
            QToolTip::hideText();
        update();
    }
    if ((e->buttons() & Qt::LeftButton) && !dragged_ && (pressed_ == "shot" || pressed_ == "video") &&
        (e->position() - press_at_).manhattanLength() >= QApplication::startDragDistance()) {
        dragged_ = true;
        start_drag();
    }
}

void Preview::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || dragged_)
        return;
    const QString id = element_at(e->position());
    const QString pressed = std::exchange(pressed_, QString());
    if (!id.isEmpty() && id == pressed)
        click(id);
}

// As Linux users open a thumbnail: the first click may have landed on a
// button that leaves the card open (Copy, Save), the second opens the editor.
void Preview::mouseDoubleClickEvent(QMouseEvent* e) {
    // A first click that opened the editor or pinned the shot closed the card.
    if (e->button() != Qt::LeftButton || !std::holds_alternative<Shot>(shown_) || !isVisible())
        return;
    const QString id = element_at(e->position());
    if (id.isEmpty() || id == "close")
        return;
    pressed_.clear();  // the release that follows clicks nothing
    click("edit");
}

QMimeData* Preview::drag_data() const {
    const fs::path* path = nullptr;
    if (auto* shot = std::get_if<Shot>(&shown_))
        path = &shot->path;
    else if (auto* video = std::get_if<Video>(&shown_))
        path = &video->path;
    if (!path)
        return nullptr;
    auto* data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile(QString::fromStdString(path->native()))});
    return data;
}

void Preview::start_drag() {
    QMimeData* data = drag_data();
    if (!data)
        return;
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    if (!image_.isNull())
        drag->setPixmap(QPixmap::fromImage(image_.scaled(120, 120, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    drag->exec(Qt::CopyAction);
}

void Preview::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (is_note())
        paint_note(p);
    else
        paint_media(p);
}

double Preview::note_text_width() const {
    return std::max(0.0, card_rect().width() - kNoteTextRoom);
}

QStringList Preview::title_lines() const {
    const auto* n = std::get_if<Note>(&shown_);
    if (!n)
        return {};
    return preview::title_lines(QString::fromStdString(n->title), note_text_width());
}

QStringList Preview::detail_lines() const {
    const auto* n = std::get_if<Note>(&shown_);
    if (!n)
        return {};
    return preview::detail_lines(QString::fromStdString(n->detail), note_text_width());
}

bool Preview::cut() const {
    const auto* n = std::get_if<Note>(&shown_);
    if (!n)
        return false;
    bool title_cut = false, detail_cut = false;
    preview::title_lines(QString::fromStdString(n->title), note_text_width(), &title_cut);
    preview::detail_lines(QString::fromStdString(n->detail), note_text_width(), &detail_cut);
    return title_cut || detail_cut;
}

void Preview::update_tip() {
    const auto* n = std::get_if<Note>(&shown_);
    if (!n)
        return;
    if (!cut()) {
        setToolTip({});
        return;
    }
    // Rich text, so the tip wraps instead of running off the screen.
    QString tip = "<p><b>" + QString::fromStdString(n->title).trimmed().toHtmlEscaped() + "</b></p>";
    const QScreen* on = screen();
    const double room = on ? on->availableGeometry().height() * 0.7 : 600;
    const int lines = std::max(4, static_cast<int>(room / QFontMetricsF(QToolTip::font()).lineSpacing()) - 3);
    if (const QString detail = tip_text(QString::fromStdString(n->detail), lines); !detail.isEmpty())
        tip += "<p>" + detail.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>")) + "</p>";
    setToolTip(tip);
}

void Preview::paint_note(QPainter& p) {
    const auto& n = std::get<Note>(shown_);
    const bool is_dark = dark();
    const QColor background = is_dark ? QColor(0x2a, 0x2a, 0x2c) : QColor(Qt::white);
    const QColor label = is_dark ? white(0.85) : black(0.85);
    const QColor secondary = is_dark ? white(0.5) : black(0.5);
    const QColor hairline = is_dark ? white(0.10) : black(0.09);
    const QRectF card = card_rect();
    p.setPen(QPen(hairline, 1));
    p.setBrush(background);
    p.drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), 18, 18);

    p.save();
    p.setOpacity(entry_);
    const double shift = (1 - entry_) * 24;
    const QRectF box(card.x() + 16 + shift, card.center().y() - 19, 38, 38);
    if (n.swatch) {
        p.setPen(QPen(hairline, 1));
        p.setBrush(rgb(*n.swatch));
        p.drawRoundedRect(box, 10, 10);
    } else {
        const Icon icon = note_icon(n.title, n.action.has_value());
        p.setPen(Qt::NoPen);
        p.setBrush(rgb(icon.tint));
        p.drawRoundedRect(box, 10, 10);
        draw_symbol(p, icon.symbol, Qt::white, 17, box, devicePixelRatioF());
    }
    const double text_x = box.right() + 14;
    // Wrapped at the card's width, not the sliding-in one: the lines stay put.
    const double text_w = note_text_width();
    const bool has_detail = !QString::fromStdString(n.detail).trimmed().isEmpty();
    const QFont title_font = text_font(15, 600), detail_font = text_font(13, 400);
    const QFontMetricsF tm(title_font), dm(detail_font);
    const QStringList title = title_lines();
    const double title_h = static_cast<double>(title.size()) * title_line();
    const QStringList detail = detail_lines();
    const double detail_h = has_detail ? detail_rows(detail) * kDetailLine : 0;
    const double block = title_h + (has_detail ? 2 + detail_h : 0);
    double y = card.center().y() - block / 2;
    p.setFont(title_font);
    p.setPen(label);
    for (const QString& line : title) {
        p.drawText(QRectF(text_x, y, text_w, title_line()), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += title_line();
    }
    if (has_detail) {
        y += 2;
        p.setFont(detail_font);
        p.setPen(secondary);
        for (const QString& line : detail) {
            p.drawText(QRectF(text_x, y, text_w, kDetailLine), Qt::AlignLeft | Qt::AlignVCenter, line);
            y += kDetailLine;
        }
    }
    p.restore();

    paint_chosen(p, 18);
    if (hovered_ || keyboard_) {
        const QRectF badge = element("close");
        QColor fill = label;
        fill.setAlphaF(label.alphaF() * 0.55f);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawEllipse(badge);
        draw_symbol(p, "xmark", background, 8, badge, devicePixelRatioF());
    }
}

// The ring around what the keys act on: a button, or the whole card.
void Preview::paint_chosen(QPainter& p, double radius) {
    const QString id = chosen();
    if (id.isEmpty())
        return;
    const QColor ring = QGuiApplication::palette().color(QPalette::Highlight);
    p.save();
    p.setPen(QPen(ring, 2));
    p.setBrush(Qt::NoBrush);
    if (id == "note" || id == "video")
        p.drawRoundedRect(card_rect().adjusted(1, 1, -1, -1), radius - 1, radius - 1);
    else
        p.drawEllipse(element(id).adjusted(-2, -2, 2, 2));
    p.restore();
}

void Preview::paint_media(QPainter& p) {
    const QRectF card = card_rect();
    // A soft shadow in the margin (shown where a compositor blends it).
    p.setPen(Qt::NoPen);
    for (int i = 3; i >= 1; --i) {
        p.setBrush(black(0.3 / 3 / i));
        p.drawRoundedRect(card.translated(0, 4).adjusted(-i * 3, -i * 3, i * 3, i * 3), 12 + i * 3, 12 + i * 3);
    }
    QPainterPath outline;
    outline.addRoundedRect(card, 12, 12);
    p.save();
    p.setClipPath(outline);
    const bool shot = std::holds_alternative<Shot>(shown_);
    p.fillRect(card, black(shot ? 0.8 : 0.85));
    draw_cover(p, image_, card, 11);
    if (!shot) {
        const auto& video = std::get<Video>(shown_);
        draw_symbol(p, "play.circle.fill", white(0.9), 34, card, devicePixelRatioF());
        const QFont f = text_font(11, 600);
        const QString text = QString::fromStdString(length_label(video.seconds));
        const QFontMetricsF fm(f);
        const QSizeF size(fm.horizontalAdvance(text) + 12, fm.height() + 4);
        const QRectF badge(card.right() - 8 - size.width(), card.bottom() - 8 - size.height(), size.width(),
                           size.height());
        p.setBrush(black(0.65));
        p.drawRoundedRect(badge, 5, 5);
        p.setPen(Qt::white);
        p.setFont(f);
        p.drawText(badge, Qt::AlignCenter, text);
        p.setPen(Qt::NoPen);
    }
    if ((hovered_ || keyboard_) && shot)
        p.fillRect(card, black(0.35));
    for (const auto& id : buttons()) {
        const QRectF b = element(id);
        p.setPen(QPen(white(0.25), 1));
        p.setBrush(black(under_pointer_ == id ? 0.75 : 0.55));
        p.drawEllipse(b.adjusted(0.5, 0.5, -0.5, -0.5));
        draw_symbol(p, button_symbol(id), Qt::white, 14, b, devicePixelRatioF());
    }
    if (status_visible()) {
        const QFont f = text_font(11, 500);
        const QFontMetricsF fm(f);
        const QSizeF size(fm.horizontalAdvance(*status_) + 16, fm.height() + 6);
        const QRectF pill(card.center().x() - size.width() / 2, card.bottom() - 8 - size.height(), size.width(),
                          size.height());
        p.setPen(Qt::NoPen);
        p.setBrush(black(0.7));
        p.drawRoundedRect(pill, size.height() / 2, size.height() / 2);
        p.setPen(Qt::white);
        p.setFont(f);
        p.drawText(pill, Qt::AlignCenter, *status_);
    }
    p.restore();
    p.setPen(QPen(white(0.1), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    paint_chosen(p, 12);
    if (hovered_ || keyboard_) {
        const QRectF badge = element("close");
        p.setPen(QPen(white(0.3), 1));
        p.setBrush(black(0.6));
        p.drawEllipse(badge.adjusted(0.5, 0.5, -0.5, -0.5));
        draw_symbol(p, "xmark", Qt::white, 9, badge, devicePixelRatioF());
    }
}

}  // namespace shots::preview
