#include "item_views/file_area.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "finder/finder.h"
#include "icons/icons.h"
#include "item_views/list_view.h"
#include "item_views/look.h"

namespace item_views {

std::optional<std::string> area_message(const finder::Finder& tab) {
    if (tab.place && tab.place->kind == finder::places::VirtualKind::AirDrop && !tab.searching)
        return "AirDrop isn\u2019t available here.";
    if (tab.listing_note)
        return *tab.listing_note;
    if (tab.searching || tab.place) {
        if (!tab.items.empty())
            return std::nullopt;
        return tab.searching ? "No results" : "Looking\u2026";
    }
    // The column view shows its (empty) columns while a listing runs and for
    // an empty folder.
    if (tab.view == settings::ViewKind::Columns)
        return std::nullopt;
    if (tab.listed && finder::same_path(*tab.listed, tab.folder)) {
        if (!tab.items.empty())
            return std::nullopt;
        return tab.entries.empty() ? "Folder is empty" : "Only hidden items here";
    }
    return "Loading\u2026";
}

FileArea::FileArea(finder::Finder* tab, QWidget* parent)
    : QWidget(parent), tab_(tab), icons_(std::make_unique<icons::Icons>()) {
    setObjectName("space");
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    stack_ = new QStackedLayout;
    outer->addLayout(stack_);
    message_ = new QLabel(this);
    message_->setObjectName("message");
    message_->setAlignment(Qt::AlignCenter);
    message_->setWordWrap(true);
    message_->setContentsMargins(24, 0, 24, 0);
    message_->setFont(text_font(13));
    list_ = new ListView(tab, icons_.get(), this);
    stack_->addWidget(message_);
    stack_->addWidget(list_);

    QPointer<FileArea> self(this);
    icons_->inbox()->set_wake([self] {
        QMetaObject::invokeMethod(
            qApp,
            [self] {
                if (self)
                    self->take_icons();
            },
            Qt::QueuedConnection);
    });
    connect(tab, &finder::Finder::items_reset, this, &FileArea::refresh);
    connect(tab, &finder::Finder::changed, this, &FileArea::refresh);
    connect(tab, &finder::Finder::title_changed, this, &FileArea::refresh);
    connect(tab, &finder::Finder::forget_queued_icons, this, [this] { icons_->forget_queued(); });
    refresh();
}

FileArea::~FileArea() {
    icons_->inbox()->set_wake({});
}

void FileArea::set_focus_callbacks(std::function<bool()> focused, std::function<void()> focus_tab) {
    focus_tab_ = focus_tab;
    list_->set_focus_callbacks(std::move(focused), std::move(focus_tab));
}

void FileArea::take_icons() {
    bool any = false;
    for (auto& done : icons_->inbox()->take_all()) {
        icons_->finish(std::move(done));
        any = true;
    }
    if (any)
        list_->rows()->viewport()->update();
}

void FileArea::refresh() {
    setAccessibleName(QString::fromStdString(tab_->title()));
    QPalette pal = message_->palette();
    pal.setColor(QPalette::WindowText, qcolor(item_views::palette().text_tertiary));
    message_->setPalette(pal);
    if (auto text = area_message(*tab_)) {
        message_->setText(QString::fromStdString(*text));
        stack_->setCurrentWidget(message_);
    } else {
        stack_->setCurrentWidget(list_);
    }
}

void FileArea::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        refresh();
}

void FileArea::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    {
        tab_->select_only(std::nullopt);
        if (focus_tab_)
            focus_tab_();
    }
}

}  // namespace item_views
