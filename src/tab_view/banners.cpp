#include "tab_view/banners.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <algorithm>

#include "archives/archives.h"
#include "finder/finder.h"
#include "item_views/look.h"
#include "macos/files.h"
#include "settings/global.h"
#include "ui/executor.h"
#include "ui/focus.h"

namespace tab_view {

namespace {

QString qs(const std::string& s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

QHBoxLayout* bar_row(QWidget* bar) {
    bar->setFixedHeight(36);
    bar->setFont(item_views::text_font(12));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(16, 0, 16, 1);
    row->setSpacing(8);
    return row;
}

void paint_bar(QWidget* bar) {
    QPainter p(bar);
    const auto& pal = item_views::palette();
    p.fillRect(bar->rect(), item_views::qcolor(pal.background));
    p.fillRect(QRect(0, bar->height() - 1, bar->width(), 1), item_views::qcolor(pal.separator));
}

QLabel* label(const QString& text, int weight, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setFont(item_views::text_font(12, weight));
    item_views::on_palette(l, [l] {
        QPalette pal = l->palette();
        pal.setColor(QPalette::WindowText, item_views::qcolor(item_views::palette().text));
        l->setPalette(pal);
    });
    return l;
}

void extract_beside_archive(finder::Finder* tab, const std::string& archive) {
    auto folder = fileops::parent(archive);
    if (!folder)
        return;
    ui::spawn(
        tab, [archive, dest = *folder](const ui::StopFlag&) { return archives::extract(archive, dest); },
        [tab, dest = *folder](kestrin::Result<std::string> made) {
            if (!made) {
                tab->show_notice(made.error().text);
                return;
            }
            tab->select_when_listed({*made});
            tab->record(finder::undo::Op::of({}, {*made}).named("Extract"));
            tab->reload_folders({dest});
        })
        .detach();
}

}  // namespace

QPushButton* pill_button(const QString& id, const QString& label, bool primary, int height, QWidget* parent, int side) {
    auto* b = new QPushButton(label, parent);
    b->setObjectName(id);
    // Reached by Tab; a click leaves the keyboard with the files.
    ui::keyboard_control(b, Qt::TabFocus);
    b->setCursor(Qt::PointingHandCursor);
    b->setFixedHeight(height);
    b->setProperty("pill-primary", primary);
    b->setProperty("pill-side", side);
    item_views::on_palette(b, [b] { style_pill(b); });
    return b;
}

void style_pill(QPushButton* b) {
    const auto& pal = item_views::palette();
    const bool primary = b->property("pill-primary").toBool();
    const QVariant side_property = b->property("pill-side");
    const int side = side_property.isValid() ? side_property.toInt() : 16;
    auto hex = [](const style::Hsla& c) { return item_views::qcolor(c).name(QColor::HexArgb); };
    QString fill = primary ? hex(pal.accent) : hex(pal.glass);
    QString border = primary ? hex(pal.accent) : hex(pal.glass_border);
    QString text = primary ? hex(pal.white) : hex(pal.text);
    b->setStyleSheet(QString("QPushButton { background: %1; border: 1px solid %2; color: %3; border-radius: %4px;"
                             " padding: 0 %6px; font-size: 12px; outline: none; }"
                             " QPushButton:disabled { color: %3; }"
                             // A pixel less padding for the wider ring keeps the label's room.
                             " QPushButton:focus { border: 2px solid %5; padding: 0 %7px; }")
                         .arg(fill, border, text)
                         .arg(b->maximumHeight() / 2)
                         .arg(primary ? hex(pal.text) : hex(pal.accent))
                         .arg(side)
                         .arg(std::max(0, side - 1)));
}

TrashBanner::TrashBanner(finder::Finder* tab, QWidget* parent) : QWidget(parent), tab_(tab) {
    setObjectName("trash-banner");
    auto* row = bar_row(this);
    const QString word = QString::fromUtf8(macos::trash_word());
    row->addWidget(label(word, 600, this));
    row->addStretch(1);
    empty_ = pill_button("empty-trash", "Empty", false, 24, this);
    empty_->setAccessibleName("Empty " + word);
    empty_->setGraphicsEffect(new QGraphicsOpacityEffect(empty_));
    row->addWidget(empty_);
    connect(empty_, &QPushButton::clicked, this, [this] {
        if (!tab_ || tab_->items.empty())
            return;
        if (settings::installed() && settings::current().warn_empty_trash) {
            tab_->sheet = finder::sheets::Sheet::EmptyTrash;
            Q_EMIT tab_->changed();
        } else {
            tab_->empty_trash();
        }
    });
    connect(tab, &finder::Finder::changed, this, &TrashBanner::sync);
    connect(tab, &finder::Finder::items_reset, this, &TrashBanner::sync);
    sync();
}

void TrashBanner::sync() {
    const bool shown = tab_ && !tab_->searching && tab_->in_trash();
    setVisible(shown);
    if (!shown)
        return;
    // Dimmed and inert while the Trash shows nothing.
    if (auto* fade = qobject_cast<QGraphicsOpacityEffect*>(empty_->graphicsEffect()))
        fade->setOpacity(tab_->items.empty() ? 0.5 : 1.0);
}

void TrashBanner::paintEvent(QPaintEvent*) {
    paint_bar(this);
}

ArchiveBanner::Extract& ArchiveBanner::extract_port() {
    static Extract port = extract_beside_archive;
    return port;
}

ArchiveBanner::ArchiveBanner(finder::Finder* tab, QWidget* parent) : QWidget(parent), tab_(tab) {
    setObjectName("archive-banner");
    auto* row = bar_row(this);
    title_ = label({}, 600, this);
    row->addWidget(title_);
    auto* note = label("A copy: changes here aren't saved into the archive.", 400, this);
    item_views::on_palette(note, [note] {
        QPalette secondary = note->palette();
        secondary.setColor(QPalette::WindowText, item_views::qcolor(item_views::palette().text_secondary));
        note->setPalette(secondary);
    });
    note->setMinimumWidth(0);
    note->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(note, 1);
    auto* extract = pill_button("extract-archive", "Extract", false, 24, this);
    row->addWidget(extract);
    connect(extract, &QPushButton::clicked, this, [this] {
        if (!tab_ || archive_.empty())
            return;
        std::string archive = archive_;
        auto folder = fileops::parent(archive);
        if (!folder)
            return;
        tab_->navigate(*folder);
        Q_EMIT tab_->focus_requested();
        if (extract_port())
            extract_port()(tab_, archive);
    });
    connect(tab, &finder::Finder::changed, this, &ArchiveBanner::sync);
    connect(tab, &finder::Finder::items_reset, this, &ArchiveBanner::sync);
    sync();
}

void ArchiveBanner::sync() {
    std::optional<archives::Source> source;
    if (tab_ && !tab_->searching && !tab_->place)
        source = archives::of(tab_->folder);
    setVisible(source.has_value());
    if (!source) {
        archive_.clear();
        return;
    }
    archive_ = source->archive;
    auto slash = archive_.rfind('/');
    title_->setText("Inside \u201c" + qs(slash == std::string::npos ? archive_ : archive_.substr(slash + 1)) +
                    "\u201d");
}

void ArchiveBanner::paintEvent(QPaintEvent*) {
    paint_bar(this);
}

}  // namespace tab_view
