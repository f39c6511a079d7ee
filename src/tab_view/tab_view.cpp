#include "tab_view/tab_view.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>

#include "browser/browser.h"
#include "finder/finder.h"
#include "finder/transfer/registry.h"
#include "info/info_window.h"
#include "item_views/file_area.h"
#include "item_views/list_view.h"
#include "item_views/look.h"
#include "settings/global.h"
#include "tab_view/banners.h"
#include "tab_view/conflict_prompt.h"
#include "tab_view/geometry.h"
#include "tab_view/path_bar.h"
#include "tab_view/popup_menu.h"
#include "tab_view/preview_pane.h"
#include "tab_view/scope_bar.h"
#include "tab_view/sheet_layer.h"
#include "tab_view/view_options_panel.h"
#include "tab_view/sidebar.h"
#include "tab_view/status_bar.h"
#include "tab_view/tab_bar.h"
#include "tab_view/tab_commands.h"
#include "tab_view/tab_keys.h"
#include "tab_view/tab_wiring.h"
#include "tab_view/toolbar.h"
#include "tab_view/transfer_rows.h"
#include "ui/dispatch.h"

namespace tab_view {

Regions& regions() {
    // The sidebar column, the preview pane, the path bar and the status bar
    // are this module's own; other features may replace or add builders.
    static Regions all = [] {
        Regions r;
        r.sidebar = [](finder::Finder* tab, browser::Browser*) -> QWidget* { return new Sidebar(tab); };
        r.preview_pane = [](finder::Finder* tab, browser::Browser*) -> QWidget* { return new PreviewPane(tab); };
        r.path_bar = [](finder::Finder* tab, browser::Browser*) -> QWidget* { return new PathBar(tab); };
        r.status_bar = [](finder::Finder* tab, browser::Browser*) -> QWidget* { return new StatusBar(tab); };
        return r;
    }();
    return all;
}

TabView::TabView(finder::Finder* tab, browser::Browser* window, QWidget* parent)
    : QWidget(parent), tab_(tab), window_(window) {
    setObjectName("tab");
    setFocusPolicy(Qt::StrongFocus);
    ui::set_key_context(this, "Finder");
    install_tab_keys(this, tab);
    install_tab_commands(this, tab);
    install_menu_requests();
    install_tab_wiring(this, tab);
    setFont(item_views::text_font(13));

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    const auto& r = regions();
    if (r.sidebar) {
        sidebar_ = r.sidebar(tab, window);
        sidebar_->setFixedWidth(static_cast<int>(kSidebarWidth));
        row->addWidget(sidebar_);
    }
    auto* column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    row->addLayout(column, 1);
    if (r.toolbar) {
        column->addWidget(r.toolbar(tab, window));
    } else {
        toolbar_ = new Toolbar(tab, window, this);
        column->addWidget(toolbar_);
    }
    tab_bar_ = new TabBar(window, tab->pane == 1, this);
    column->addWidget(tab_bar_);
    scope_bar_ = new ScopeBar(
        tab, [this] { return toolbar_ && toolbar_->search_focused(); }, this);
    column->addWidget(scope_bar_);
    if (toolbar_) {
        connect(toolbar_, &Toolbar::search_state_changed, scope_bar_, &ScopeBar::sync);
        toolbar_->add_chrome(scope_bar_);  // presses on the bar keep the focus where it is
    }
    column->addWidget(new TrashBanner(tab, this));
    column->addWidget(new ArchiveBanner(tab, this));
    auto* content = new QHBoxLayout;
    content->setContentsMargins(0, 0, 0, 0);
    content->setSpacing(0);
    area_ = new item_views::FileArea(tab, this);
    content->addWidget(area_, 1);
    if (r.preview_pane) {
        preview_ = r.preview_pane(tab, window);
        preview_->setFixedWidth(static_cast<int>(kPreviewWidth));
        content->addWidget(preview_);
    }
    column->addLayout(content, 1);
    auto& jobs = finder::transfer::Registry::instance();
    column->addWidget(new TransferRows(tab, jobs, this));
    column_ = column;
    if (r.path_bar) {
        path_bar_ = r.path_bar(tab, window);
        column->addWidget(path_bar_);
    }
    if (r.status_bar) {
        status_bar_ = r.status_bar(tab, window);
        column->addWidget(status_bar_);
    }

    QPointer<TabView> self(this);
    area_->set_focus_callbacks([self] { return self && self->focused(); },
                               [self] {
                                   if (self && !self->hasFocus())
                                       self->setFocus(Qt::MouseFocusReason);
                               });
    connect(tab, &finder::Finder::focus_requested, this, [this] { setFocus(Qt::OtherFocusReason); });
    ui::on_action(this, "finder::FocusSearch", [self](const ui::Action&) {
        if (!self)
            return false;
        Q_EMIT self->tab_->search_focus_requested();
        return true;
    });
    // Opens the tips (open ones stay) and puts the keys in the search field,
    // from which Tab reaches the examples.
    ui::on_action(this, "finder::SearchTips", [self](const ui::Action&) {
        if (!self)
            return false;
        if (!self->tab_->tips_open) {
            self->tab_->tips_open = true;
            Q_EMIT self->tab_->changed();
        }
        Q_EMIT self->tab_->search_focus_requested();
        return true;
    });
    connect(tab, &finder::Finder::selection_changed, this, &TabView::follow_quicklook);
    connect(tab, &finder::Finder::selection_changed, this, &TabView::follow_inspector);
    // A rename asked for before its item was listed starts once it is shown.
    connect(
        tab, &finder::Finder::items_reset, this, [this] { tab_->take_pending_rename(); }, Qt::QueuedConnection);
    connect(
        tab, &finder::Finder::items_inserted, this, [this] { tab_->take_pending_rename(); }, Qt::QueuedConnection);
    connect(tab, &finder::Finder::title_changed, tab_bar_, qOverload<>(&QWidget::update));
    if (window)
        connect(window, &browser::Browser::tabs_changed, this, &TabView::sync);
    if (settings::installed())
        settings_observer_ = settings::observe([this] { sync(); });
    auto* prompt = new ConflictPrompt(tab, jobs, this);
    prompt->take_keys(this);
    prompt_ = prompt;
    auto* sheet = new SheetLayer(tab, this);
    sheet->take_keys(this);
    sheet_ = sheet;
    options_ = new ViewOptionsPanel(tab, this);
    sync();
}

TabView::~TabView() {
    if (settings_observer_)
        settings::unobserve(settings_observer_);
}

bool TabView::focused() const {
    return QApplication::focusWidget() == this;
}

void TabView::sync() {
    tab_bar_->set_right(tab_->pane == 1);
    tab_bar_->setVisible(tab_bar_->count() >= 2);
    tab_bar_->update();
    const bool show_sidebar = settings::installed() && settings::current().show_sidebar;
    const bool show_preview = settings::installed() && settings::current().show_preview_pane;
    if (sidebar_)
        sidebar_->setVisible(show_sidebar && tab_->pane != 1);
    if (preview_)
        preview_->setVisible(show_preview && tab_->pane == 2);
    if (path_bar_)
        path_bar_->setVisible(settings::installed() && settings::current().show_path_bar);
    if (status_bar_)
        status_bar_->setVisible(settings::installed() && settings::current().show_status_bar);
    store_widths();
    place_prompt();
}

void TabView::place_prompt() {
    if (prompt_ && column_)
        prompt_->setGeometry(column_->geometry());
    if (sheet_)
        sheet_->setGeometry(rect());
    if (options_)
        static_cast<ViewOptionsPanel*>(options_)->place();
}

void TabView::store_widths() {
    const bool sidebar = sidebar_ && settings::installed() && settings::current().show_sidebar;
    const bool preview = preview_ && settings::installed() && settings::current().show_preview_pane;
    const QWidget* win = window();
    const float w = static_cast<float>(win ? win->width() : width());
    const TabWidths widths = tab_widths(w, tab_->pane, sidebar, preview);
    tab_->content_width = widths.content_width;
    tab_->area_width = widths.area_width;
    tab_->grid_columns = grid_columns(widths.area_width, tab_->icon_size);
}

void TabView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    store_widths();
    place_prompt();
}

