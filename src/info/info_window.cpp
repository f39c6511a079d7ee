#include "info/info_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QCursor>
#include <QFileSystemWatcher>
#include <QFontMetricsF>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSet>
#include <QTimer>
#include <QVBoxLayout>
#include <chrono>
#include <cmath>
#include <sstream>
#include <unordered_map>

#include "finder/finder.h"
#include "finder/menu/context_menu.h"
#include "finder/menu/operations.h"
#include "finder/menu/show.h"
#include "icons/tl_images.h"
#include "listing/format.h"
#include "macos/custom_icon_ui.h"
#include "macos/files.h"
#include "style/appearance_ui.h"
#include "style/symbol.h"
#include "style/tag_color.h"
#include "ui/dispatch.h"
#include "ui/focus.h"
#include "ui/screen_fit.h"

namespace info {
namespace {

QPointer<InfoWindow>& inspector_slot() {
    static QPointer<InfoWindow> slot;
    return slot;
}

QString q(const std::string& s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

std::vector<std::pair<std::string, std::string>> more_info_of(const std::string& path) {
    std::vector<std::pair<std::string, std::string>> rows;
    char* raw = tl_more_info(path.c_str());
    if (!raw)
        return rows;
    std::istringstream lines{std::string(raw)};
    ::free(raw);
    std::string line;
    while (std::getline(lines, line)) {
        size_t tab = line.find('\t');
        if (tab != std::string::npos)
            rows.emplace_back(line.substr(0, tab), line.substr(tab + 1));
    }
    return rows;
}

QString app_name(const std::string& path) {
    return q(finder::menu::application_name(path));
}

QColor color(const style::Hsla& c) {
    return style::to_qcolor(c);
}

void set_foreground(QWidget* w, const style::Hsla& c) {
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, color(c));
    p.setColor(QPalette::Text, color(c));
    p.setColor(QPalette::ButtonText, color(c));
    w->setPalette(p);
}

QFont font_px(int px, QFont::Weight weight = QFont::Normal) {
    QFont f;
    f.setPixelSize(px);
    f.setWeight(weight);
    return f;
}

// An application's icon for the chooser, made once per path (main thread).
QPixmap app_icon(const std::string& path) {
    static std::unordered_map<std::string, QPixmap> icons;
    auto it = icons.find(path);
    if (it == icons.end()) {
        QPixmap pixmap;
        if (path.find('\0') == std::string::npos) {
            if (uint8_t* bytes = tl_file_icon(path.c_str(), 32)) {
                QImage image(bytes, 32, 32, 32 * 4, QImage::Format_ARGB32_Premultiplied, ::free, bytes);
                pixmap = QPixmap::fromImage(image).scaled(16, 16, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            }
        }
        it = icons.emplace(path, pixmap).first;
    }
    return it->second;
}

// One line of text, shortened with an ellipsis (in the middle or at the end)
// when it doesn't fit; it never asks for more width than it gets. The whole
// text is its tool tip.
class ElidedLabel : public QLabel {
public:
    ElidedLabel(const QString& text, Qt::TextElideMode mode) : full_(text), mode_(mode) {
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        setToolTip(text);
        setText(text);
    }
    QSize minimumSizeHint() const override { return QSize(0, QLabel::minimumSizeHint().height()); }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        fit();
    }
    void changeEvent(QEvent* event) override {
        QLabel::changeEvent(event);
        if (event->type() == QEvent::FontChange)
            fit();
    }

private:
    void fit() {
        const QString shown = fontMetrics().elidedText(full_, mode_, std::max(0, contentsRect().width()));
        if (shown != text())
            setText(shown);
    }

    QString full_;
    Qt::TextElideMode mode_;
};

// A round tag dot that toggles its tag when clicked: a border in the text
// colour when on, in the window background when off.
class Dot : public QWidget {
public:
    Dot(const TagDot& tag, bool on, const style::Palette& palette, std::function<void()> click)
        : on_(on), click_(std::move(click)) {
        setObjectName(tag.name);
        setFixedSize(16, 16);
        setToolTip(tag.name);
        setCursor(Qt::PointingHandCursor);
        ui::keyboard_control(this, Qt::StrongFocus, [this] { click_(); });
        if (auto c = style::tag_color(tag.color))
            color_ = style::to_qcolor(*c);
        border_ = color(on ? palette.text : palette.background);
        ring_ = color(palette.accent);
    }
    bool on() const { return on_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (!isEnabled())
            p.setOpacity(0.4);
        p.setBrush(color_);
        p.setPen(QPen(border_, 2));
        p.drawEllipse(QRectF(1, 1, 14, 14));
        if (ui::shows_focus_ring(this))
            ui::paint_focus_ring(p, QRectF(rect()), 8, ring_);
    }
    void mouseReleaseEvent(QMouseEvent*) override { click_(); }

private:
    bool on_;
    std::function<void()> click_;
    QColor color_ = Qt::gray;
    QColor border_;
    QColor ring_;
};

// A button drawn as a glass pill: the palette's glass fill and border, fully
// round ends, an optional icon on the left, the text (cut at its end when too
// long) and an optional trailing symbol. Drawn at half opacity while dimmed.
class GlassButton : public QPushButton {
public:
    GlassButton(const QString& text, const style::Palette& palette, int height, int padding, int text_px)
        : QPushButton(text), palette_(palette), padding_(padding) {
        setFont(font_px(text_px));
        setFixedHeight(height);
        setCursor(Qt::PointingHandCursor);
        setFlat(true);
        ui::keyboard_control(this, Qt::StrongFocus);
    }
    void set_leading(const QPixmap& icon) { leading_ = icon; }
    void set_trailing(const QImage& symbol) { trailing_ = symbol; }
    void set_dimmed(bool dimmed) { dimmed_ = dimmed; }
    bool dimmed() const { return dimmed_; }

