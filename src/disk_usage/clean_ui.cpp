#include "disk_usage/clean_ui.h"

#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>
#include <algorithm>
#include <ctime>

#include "disk_usage/paint_ui.h"
#include "disk_usage/window_ui.h"
#include "listing/format.h"
#include "macos/files.h"
#include "style/symbol.h"
#include "ui/focus.h"
#include "usage/usage.h"

namespace disk_usage::clean {

namespace {

using look::color;
using look::HotRows;
using look::q;
using look::text_font;

QColor alpha(const style::Hsla& c, double a) {
    QColor out = color(c);
    out.setAlphaF(out.alphaF() * a);
    return out;
}

const QColor kRed(0xFF, 0x45, 0x3A);

struct KindText {
    const char* title;
    const char* description;
    const char* icon;
};

KindText kind_text(cleanup::Kind kind) {
    switch (kind) {
        case cleanup::Kind::Installers:
            return {"Installers", "Disk images and packages in Downloads, once their apps are installed",
                    "shippingbox"};
        case cleanup::Kind::OldDownloads:
            return {"Old Downloads", "In Downloads for over six months, and not opened in that time",
                    "arrow.down.circle"};
        case cleanup::Kind::Backups:
            return {"Device Backups", "Phone and tablet backups: none are kept on this system", "externaldrive"};
        case cleanup::Kind::Caches:
            return {"App Caches", "Apps rebuild these when they need them", "archivebox"};
    }
    return {"", "", ""};
}

// "~" for home, "~/rest" inside it, else the path.
std::string shown_folder(const std::string& path) {
    auto slash = path.rfind('/');
    std::string parent = slash == std::string::npos ? path : (slash == 0 ? "/" : path.substr(0, slash));
    const std::string home = cleanup::home_folder();
    if (parent == home)
        return "~";
    if (home != "/" && parent.rfind(home + "/", 0) == 0)
        return "~/" + parent.substr(home.size() + 1);
    return parent;
}

std::string opened_text(const std::optional<std::int64_t>& when) {
    if (!when)
        return "Never opened";
    std::time_t t = static_cast<std::time_t>(*when);
    std::time_t now = std::time(nullptr);
    std::tm a{}, b{};
    if (!::localtime_r(&t, &a) || !::localtime_r(&now, &b))
        return "Never opened";
    if (a.tm_year == b.tm_year && a.tm_yday == b.tm_yday)
        return "Opened today";
    std::time_t yesterday = now - 86'400;
    std::tm y{};
    ::localtime_r(&yesterday, &y);
    if (a.tm_year == y.tm_year && a.tm_yday == y.tm_yday)
        return "Opened yesterday";
    char buf[64];
    std::strftime(buf, sizeof buf, "Opened %b %-d, %Y", &a);
    return buf;
}

// A line of text cut with an ellipsis.
void elided(QPainter& p, const QRect& r, const std::string& text, const QFont& f, const QColor& c,
            int flags = Qt::AlignVCenter | Qt::AlignLeft) {
    p.setFont(f);
    p.setPen(c);
    p.drawText(r, flags, QFontMetrics(f).elidedText(q(text), Qt::ElideRight, r.width()));
}

// One card of the overview.
class Card : public QWidget {
public:
    Card(const char* name, std::string icon, std::function<void()> clicked, QWidget* parent)
        : QWidget(parent), icon_(std::move(icon)) {
        setObjectName(name);
        setFixedHeight(60);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(12, 12, 12, 12);
        row->addStretch(1);
        pill_ = new TextPill(
            (std::string(name) == "card-trash" ? "empty-trash" : ("review-" + std::string(name).substr(5))).c_str(),
            std::move(clicked), this);
        row->addWidget(pill_);
    }
    // With `names_paths` the description ends with paths and is cut in its
    // middle, as paths are, so that its last folder shows.
    void set(const std::string& title, const std::string& description, const std::string& size,
             std::optional<std::string> pill, const style::Palette& p, std::optional<QColor> pill_color = {},
             bool names_paths = false) {
        title_ = title;
        description_ = description;
        names_paths_ = names_paths;
        size_ = size;
        palette_ = p;
        setAccessibleName(q(title + " \u00b7 " + size));
        setAccessibleDescription(q(description));
        pill_->setVisible(pill.has_value());
        if (pill)
            pill_->set(*pill, p, true, pill_color);
        update();
    }
    TextPill* pill() const { return pill_; }
    const std::string& size_text() const { return size_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath bg;
        bg.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        p.fillPath(bg, alpha(palette_.text, 0.04));
        p.setPen(QPen(color(palette_.separator), 1));
        p.drawPath(bg);
        QPainterPath box;
        box.addRoundedRect(QRectF(12, 13, 34, 34), 8, 8);
        p.fillPath(box, alpha(palette_.accent, 0.14));
        auto sym = style::symbol(icon_, palette_.accent, 16, 0.3f, static_cast<float>(devicePixelRatioF()));
        if (!sym.image.isNull())
            p.drawImage(
                QRectF(29 - sym.size.width() / 2, 30 - sym.size.height() / 2, sym.size.width(), sym.size.height()),
                sym.image);
        const int right = pill_->isVisible() ? pill_->x() - 12 : width() - 12;
        const QFont size_font = text_font(13, 500);
        const int size_w = QFontMetrics(size_font).horizontalAdvance(q(size_));
        elided(p, QRect(58, 12, right - size_w - 70, 18), title_, text_font(13, 600), color(palette_.text));
        const QRect description(58, 31, right - size_w - 70, 16);
        if (names_paths_) {
            p.setFont(text_font(11));
            p.setPen(color(palette_.text_secondary));
            p.drawText(description, Qt::AlignVCenter | Qt::AlignLeft,
                       look::elided_path(q(description_), QFontMetrics(text_font(11)), description.width()));
        } else {
            elided(p, description, description_, text_font(11), color(palette_.text_secondary));
        }
        elided(p, QRect(right - size_w - 4, 0, size_w + 4, height()), size_, size_font, color(palette_.text),
               Qt::AlignVCenter | Qt::AlignRight);
    }

private:
    std::string icon_, title_, description_, size_;
    bool names_paths_ = false;
    style::Palette palette_;
    TextPill* pill_;
};

// A text of the page, in its font (the widget's font too). One line cut
// with an ellipsis, or, made to wrap, as many lines as its width needs.
class TextLine : public QWidget {
public:
    TextLine(const char* name, QWidget* parent, bool wrap = false) : QWidget(parent), wrap_(wrap) {
        setObjectName(name);
        QSizePolicy policy(QSizePolicy::Ignored, wrap ? QSizePolicy::Preferred : QSizePolicy::Fixed);
        policy.setHeightForWidth(wrap);
        setSizePolicy(policy);
    }
    void set(const std::string& text, const QFont& f, const QColor& c, int align = Qt::AlignVCenter | Qt::AlignLeft) {
        text_ = text;
        font_ = f;
        color_ = c;
        align_ = align;
        setFont(f);
        setAccessibleName(q(text));
        if (wrap_)
            updateGeometry();
        else
            setFixedHeight(QFontMetrics(f).height() + 2);
        update();
    }
    bool hasHeightForWidth() const override { return wrap_; }
    int heightForWidth(int width) const override {
        return QFontMetrics(font_).boundingRect(QRect(0, 0, std::max(width, 1), 100000), kWrap, q(text_)).height() + 2;
    }
    QSize sizeHint() const override {
        return {QFontMetrics(font_).horizontalAdvance(q(text_)),
                wrap_ ? heightForWidth(width()) : QFontMetrics(font_).height() + 2};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        if (!wrap_) {
            elided(p, rect(), text_, font_, color_, align_);
            return;
        }
        p.setFont(font_);
        p.setPen(color_);
        p.drawText(rect(), kWrap, q(text_));
    }

private:
    static constexpr int kWrap = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;
    bool wrap_;
    std::string text_;
    QFont font_;
    QColor color_;
    int align_ = Qt::AlignVCenter | Qt::AlignLeft;
};

QWidget* rule(QWidget* parent, const char* name) {
    auto* w = new QWidget(parent);
    w->setObjectName(name);
    w->setFixedHeight(1);
    w->setAutoFillBackground(true);
    return w;
}

void paint_rule(QWidget* w, const style::Palette& p) {
    QPalette qp = w->palette();
    qp.setColor(QPalette::Window, color(p.separator));
    w->setPalette(qp);
}

}  // namespace

TextPill::TextPill(const char* name, std::function<void()> clicked, QWidget* parent)
    : QWidget(parent), clicked_(std::move(clicked)) {
    setObjectName(name);
    setCursor(Qt::PointingHandCursor);
    ui::keyboard_control(this, Qt::StrongFocus, [this] {
        if (enabled_)
            clicked_();
    });
}

void TextPill::set(const std::string& label, const style::Palette& palette, bool enabled, std::optional<QColor> text) {
    label_ = label;
    palette_ = palette;
    enabled_ = enabled;
    text_ = text;
    setAccessibleName(q(label));
    setFixedSize(QFontMetrics(text_font(12)).horizontalAdvance(q(label)) + 26, 26);
    update();
}

void TextPill::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(enabled_ ? 1.0 : 0.4);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 13, 13);
    p.fillPath(path, color(palette_.glass));
    p.setPen(QPen(color(palette_.glass_border), 1));
    p.drawPath(path);
    p.setFont(text_font(12));
    p.setPen(text_ ? *text_ : color(palette_.text));
    p.drawText(rect(), Qt::AlignCenter, q(label_));
    if (ui::shows_focus_ring(this)) {
        p.setOpacity(1.0);
        ui::paint_focus_ring(p, QRectF(rect()), 13, color(palette_.accent));
    }
}