bool TabView::focusNextPrevChild(bool next) {
    // While a sheet stands over the tab, Tab stays on its card.
    if (auto* sheet = static_cast<SheetLayer*>(sheet_); sheet && sheet->focusNextPrevChild(next))
        return true;
    return QWidget::focusNextPrevChild(next);
}

void TabView::mousePressEvent(QMouseEvent* event) {
    // The mouse's back and forward buttons step through the tab's history.
    if (event->button() == Qt::BackButton)
        tab_->go_back();
    else if (event->button() == Qt::ForwardButton)
        tab_->go_forward();
    else
        QWidget::mousePressEvent(event);
}

void TabView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), item_views::qcolor(item_views::palette().background));
}

void TabView::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    // A waiting conflict prompt keeps the keys of its tab.
    if (prompt_ && prompt_->isVisible()) {
        prompt_->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (window_)
        window_->note_focus(tab_);
    area_->list()->rows()->viewport()->update();
}

void TabView::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    area_->list()->rows()->viewport()->update();
}

void TabView::follow_quicklook() {
    if (tab_->quicklook_paths.empty())
        return;
    finder::PreviewPort* port = finder::preview_port();
    if (port && port->visible()) {
        auto paths = tab_->quicklook_items();
        if (!paths.empty() && paths != tab_->quicklook_paths) {
            tab_->quicklook_paths = paths;
            finder::note_quicklook_tab(tab_);
            QMetaObject::invokeMethod(
                this,
                [paths] {
                    if (auto* p = finder::preview_port())
                        p->show(paths, 0);
                },
                Qt::QueuedConnection);
        }
    } else if (!tab_->quicklook_opening) {
        tab_->quicklook_paths.clear();
    }
}

void TabView::follow_inspector() {
    info::InfoWindow* inspector = info::inspector();
    if (!inspector)
        return;
    auto entries = tab_->selected_entries();
    if (entries.empty())
        return;  // an empty selection leaves the inspector alone
    const auto& shown = inspector->state().entries();
    const bool same = shown.size() == entries.size() &&
                      std::equal(shown.begin(), shown.end(), entries.begin(),
                                 [](const listing::Entry& a, const listing::Entry& b) { return a.path == b.path; });
    if (!same)
        inspector->show_now(std::move(entries));
}

}  // namespace tab_view