    QSize sizeHint() const override {
        // Rounded up: a text a fraction of a pixel wider than its box is cut.
        int w = 2 * padding_ + static_cast<int>(std::ceil(QFontMetricsF(font()).horizontalAdvance(text())));
        if (!leading_.isNull())
            w += 16 + kGap;
        if (!trailing_.isNull())
            w += static_cast<int>(trailing_.deviceIndependentSize().width()) + kGap;
        return QSize(w, height());
    }
    QSize minimumSizeHint() const override { return QSize(2 * padding_, height()); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (dimmed_)
            p.setOpacity(0.5);
        const QRectF pill = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(color(palette_.glass_border), 1));
        p.setBrush(color(palette_.glass));
        p.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
        if (isDown()) {
            p.setPen(Qt::NoPen);
            p.setBrush(color(palette_.overlay));
            p.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
        }
        if (ui::shows_focus_ring(this))
            ui::paint_focus_ring(p, QRectF(rect()), height() / 2.0, color(palette_.accent));
        int left = padding_;
        int right = width() - padding_;
        if (!leading_.isNull()) {
            p.drawPixmap(QRect(left, (height() - 16) / 2, 16, 16), leading_);
            left += 16 + kGap;
        }
        if (!trailing_.isNull()) {
            const QSizeF s = trailing_.deviceIndependentSize();
            right -= static_cast<int>(std::ceil(s.width()));
            p.drawImage(QPointF(right, (height() - s.height()) / 2), trailing_);
            right -= kGap;
        }
        p.setPen(color(palette_.text));
        p.setFont(font());
        const QRect text_rect(left, 0, std::max(0, right - left), height());
        p.drawText(text_rect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                   fontMetrics().elidedText(text(), Qt::ElideRight, text_rect.width()));
    }

private:
    static constexpr int kGap = 8;
    style::Palette palette_;
    int padding_;
    QPixmap leading_;
    QImage trailing_;
    bool dimmed_ = false;
};

// A check box drawn as the window's own: a 13 px box with corners of 4 and a
// 1-pixel border; checked, it is filled with the accent colour and shows a
// white check mark. 11 px label 8 px to its right. A margin around the box
// leaves room for the focus ring.
class CheckBox : public QCheckBox {
public:
    CheckBox(const QString& text, const style::Palette& palette) : QCheckBox(text), palette_(palette) {
        setFont(font_px(11));
        setCursor(Qt::PointingHandCursor);
        ui::keyboard_control(this, Qt::StrongFocus);
    }
    QSize sizeHint() const override {
        return QSize(kRing + kBox + kGap + fontMetrics().horizontalAdvance(text()),
                     std::max(kBox + 2 * kRing, fontMetrics().height()));
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (!isEnabled())
            p.setOpacity(0.4);
        const QRectF box(kRing + 0.5, (height() - kBox) / 2.0 + 0.5, kBox - 1, kBox - 1);
        p.setPen(QPen(color(palette_.text_tertiary), 1));
        p.setBrush(isChecked() ? color(palette_.accent) : Qt::transparent);
        p.drawRoundedRect(box, 4, 4);
        if (ui::shows_focus_ring(this))
            ui::paint_focus_ring(p, box.adjusted(-kRing + 0.5, -kRing + 0.5, kRing - 0.5, kRing - 0.5), 6,
                                 color(palette_.accent));
        if (isChecked()) {
            const float scale = static_cast<float>(devicePixelRatioF());
            QImage mark = style::symbol("checkmark", palette_.white, 7, 0.3f, scale).image;
            if (!mark.isNull()) {
                const QSizeF s = mark.deviceIndependentSize();
                p.drawImage(QPointF(box.center().x() - s.width() / 2, box.center().y() - s.height() / 2), mark);
            }
        }
        p.setPen(color(palette_.text));
        p.setFont(font());
        const int text_left = kRing + kBox + kGap;
        p.drawText(QRect(text_left, 0, width() - text_left, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    }
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }

private:
    static constexpr int kRing = 3;
    static constexpr int kBox = 13;
    static constexpr int kGap = 8;
    style::Palette palette_;
};

// A section heading: 12 px semibold text over a 1-pixel separator line.
QWidget* heading(const QString& text, const style::Palette& palette) {
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 12, 0, 0);
    layout->setSpacing(4);
    auto* label = new QLabel(text);
    label->setFont(font_px(12, QFont::DemiBold));
    set_foreground(label, palette.text);
    layout->addWidget(label);
    auto* line = new QWidget;
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    QPalette p = line->palette();
    p.setColor(QPalette::Window, color(palette.separator));
    line->setPalette(p);
    layout->addWidget(line);
    return box;
}

// A fact: the label right-aligned in 84 px, the value in the rest of the row,
// shortened in the middle when too long, or wrapped at its spaces when
// `wrap`. 11 px text.
QWidget* fact_row(const std::string& label, const std::string& value, const style::Palette& palette,
                  bool wrap = false) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto* l = new QLabel(q(label) + ":");
    l->setFont(font_px(11));
    l->setFixedWidth(84);
    l->setAlignment(Qt::AlignRight | (wrap ? Qt::AlignTop : Qt::AlignVCenter));  // by the first line
    set_foreground(l, palette.text_secondary);
    QLabel* v = nullptr;
    if (wrap) {
        v = new QLabel(q(value));
        v->setWordWrap(true);
    } else {
        v = new ElidedLabel(q(value), Qt::ElideMiddle);
    }
    v->setObjectName("value:" + q(label));
    v->setFont(font_px(11));
    set_foreground(v, palette.text);
    layout->addWidget(l);
    layout->addWidget(v, 1);
    return row;
}

