#include "item_views/file_area.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

#include "finder/finder.h"
#include "finder/items_model.h"
#include "icons/icons.h"
#include "item_views/airdrop_page.h"
#include "item_views/column_view.h"
#include "item_views/drag_drop.h"
#include "item_views/gallery_view.h"
#include "item_views/grid_view.h"
#include "item_views/list_view.h"
#include "item_views/look.h"
#include "item_views/view_hooks.h"

namespace item_views {

bool shows_airdrop(const finder::Finder& tab) {
    return tab.place && tab.place->kind == finder::places::VirtualKind::AirDrop && !tab.searching;
}

std::string airdrop_text(const finder::Finder& tab) {
    if (tab.airdrop_device)
        return "Drop files here, or on AirDrop in the sidebar, to send them to people nearby.";
    return "AirDrop isn\u2019t available here.";
}

std::optional<std::string> area_message(const finder::Finder& tab) {
    if (shows_airdrop(tab))
        return airdrop_text(tab);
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

settings::ViewKind effective_view(const finder::Finder& tab) {
    if (tab.view == settings::ViewKind::Columns && (tab.searching || tab.place))
        return settings::ViewKind::List;
    return tab.view;
}

FileArea::FileArea(finder::Finder* tab, QWidget* parent)
    : QWidget(parent), tab_(tab), icons_(std::make_unique<icons::Icons>()), hooks_(std::make_shared<ViewHooks>()) {
    setObjectName("space");
    setAcceptDrops(true);  // drops the views leave: the message page's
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
    hooks_->tab = tab;
    hooks_->icons = icons_.get();
    grid_ = new IconGrid(hooks_, this);
    gallery_ = new GalleryView(hooks_, this);
    columns_ = new ColumnView(hooks_, this);
    airdrop_ = new AirDropPage(tab, this);
    stack_->addWidget(airdrop_);
    stack_->addWidget(message_);
    stack_->addWidget(list_);
    stack_->addWidget(grid_);
    stack_->addWidget(gallery_);
    stack_->addWidget(columns_);

    drops_ = std::make_unique<dnd::DropZone>(this, &tab_, [this](QPoint) -> std::optional<dnd::DropZone::Target> {
        if (stack_->currentWidget() != message_)
            return std::nullopt;
        auto folder = tab_->drop_folder();
        if (!folder)
            return std::nullopt;
        return dnd::DropZone::Target{*folder, rect(), false};
    });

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
    // The icon theme is read once the window is up, not during the first
    // paint of a folder's rows.
    QTimer::singleShot(0, this,
                       [this] { icons_->warm(static_cast<std::uint32_t>(std::lround(16 * devicePixelRatioF()))); });
    connect(tab, &finder::Finder::items_reset, this, &FileArea::refresh);
    connect(tab, &finder::Finder::changed, this, &FileArea::refresh);
    connect(tab, &finder::Finder::title_changed, this, &FileArea::refresh);
    connect(tab, &finder::Finder::forget_queued_icons, this, [this] { icons_->forget_queued(); });
    connect(tab, &finder::Finder::selection_changed, this, &FileArea::selection_changed);
    connect(tab, &finder::Finder::items_inserted, this, &FileArea::refresh);
    connect(tab, &finder::Finder::items_removed, this, &FileArea::refresh);
    // The list's model repaints the changed rows alone; the other views are painted whole.
    connect(tab, &finder::Finder::items_changed, this, [this] {
        if (stack_->currentWidget() != list_)
            repaint_view();
    });
    // The selection colour follows the tab's focus.
    connect(qApp, &QApplication::focusChanged, this, &FileArea::repaint_view);
    refresh();
}

FileArea::~FileArea() {
    disconnect(qApp, nullptr, this, nullptr);  // closing the window changes the focus
    icons_->inbox()->set_wake({});
}

void FileArea::set_focus_callbacks(std::function<bool()> focused, std::function<void()> focus_tab) {
    hooks_->focused = focused;
    hooks_->focus_tab = focus_tab;
    list_->set_focus_callbacks(std::move(focused), std::move(focus_tab));
}

QWidget* FileArea::shown() const {
    return stack_->currentWidget();
}

std::optional<QRect> FileArea::item_frame(std::size_t index) const {
    if (!tab_ || index >= tab_->items.size())
        return std::nullopt;
    QWidget* now = stack_->currentWidget();
    QWidget* viewport = nullptr;
    QRect frame;
    if (now == list_) {
        viewport = list_->rows()->viewport();
        frame = list_->rows()->visualRect(list_->model()->index(static_cast<int>(tab_->row_of(index))));
    } else if (now == grid_) {
        viewport = grid_->viewport();
        frame = grid_->item_rect(index);
    } else if (now == gallery_) {
        viewport = gallery_->strip()->viewport();
        frame = gallery_->strip()->thumb_rect(index);
    }
    if (!viewport || frame.isEmpty() || !viewport->rect().intersects(frame))
        return std::nullopt;
    return QRect(viewport->mapToGlobal(frame.topLeft()), frame.size());
}

void FileArea::repaint_view() {
    QWidget* now = stack_->currentWidget();
    if (now == list_)
        list_->rows()->viewport()->update();
    else if (auto* area = qobject_cast<QAbstractScrollArea*>(now))
        area->viewport()->update();
    else if (now == gallery_) {
        gallery_->update();
        gallery_->strip()->viewport()->update();
    }
}

void FileArea::selection_changed() {
    QWidget* now = stack_->currentWidget();
    if (now == gallery_)
        gallery_->refresh();
    else if (now == columns_)
        columns_->refresh();  // the extra column or preview card follows the selection
    else
        repaint_view();
}

void FileArea::take_icons() {
    bool any = false;
    for (auto& done : icons_->inbox()->take_all()) {
        icons_->finish(std::move(done));
        any = true;
    }
    if (any)
        repaint_view();
}

void FileArea::refresh() {
    setAccessibleName(QString::fromStdString(tab_->title()));
    QPalette pal = message_->palette();
    pal.setColor(QPalette::WindowText, qcolor(item_views::palette().text_tertiary));
    message_->setPalette(pal);
    if (shows_airdrop(*tab_)) {
        airdrop_->refresh();
        stack_->setCurrentWidget(airdrop_);
        return;
    }
    if (auto text = area_message(*tab_)) {
        message_->setText(QString::fromStdString(*text));
        stack_->setCurrentWidget(message_);
        return;
    }
    switch (effective_view(*tab_)) {
        case settings::ViewKind::Icons:
            stack_->setCurrentWidget(grid_);
            grid_->relayout();
            break;
        case settings::ViewKind::Gallery:
            stack_->setCurrentWidget(gallery_);
            gallery_->refresh();
            break;
        case settings::ViewKind::Columns:
            stack_->setCurrentWidget(columns_);
            columns_->refresh();
            break;
        default:
            stack_->setCurrentWidget(list_);
            list_->rows()->place_rename_field();
            break;
    }
}

void FileArea::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        refresh();
}

void FileArea::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    if (drops_->hovered()) {
        QPainter painter(this);
        drops_->paint(painter);
    }
}

void FileArea::dragEnterEvent(QDragEnterEvent* event) {
    drops_->enter(event);
}

void FileArea::dragMoveEvent(QDragMoveEvent* event) {
    drops_->move(event);
}

void FileArea::dragLeaveEvent(QDragLeaveEvent* event) {
    drops_->leave(event);
}

void FileArea::dropEvent(QDropEvent* event) {
    drops_->drop(event);
}

void FileArea::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    tab_->select_only(std::nullopt);
    hooks_->take_focus();
}

}  // namespace item_views