void TextPill::mouseReleaseEvent(QMouseEvent* e) {
    if (enabled_ && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        clicked_();
}

// ---- Free Up Space

namespace {

// The cards' scroll area. Not a Tab stop itself: Tab goes to the cards'
// buttons and brings each into view. Up and Down from a button scroll; the
// keys that step back out reach the window rather than scrolling.
class CardsScroll : public QScrollArea {
public:
    CardsScroll(Window* window, QWidget* parent) : QScrollArea(parent), window_(window) { setFocusPolicy(Qt::NoFocus); }

protected:
    void keyPressEvent(QKeyEvent* e) override {
        if (!window_->step_back(e))
            QScrollArea::keyPressEvent(e);
    }

private:
    Window* window_;
};

}  // namespace

SpacePage::SpacePage(Window* window) : QWidget(window), window_(window) {
    setObjectName("space-page");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* head = new QWidget(this);
    auto* head_column = new QVBoxLayout(head);
    head_column->setContentsMargins(16, 16, 16, 8);
    head_column->setSpacing(4);
    head_column->addWidget(new TextLine("headline", head));
    head_column->addWidget(new TextLine("explainer", head, true));
    column->addWidget(head);

    auto* scroll = new CardsScroll(window, this);
    scroll->setObjectName("space-scroll");
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto* cards = new QWidget(scroll);
    cards->setObjectName("space-cards");
    auto* card_column = new QVBoxLayout(cards);
    card_column->setContentsMargins(16, 8, 16, 8);
    card_column->setSpacing(8);
    auto& clean = *window->model().clean;
    for (auto kind : cleanup::kKinds) {
        const std::string id = "card-" + std::string(cleanup::name(kind));
        card_column->addWidget(new Card(
            id.c_str(), kind_text(kind).icon, [&clean, kind] { clean.open_list(of_kind(kind)); }, cards));
    }
    card_column->addWidget(new Card(
        "card-trash", "trash", [&clean] { clean.empty_trash(); }, cards));
    card_column->addWidget(new Card(
        "card-large", "doc.badge.ellipsis", [&clean] { clean.open_list(List::Large); }, cards));
    card_column->addWidget(new Card(
        "card-copies", "doc.on.doc", [&clean] { clean.open_list(List::Copies); }, cards));
    card_column->addStretch(1);
    scroll->setWidget(cards);
    column->addWidget(scroll, 1);
    column->addWidget(rule(this, "space-rule"));
    auto* foot = new QWidget(this);
    auto* foot_row = new QHBoxLayout(foot);
    foot_row->setContentsMargins(12, 4, 12, 4);
    foot_row->addWidget(new TextLine("space-footer", foot));
    column->addWidget(foot);
}

void SpacePage::render() {
    const auto& pal = window_->colors();
    const Clean& c = *window_->model().clean;
    const std::string word = macos::trash_word();
    auto* headline = findChild<TextLine*>("headline");
    const auto total = c.freeable();
    headline->set(
        total ? "Up to " + listing::human_size(*total) + " can be freed" : "Looking for what's safe to let go of\u2026",
        text_font(20, 700), color(pal.text));
    findChild<TextLine*>("explainer")
        ->set("What's on this computer that's safe to let go of, each kind on its own", text_font(12),
              color(pal.text_secondary));
    auto list_card = [&](const char* id, List list, const std::string& title, const std::string& description,
                         const std::string& noun) {
        auto* card = findChild<Card*>(id);
        auto it = c.found.find(list);
        if (it == c.found.end()) {
            card->set(title, description, "Looking\u2026", std::nullopt, pal);
        } else if (it->second.first.empty()) {
            card->set(title, description, "None", std::nullopt, pal);
        } else {
            std::uint64_t frees = 0;
            for (const auto& f : it->second.first)
                frees += f.frees;
            card->set(title, description,
                      counted(it->second.first.size(), noun) + " \u00b7 " + listing::human_size(frees), "Review", pal);
        }
    };
    for (auto kind : cleanup::kKinds) {
        const auto text = kind_text(kind);
        list_card(("card-" + std::string(cleanup::name(kind))).c_str(), of_kind(kind), text.title, text.description,
                  "item");
    }
    list_card("card-large", List::Large, "Large Files", "100 MB and more: yours to judge", "file");

    auto* trash = findChild<Card*>("card-trash");
    std::string description = "Emptied, it's gone for good";
    if (c.trash_state == Clean::TrashState::Unreadable) {
        trash->set(word, "Its folder can't be read", "Can't be seen", std::nullopt, pal);
    } else if (c.trash_state == Clean::TrashState::Unmeasured) {
        trash->set(word, description, "Looking\u2026", std::nullopt, pal);
    } else if (c.trash_bytes == 0) {
        trash->set(word, description, "Empty", std::nullopt, pal);
    } else {
        if (c.empty_armed) {
            description = "Erases for good:";
            for (std::size_t i = 0; i < c.trash_folders.size(); ++i)
                description += (i ? ", " : " ") + shown_folder(c.trash_folders[i].path + "/x");
        }
        trash->set(word, description, listing::human_size(c.trash_bytes),
                   c.empty_armed ? std::string("Click to Empty") : "Empty " + word, pal,
                   c.empty_armed ? std::optional<QColor>(kRed) : std::nullopt, c.empty_armed);
    }

    auto* copies = findChild<Card*>("card-copies");
    if (c.waiting(List::Copies)) {
        copies->set("Duplicates", "Identical files in your home folder", "Looking\u2026", "Show", pal);
    } else if (c.copy_progress) {
        copies->set("Duplicates", "Identical files in your home folder", "Comparing\u2026", "Show", pal);
    } else if (c.copies) {
        std::uint64_t sum = 0;
        for (const auto& g : *c.copies)
            sum += g.freeable;
        copies->set("Duplicates", "Identical files in your home folder", listing::human_size(sum), "Review", pal);
    } else {
        copies->set("Duplicates", "Identical files in your home folder", "", "Look for Copies", pal);
    }
    findChild<TextLine*>("space-footer")
        ->set(c.notice ? *c.notice
                       : "Nothing's deleted until you say so: what you move to the " + word + " can be put back",
              text_font(11), color(pal.text_secondary));
    paint_rule(findChild<QWidget*>("space-rule"), pal);
}

// ---- List page

namespace {

int chip_width(const std::string& chip) {
    return QFontMetrics(text_font(10)).horizontalAdvance(q(chip)) + 12;
}

}  // namespace

Lines::Lines(Window* window) : HotRows(window), window_(window) {
    setObjectName("clean-lines");
    ui::keyboard_control(this, Qt::StrongFocus, [this] { press(hot()); });
}

void Lines::sync() {
    const Clean& c = *window_->model().clean;
    rows_ = c.lines();
    setFixedHeight(8 + static_cast<int>(rows_.size()) * kRow);
    // Another list: the keys start again at its first line.
    if (c.page != shown_) {
        shown_ = c.page;
        set_hot(-1);
    } else if (hot() >= static_cast<int>(rows_.size())) {
        set_hot(rows_.empty() ? -1 : static_cast<int>(rows_.size()) - 1, keyed());
    }
    update();
}

QRect Lines::row_rect(std::size_t i) const {
    return QRect(8, 4 + static_cast<int>(i) * kRow, width() - 16, kRow);
}

std::vector<std::string> Lines::chips(const Line& line, const cleanup::Found& f) const {
    std::vector<std::string> out;
    if (window_->model().clean->page == List::Large && f.app_data)
        out.push_back("App data");
    if (line.kind == Line::Copy && line.file == 0)
        out.push_back("Oldest");
    return out;
}

int Lines::texts_right(const QRect& r, const std::vector<std::string>& chips) const {
    // Left of the size (70), the date (150) and the chips, 8 apart.
    int right = r.right() - 8 - 78 - 158;
    for (const auto& chip : chips)
        right -= chip_width(chip) + 8;
    return right;
}

QString Lines::folder_text(std::size_t row) const {
    if (row >= rows_.size())
        return {};
    const cleanup::Found* f = window_->model().clean->found_of(rows_[row]);
    if (!f)
        return {};
    const QRect r = row_rect(row);
    const int room = std::max(texts_right(r, chips(rows_[row], *f)) - r.x() - 40, 0);
    return QFontMetrics(text_font(11)).elidedText(q(shown_folder(f->path)), Qt::ElideRight, room);
}

void Lines::paintEvent(QPaintEvent* e) {
    const auto& pal = window_->colors();
    const Clean& c = *window_->model().clean;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int first = std::max(0, (e->rect().top() - 4) / kRow);
    const int last = std::min(static_cast<int>(rows_.size()) - 1, (e->rect().bottom() - 4) / kRow);
    for (int i = first; i <= last; ++i) {
        const Line& line = rows_[static_cast<std::size_t>(i)];
        const QRect r = row_rect(static_cast<std::size_t>(i));
        if (line.kind == Line::Header) {
            if (!c.copies || line.group >= c.copies->size())
                continue;
            const auto& g = (*c.copies)[line.group];
            const std::string head =
                listing::thousands(g.files.size()) + " copies \u00b7 " + listing::human_size(g.size) + " each";
            const QFont bold = text_font(12, 600);
            const int w = QFontMetrics(bold).horizontalAdvance(q(head));
            elided(p, QRect(r.x() + 8, r.y() + 16, w + 2, 20), head, bold, color(pal.text));
            const bool clones = g.freeable < g.size / 10;
            elided(p, QRect(r.x() + 16 + w, r.y() + 16, r.width() - w - 120, 20),
                   clones ? std::string("clones of one another: they share their space, so deleting frees next "
                                        "to nothing")
                          : "frees " + listing::human_size(g.freeable),
                   text_font(12), color(clones ? pal.text_tertiary : pal.text_secondary));
            elided(p, QRect(r.right() - 90, r.y() + 16, 82, 20), "Keep Oldest", text_font(12), color(pal.accent),
                   Qt::AlignVCenter | Qt::AlignRight);
            if (i == hot() && ui::shows_focus_ring(this))
                ui::paint_focus_ring(p, QRectF(r), 6, color(pal.accent));
            continue;
        }
        const cleanup::Found* f = c.found_of(line);
        if (!f)
            continue;
        if (i == hot()) {
            QPainterPath bg;
            bg.addRoundedRect(r, 6, 6);
            p.fillPath(bg, color(pal.overlay_strong));
            if (ui::shows_focus_ring(this))
                ui::paint_focus_ring(p, QRectF(r), 6, color(pal.accent));
        }
        const bool on = c.ticked.count(f->path) > 0;
        const QRectF box(r.x() + 8, r.y() + 12, 16, 16);
        QPainterPath tick;
        tick.addRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
        if (on) {
            p.fillPath(tick, color(pal.accent));
            auto sym = style::symbol("checkmark", style::kWhite, 10, 0.3f, static_cast<float>(devicePixelRatioF()));
            if (!sym.image.isNull())
                p.drawImage(QRectF(box.center().x() - sym.size.width() / 2, box.center().y() - sym.size.height() / 2,
                                   sym.size.width(), sym.size.height()),
                            sym.image);
        } else {
            p.setPen(QPen(color(pal.text_tertiary), 1));
            p.drawPath(tick);
        }
        int right = r.right() - 8;
        const QRect size_rect(right - 70, r.y(), 70, r.height());
        elided(p, size_rect, listing::human_size(f->bytes), text_font(12), color(pal.text),
               Qt::AlignVCenter | Qt::AlignRight);
        right -= 78;
        const bool opened_dates = c.page == List::Installers || c.page == List::OldDownloads || c.page == List::Large;
        const std::string date =
            opened_dates ? opened_text(f->last_opened) : std::string(listing::date_label(f->modified).view());
        elided(p, QRect(right - 150, r.y(), 150, r.height()), date, text_font(11), color(pal.text_secondary),
               Qt::AlignVCenter | Qt::AlignRight);
        right -= 158;
        for (const auto& chip : chips(line, *f)) {
            const int w = chip_width(chip);
            QPainterPath bg;
            bg.addRoundedRect(QRectF(right - w, r.y() + 12, w, 16), 4, 4);
            p.fillPath(bg, alpha(pal.text, 0.07));
            p.setFont(text_font(10));
            p.setPen(color(pal.text_secondary));
            p.drawText(QRect(right - w, r.y() + 12, w, 16), Qt::AlignCenter, q(chip));
            right -= w + 8;
        }
        const std::string name = f->device ? *f->device : usage::display_name(f->path);
        elided(p, QRect(r.x() + 32, r.y() + 4, right - r.x() - 40, 17), name, text_font(12), color(pal.text));
        p.setFont(text_font(11));
        p.setPen(color(pal.text_secondary));
        p.drawText(QRect(r.x() + 32, r.y() + 21, right - r.x() - 40, 15), Qt::AlignVCenter | Qt::AlignLeft,
                   folder_text(static_cast<std::size_t>(i)));
    }
}

int Lines::row_at(QPoint pos) const {
    for (std::size_t i = 0; i < rows_.size(); ++i)
        if (row_rect(i).contains(pos))
            return static_cast<int>(i);
    return -1;
}

void Lines::mousePressEvent(QMouseEvent* e) {
    const int row = row_at(e->position().toPoint());
    if (row < 0)
        return;
    Clean& c = *window_->model().clean;
    const Line line = rows_[static_cast<std::size_t>(row)];
    if (line.kind == Line::Header) {
        if (e->button() == Qt::LeftButton && e->position().x() > row_rect(static_cast<std::size_t>(row)).right() - 100)
            c.keep_oldest(line.group);
        return;
    }
    const cleanup::Found* f = c.found_of(line);
    if (!f)
        return;
    const std::string path = f->path;
    if (e->button() == Qt::RightButton)
        window_->item_menu(path);
    else if (e->button() == Qt::LeftButton)
        c.toggle(path);
}

void Lines::mouseDoubleClickEvent(QMouseEvent* e) {
    const int row = row_at(e->position().toPoint());
    if (row < 0 || e->button() != Qt::LeftButton)
        return;
    if (const cleanup::Found* f = window_->model().clean->found_of(rows_[static_cast<std::size_t>(row)]))
        window_->model().show_in_folder(f->path);
}

void Lines::keyPressEvent(QKeyEvent* e) {
    const auto mods = e->modifiers() & ~Qt::KeypadModifier;
    const int key = e->key();
    const int rows = static_cast<int>(rows_.size());
    // Here, not in the window: the scroll area around the lines would take
    // Ctrl+Up as a scroll.
    if (window_->step_back(e))
        return;
    if (step(e, rows, [this](int at) { return row_rect(static_cast<std::size_t>(at)); }) >= 0)
        return;
    if (key == Qt::Key_Menu || (key == Qt::Key_F10 && mods == Qt::ShiftModifier)) {
        if (hot() >= 0 && hot() < rows)
            if (const cleanup::Found* f = window_->model().clean->found_of(rows_[static_cast<std::size_t>(hot())])) {
                const std::string path = f->path;
                window_->item_menu(path);
            }
        return;
    }
    HotRows::keyPressEvent(e);
}

void Lines::focusInEvent(QFocusEvent* e) {
    HotRows::focusInEvent(e);
    if (hot() < 0 && !rows_.empty() && (e->reason() == Qt::TabFocusReason || e->reason() == Qt::BacktabFocusReason))
        set_hot(0, true);
    update();
}

void Lines::press(int row) {
    if (row < 0 || row >= static_cast<int>(rows_.size()))
        return;
    Clean& c = *window_->model().clean;
    const Line line = rows_[static_cast<std::size_t>(row)];
    if (line.kind == Line::Header) {
        c.keep_oldest(line.group);
    } else if (const cleanup::Found* f = c.found_of(line)) {
        const std::string path = f->path;
        c.toggle(path);
    }
}

ListPage::ListPage(Window* window) : QWidget(window), window_(window) {
    setObjectName("list-page");
    Clean& clean = *window->model().clean;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* head = new QWidget(this);
    auto* head_row = new QHBoxLayout(head);
    head_row->setContentsMargins(12, 12, 12, 8);
    head_row->setSpacing(10);
    auto* back = new TextPill(
        "clean-back", [&clean] { clean.open_list(List::Space); }, head);
    head_row->addWidget(back, 0, Qt::AlignTop);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(new TextLine("clean-title", head));
    titles->addWidget(new TextLine("clean-subtitle", head, true));
    head_row->addLayout(titles, 1);
    head_row->addWidget(new TextPill(
                            "clean-again", [&clean] { clean.again(); }, head),
                        0, Qt::AlignTop);
    column->addWidget(head);

    auto* stack_host = new QWidget(this);
    auto* stack_column = new QVBoxLayout(stack_host);
    stack_column->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new look::RowsScroll(stack_host);
    scroll->setObjectName("clean-scroll");
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus);  // the lines inside take the focus
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(new Lines(window));
    stack_column->addWidget(scroll, 1);
    auto* empty = new TextLine("clean-empty", stack_host);
    stack_column->addWidget(empty, 1);
    column->addWidget(stack_host, 1);

    column->addWidget(rule(this, "bar-rule"));
    auto* bar = new QWidget(this);
    auto* bar_row = new QHBoxLayout(bar);
    bar_row->setContentsMargins(12, 8, 12, 8);
    bar_row->setSpacing(8);
    bar_row->addWidget(new TextLine("tick-summary", bar), 1);
    bar_row->addWidget(new TextPill(
        "keep-oldest", [&clean] { clean.keep_oldest(std::nullopt); }, bar));
    bar_row->addWidget(new TextPill(
        "tick-all", [&clean] { clean.tick_all(); }, bar));
    Window* w = window;
    bar_row->addWidget(new TextPill(
        "trash-ticked",
        [w] {
            Clean& c = *w->model().clean;
            const auto paths = c.to_move();
            if (paths.empty() || c.busy())
                return;
            const std::string word = macos::trash_word();
            const auto [count, bytes] = c.ticked_summary();
            const bool one = paths.size() == 1;
            std::string detail = (one ? "It takes " : "They take ") + listing::human_size(bytes) +
                                 (one ? ". You can put it back from the " : ". You can put them back from the ") +
                                 word + ".";
            if (paths.size() < count)
                detail += " One copy of each set stays.";
            if (ask(w, "Move " + counted(paths.size(), "item") + " to the " + word + "?", detail, "Move to " + word))
                c.trash_ticked();
        },
        bar));
    column->addWidget(bar);
    column->addWidget(rule(this, "list-rule"));
    auto* foot = new QWidget(this);
    auto* foot_row = new QHBoxLayout(foot);
    foot_row->setContentsMargins(12, 4, 12, 4);
    foot_row->addWidget(new TextLine("clean-status", foot));
    column->addWidget(foot);
}