// 11 px text in the secondary colour, wrapped at its spaces.
QLabel* secondary_line(const QString& text, const style::Palette& palette) {
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    label->setFont(font_px(11));
    set_foreground(label, palette.text_secondary);
    return label;
}

}  // namespace

InfoWindow::InfoWindow(std::vector<listing::Entry> entries, bool inspector) : state_(inspector) {
    take_palette();
    setAttribute(Qt::WA_DeleteOnClose);
    ui::set_key_context(this, "Utility");  // the application's window bindings (closing) apply
    setFocusPolicy(Qt::StrongFocus);
    setObjectName("info");
    resize(kWindowWidth, kWindowHeight);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    scroll_ = new QScrollArea(this);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setFocusPolicy(Qt::NoFocus);  // Tab goes to the controls; it scrolls them into view
    layout->addWidget(scroll_);
    QPointer<InfoWindow> self(this);
    icons_.inbox()->set_wake([self] {
        QMetaObject::invokeMethod(
            qApp,
            [self] {
                if (self)
                    self->icons_arrived();
            },
            Qt::QueuedConnection);
    });
    watcher_ = new QFileSystemWatcher(this);
    connect(watcher_, &QFileSystemWatcher::directoryChanged, this, [this] { follow_renames(); });
    show_now(std::move(entries));
}

InfoWindow::~InfoWindow() = default;

bool InfoWindow::event(QEvent* event) {
    if (event->type() == QEvent::WindowActivate)
        follow_renames();
    return QWidget::event(event);
}

void InfoWindow::follow_renames() {
    if (auto request = state_.follow_renames())
        start(std::move(request));
}

void InfoWindow::watch_folders() {
    QStringList want;
    for (const std::string& folder : state_.folders())
        if (!folder.empty())
            want << QString::fromStdString(folder);
    const QStringList have = watcher_->directories();
    if (QSet<QString>(have.begin(), have.end()) == QSet<QString>(want.begin(), want.end()))
        return;
    if (!have.isEmpty())
        watcher_->removePaths(have);
    if (!want.isEmpty())
        watcher_->addPaths(want);
}

void InfoWindow::take_palette() {
    palette_ = style::window_palette(style::system_dark() ? style::Appearance::Dark : style::Appearance::Light);
}

void InfoWindow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The application palette follows the system appearance.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange) {
        const style::Palette before = palette_;
        take_palette();
        if (!(palette_ == before))
            rebuild_later();
    }
}

void InfoWindow::show_now(std::vector<listing::Entry> entries) {
    start(state_.show_now(std::move(entries)));
}

void InfoWindow::start(std::optional<LoadRequest> request) {
    watch_folders();
    if (request) {
        auto stop = request->stop;
        load_ = ui::spawn(
            this,
            [request = *request](const ui::StopFlag&) {
                DefaultApp default_app;
                if (request.default_app)
                    default_app = [](const std::string& path) { return macos::default_app(path); };
                return load(request.paths, request.measure, *request.stop, more_info_of, {}, default_app);
            },
            [this, stop](Loaded result) {
                if (state_.apply(std::move(result), stop))
                    rebuild_later();
            });
    }
    rebuild_later();
}

void InfoWindow::rebuild_later() {
    if (rebuild_queued_)
        return;
    rebuild_queued_ = true;
    QTimer::singleShot(0, this, [this] {
        rebuild_queued_ = false;
        rebuild();
    });
}

void InfoWindow::icons_arrived() {
    for (icons::Done& d : icons_.inbox()->take_all())
        icons_.finish(std::move(d));
    rebuild_later();
}