void ListPage::render() {
    const auto& pal = window_->colors();
    const Clean& c = *window_->model().clean;
    const std::string word = macos::trash_word();
    std::string title, subtitle;
    if (is_kind(c.page)) {
        const auto t = kind_text(static_cast<cleanup::Kind>(c.page));
        title = t.title;
        subtitle = t.description;
    } else if (c.page == List::Large) {
        title = "Large Files";
        subtitle = "Files of 100 MB and more on this computer, the biggest first";
    } else {
        title = "Duplicates";
        subtitle = "Identical files of 1 MB and more in your home folder";
    }
    findChild<TextLine*>("clean-title")->set(title, text_font(17, 700), color(pal.text));
    findChild<TextLine*>("clean-subtitle")->set(subtitle, text_font(12), color(pal.text_secondary));
    auto* back = findChild<TextPill*>("clean-back");
    back->set("\u2039 Back", pal);
    back->setVisible(is_kind(c.page));
    findChild<TextPill*>("clean-again")->set("Again", pal);

    auto* lines = findChild<Lines*>("clean-lines");
    lines->sync();
    const bool has_lines = !lines->rows().empty();
    findChild<QWidget*>("clean-scroll")->setVisible(has_lines);
    auto* empty = findChild<TextLine*>("clean-empty");
    empty->setVisible(!has_lines);
    std::string message;
    if (c.waiting(c.page)) {
        message = "Waiting for the file index: the first run lists the whole disk\u2026";
    } else if (c.page == List::Copies) {
        if (c.copy_progress)
            message = c.copy_progress->total.load() == 0
                          ? std::string("Finding files of the same size\u2026")
                          : "Comparing\u2026 " + listing::human_size(c.copy_progress->read.load()) + " of " +
                                listing::human_size(c.copy_progress->total.load()) + " read";
        else
            message = c.copies ? "No copies found." : "Looking\u2026";
    } else {
        auto it = c.found.find(c.page);
        message = it == c.found.end() ? "Looking\u2026"
                                      : (c.page == List::Large ? "No files of 100 MB or more." : "Nothing here.");
    }
    empty->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Expanding);
    empty->setMinimumHeight(40);
    empty->setMaximumHeight(QWIDGETSIZE_MAX);
    empty->set(message, text_font(13), color(pal.text_secondary), Qt::AlignCenter);
    empty->setMaximumHeight(QWIDGETSIZE_MAX);

    const auto [count, bytes] = c.ticked_summary();
    findChild<TextLine*>("tick-summary")
        ->set(count ? listing::thousands(count) + " ticked \u00b7 " + listing::human_size(bytes) + " to free"
                    : "Tick what to move to the " + word,
              text_font(12), color(pal.text_secondary));
    auto* keep = findChild<TextPill*>("keep-oldest");
    keep->set("Tick All but the Oldest", pal);
    keep->setVisible(c.page == List::Copies && c.copies && !c.copies->empty());
    auto* all = findChild<TextPill*>("tick-all");
    all->set(c.all_ticked() ? "Untick All" : "Tick All", pal);
    all->setVisible(c.page != List::Copies && has_lines);
    findChild<TextPill*>("trash-ticked")->set("Move to " + word, pal, !c.to_move().empty() && !c.busy());

    std::string status;
    if (c.notice) {
        status = *c.notice;
    } else if (c.page == List::Copies && c.copies) {
        std::uint64_t sum = 0;
        for (const auto& g : *c.copies)
            sum += g.freeable;
        char took[32];
        std::snprintf(took, sizeof took, "%.1f", static_cast<double>(c.copies_took.count()) / 1000.0);
        status = counted(c.copies->size(), "set") + " of copies \u00b7 " + listing::human_size(sum) +
                 " can be freed (keeping the oldest of each) \u00b7 compared in " + took + " s";
    } else if (auto it = c.found.find(c.page); it != c.found.end() && c.page != List::Copies) {
        std::uint64_t sum = 0;
        for (const auto& f : it->second.first)
            sum += f.bytes;
        status = counted(it->second.first.size(), "item") + " \u00b7 " + listing::human_size(sum) +
                 " \u00b7 found in " + std::to_string(std::max<std::int64_t>(it->second.second.count(), 1)) + " ms";
    }
    findChild<TextLine*>("clean-status")->set(status, text_font(11), color(pal.text_secondary));
    for (const char* name : {"bar-rule", "list-rule"})
        paint_rule(findChild<QWidget*>(name), pal);
}

}  // namespace disk_usage::clean