void InfoWindow::rebuild() {
    if (state_.close_requested()) {
        close();
        return;
    }
    // The control that has the keyboard gets it back once drawn again.
    const ui::FocusByName focused(scroll_);
    // The old fields must not commit again while they are torn down (taking
    // them out of the window takes their focus).
    if (QWidget* shown = scroll_->widget())
        for (QLineEdit* field : shown->findChildren<QLineEdit*>())
            field->disconnect(this);
    if (QWidget* old = scroll_->takeWidget())
        old->deleteLater();
    setWindowTitle(q(state_.title()));
    const style::Palette& colors = palette_;
    auto* content = new QWidget;
    content->setAutoFillBackground(true);
    {
        QPalette p = content->palette();
        p.setColor(QPalette::Window, color(colors.background));
        p.setColor(QPalette::WindowText, color(colors.text));
        p.setColor(QPalette::Text, color(colors.text));
        p.setColor(QPalette::Highlight, color(colors.accent));
        content->setPalette(p);
        content->setFont(font_px(12));
    }
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(16, 16, 16, 16);
    col->setSpacing(4);
    const auto& entries = state_.entries();
    if (entries.empty()) {
        col->addStretch();
        scroll_->setWidget(content);
        return;
    }
    const listing::Entry& item = entries[0];
    const bool single = entries.size() == 1;
    // A browsed archive's items are a copy that the cache cleaning removes:
    // their name, tags, comment, flags and icon are shown, not edited.
    std::vector<std::string> paths;
    for (const listing::Entry& e : entries)
        paths.push_back(e.path);
    const bool editable = !finder::menu::in_archive(paths);

    // Header: icon, name or count, size line, modified date.
    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    auto* icon = new QLabel;
    const auto px = static_cast<std::uint32_t>(std::lround(48 * devicePixelRatioF()));
    if (auto image = item_image(item, px)) {
        icon->setPixmap(QPixmap::fromImage(*image).scaled(48, 48, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    } else {
        // No icon at all: a glyph of its sort in the accent colour.
        icon->setPixmap(QPixmap::fromImage(style::symbol(item.is_dir ? "folder.fill" : "doc.fill", colors.accent, 40, 0,
                                                         static_cast<float>(devicePixelRatioF()))
                                               .image));
        icon->setAlignment(Qt::AlignCenter);
    }
    icon->setFixedSize(48, 48);
    header->addWidget(icon);
    auto* titles = new QVBoxLayout;
    auto* title = new ElidedLabel(single ? q(item.name.str()) : q(listing::count(entries.size())), Qt::ElideRight);
    title->setObjectName("title");
    title->setFont(font_px(12, QFont::DemiBold));
    titles->addWidget(title);
    auto* size_line = secondary_line(q(state_.size_line()), colors);
    size_line->setObjectName("size-line");
    titles->addWidget(size_line);
    if (single)
        titles->addWidget(secondary_line("Modified: " + q(listing::date_label(item.modified).str()), colors));
    header->addLayout(titles, 1);
    col->addLayout(header);

    // Tag dots.
    auto* dots = new QHBoxLayout;
    dots->setContentsMargins(0, 8, 0, 0);
    dots->setSpacing(6);
    for (const TagDot& tag : kTagDots) {
        std::string name = tag.name;
        auto* dot = new Dot(tag, state_.tag_on(name), colors, [this, name] { start(state_.toggle_tag(name)); });
        dot->setEnabled(editable);
        dots->addWidget(dot);
    }
    dots->addStretch();
    col->addLayout(dots);

    col->addWidget(heading("General", colors));
    // The size is read whole: it wraps rather than losing its middle.
    for (const auto& [label, value] : state_.general_rows())
        col->addWidget(fact_row(label, value, colors, label == "Size"));
    if (single) {
        auto* locked = new CheckBox("Locked", colors);
        locked->setObjectName("locked");
        locked->setChecked(state_.facts().locked);
        locked->setEnabled(editable);
        locked->setContentsMargins(0, 4, 0, 0);
        connect(locked, &QCheckBox::clicked, this, [this] {
            state_.toggle_locked();
            rebuild_later();
        });
        col->addWidget(locked);
    }
    if (!state_.more_info().empty()) {
        col->addWidget(heading("More Info", colors));
        for (const auto& [label, value] : state_.more_info())
            col->addWidget(fact_row(label, value, colors));
    }
    if (single) {
        col->addWidget(heading("Name & Extension", colors));
        auto* name = new QLineEdit(q(state_.name_text()));
        name->setObjectName("name");
        name->setReadOnly(!editable);
        connect(name, &QLineEdit::editingFinished, this, [this, name] {
            const std::string was = state_.entries().size() == 1 ? state_.entries()[0].path : std::string();
            state_.commit_name(name->text().toStdString());
            // Tabs showing the item (a folder), or a folder inside it, follow it.
            if (!was.empty() && state_.entries().size() == 1 && state_.entries()[0].path != was)
                finder::Finder::follow_moves({{was, state_.entries()[0].path}});
            rebuild_later();
        });
        col->addWidget(name);
        if (!item.is_dir) {
            auto* hide = new CheckBox("Hide extension", colors);
            hide->setObjectName("hide-ext");
            hide->setChecked(state_.facts().extension_hidden);
            hide->setEnabled(editable);
            connect(hide, &QCheckBox::clicked, this, [this] {
                state_.toggle_hidden_extension();
                rebuild_later();
            });
            col->addWidget(hide);
        }
        col->addWidget(heading("Comments", colors));
        auto* comment = new QLineEdit(q(state_.facts().comment));
        comment->setObjectName("comment");
        comment->setPlaceholderText("Comments");
        comment->setReadOnly(!editable);
        connect(comment, &QLineEdit::editingFinished, this, [this, comment] {
            if (comment->text().toStdString() == state_.facts().comment)
                return;
            state_.commit_comment(comment->text().toStdString());
            rebuild_later();
        });
        col->addWidget(comment);
        if (!item.is_dir) {
            col->addWidget(heading("Open with", colors));
            const auto& app = state_.chosen_app() ? state_.chosen_app() : state_.facts().default_app;
            auto* choose = new GlassButton(app ? app_name(*app) : QString("Choose\xe2\x80\xa6"), colors, 24, 12, 12);
            choose->setObjectName("choose-app");
            if (app)
                choose->set_leading(app_icon(*app));
            choose->set_trailing(style::symbol("chevron.up.chevron.down", colors.text_secondary, 9, 0.3f,
                                               static_cast<float>(devicePixelRatioF()))
                                     .image);
            connect(choose, &QPushButton::clicked, this, &InfoWindow::choose_app);
            col->addWidget(choose);
            auto* hint = secondary_line(
                "Use this app to open all documents like this one (" + q(item.kind_label().str()) + ").", colors);
            col->addWidget(hint);
            auto* all = new GlassButton("Change All\xe2\x80\xa6", colors, 24, 12, 12);
            all->setObjectName("change-all");
            all->set_dimmed(!state_.chosen_app());
            all->setEnabled(state_.chosen_app().has_value());
            connect(all, &QPushButton::clicked, this, &InfoWindow::change_all);
            auto* all_row = new QHBoxLayout;
            all_row->addWidget(all);
            all_row->addStretch();
            col->addLayout(all_row);
        }
        col->addWidget(heading("Preview", colors));
        auto* preview = new QLabel;
        preview->setObjectName("preview");
        preview->setFixedHeight(200);
        preview->setAlignment(Qt::AlignCenter);
        const auto big = static_cast<std::uint32_t>(std::lround(200 * devicePixelRatioF()));
        if (auto image = item_image(item, big))
            preview->setPixmap(
                QPixmap::fromImage(*image).scaled(180, 180, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        col->addWidget(preview);
        auto* icon_row = new QHBoxLayout;
        icon_row->setSpacing(8);
        auto* paste = new GlassButton("Paste Icon", colors, 22, 8, 11);
        paste->setObjectName("paste-icon");
        connect(paste, &QPushButton::clicked, this, [this] { set_custom_icon(false); });
        auto* clear = new GlassButton("Remove Custom Icon", colors, 22, 8, 11);
        clear->setObjectName("clear-icon");
        connect(clear, &QPushButton::clicked, this, [this] { set_custom_icon(true); });
        for (GlassButton* button : {paste, clear}) {
            button->setEnabled(editable);
            button->set_dimmed(!editable);
        }
        icon_row->addWidget(paste);
        icon_row->addWidget(clear);
        icon_row->addStretch();
        col->addLayout(icon_row);
        col->addWidget(heading("Sharing & Permissions", colors));
        for (const auto& [label, value] : state_.facts().permissions)
            col->addWidget(fact_row(label, value, colors));
    }
    if (state_.message()) {
        auto* message = secondary_line(q(*state_.message()), colors);
        message->setObjectName("message");
        message->setContentsMargins(0, 8, 0, 0);
        col->addWidget(message);
    }
    col->addStretch();
    scroll_->setWidget(content);
    focused.restore(content);
}

std::optional<QImage> InfoWindow::item_image(const listing::Entry& item, std::uint32_t px) {
    // A file's own icon (a custom icon, a desktop entry's icon) is asked for
    // here only: file views show thumbnails, and reading it costs a child
    // process per file.
    if (!item.is_dir && !item.is_alias) {
        if (auto own = icons_.file(item.path, false, px, 0))
            return own;
    }
    if (auto image = icons_.get(item, px))
        return image->image;
    return std::nullopt;
}

void InfoWindow::set_custom_icon(bool clear) {
    if (state_.entries().size() != 1)
        return;
    const std::string path = state_.entries()[0].path;
    // Runs gio (and reads the clipboard on this thread through a queued call).
    custom_icon_ = ui::spawn(
        this, [path, clear](const ui::StopFlag&) { return macos::set_icon(path, clear); },
        [this, path](std::optional<std::string> error) {
            icons_.forget(path);
            start(state_.custom_icon_changed(error));
        });
}

void InfoWindow::choose_app() {
    if (state_.entries().size() != 1)
        return;
    namespace menu = finder::menu;
    const std::string path = state_.entries()[0].path;
    // The applications are read on a pool thread; the menu shows "…" until then.
    menu::Menu chooser;
    chooser.later_rows([path] {
        menu::Menu rows;
        for (const std::string& app : macos::apps_for(path))
            rows.add(app_name(app).toStdString(), menu::Command::OpenWith{{path}, app}).icon = app;
        return rows;
    });
    // A click opens the menu at the pointer, which is on the button; Space or
    // Return on the focused button opens it below the button, where the
    // keyboard is, wherever the pointer was left.
    std::optional<macos::ScreenPoint> at;
    if (const auto* button = findChild<QPushButton*>("choose-app");
        button && !button->rect().contains(button->mapFromGlobal(QCursor::pos()))) {
        const QPoint corner = button->mapToGlobal(QPoint(0, button->height() + 1));
        at = macos::ScreenPoint{corner.x(), corner.y()};
    }
    menu::show_menu(std::move(chooser), this, at, std::chrono::milliseconds(0), {},
                    [this, path](const menu::Command& command) {
                        const auto* pick = std::get_if<menu::Command::OpenWith>(&command.value);
                        // The Inspector may show another item by now.
                        if (!pick || state_.entries().size() != 1 || state_.entries()[0].path != path)
                            return;
                        state_.choose(pick->application);
                        rebuild_later();
                    });
}

void InfoWindow::change_all() {
    if (state_.entries().size() != 1 || !state_.chosen_app())
        return;
    std::string path = state_.entries()[0].path;
    std::string app = *state_.chosen_app();
    change_ = ui::spawn(
        this, [path, app](const ui::StopFlag&) { return macos::set_default_app(path, app); },
        [this, app](std::optional<std::string> error) {
            state_.changed_all(app, error);
            rebuild_later();
            if (error)
                return;
            // The other windows may show an item of the same kind.
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* other = qobject_cast<InfoWindow*>(w); other && other != this)
                    other->read_default_app();
        });
}

void InfoWindow::read_default_app() {
    if (!state_.shows_default_app())
        return;
    const std::string path = state_.entries()[0].path;
    default_app_ = ui::spawn(
        this, [path](const ui::StopFlag&) { return macos::default_app(path); },
        [this, path](std::optional<std::string> app) {
            if (!state_.shows_default_app() || state_.entries()[0].path != path)
                return;
            state_.default_app_read(std::move(app));
            rebuild_later();
        });
}

void open(const std::vector<listing::Entry>& entries) {
    for (auto& list : window_lists(entries))
        open_window(std::move(list), false);
}

InfoWindow* open_window(std::vector<listing::Entry> entries, bool inspector) {
    size_t open_windows = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isWindow() && w->isVisible())
            ++open_windows;
    auto* window = new InfoWindow(std::move(entries), inspector);
    // The cascade starts at the top left of the screen the user works on.
    const int origin = window_origin(open_windows);
    const QScreen* screen = ui::working_screen();
    const QPoint corner = screen ? screen->geometry().topLeft() : QPoint();
    ui::move_frame(window, corner + QPoint(origin, origin));
    window->show();
    window->setFocus();
    return window;
}

void toggle_inspector(std::vector<listing::Entry> selection) {
    QPointer<InfoWindow>& slot = inspector_slot();
    if (slot) {
        slot->close();
        slot = nullptr;
        return;
    }
    slot = open_window(std::move(selection), true);
}

InfoWindow* inspector() {
    return inspector_slot().data();
}

}  // namespace info
