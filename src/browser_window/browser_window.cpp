#include "browser_window/browser_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QWindow>
#include <algorithm>

#include "browser/browser.h"
#include "browser/registry.h"
#include "browser_window/pieces.h"
#include "browser_window/preview_window.h"
#include "finder/finder.h"
#include "icons/theme_icons.h"
#include "item_views/look.h"
#include "native/tl_quicklook.h"
#include "settings/global.h"
#include "tab_view/tab_view.h"
#include "ui/dispatch.h"
#include "ui/window_activation.h"

namespace browser_window {

namespace {

constexpr const char* kWindowActions[] = {
    "browser::NewTab",          "browser::CloseTab",        "browser::NextTab",   "browser::PrevTab",
    "browser::ToggleDualPane",  "browser::SwitchPane",      "browser::SwapPanes", "browser::OpenInOtherPane",
    "browser::CopyToOtherPane", "browser::MoveToOtherPane",
};

std::vector<BrowserWindow*>& windows() {
    static std::vector<BrowserWindow*> all;
    return all;
}

class Divider : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), item_views::qcolor(item_views::palette().separator));
    }
};

std::function<void(QMainWindow*)>& decorator() {
    static std::function<void(QMainWindow*)> d;
    return d;
}

bool sidebar_shown() {
    return tab_view::regions().sidebar && settings::installed() && settings::current().show_sidebar;
}

}  // namespace

BrowserWindow::BrowserWindow(browser::Browser* browser, QWidget* parent) : QMainWindow(parent), browser_(browser) {
    setObjectName("browser-window");
    setAttribute(Qt::WA_DeleteOnClose);
    setMinimumSize(static_cast<int>(browser::kMinWidth), static_cast<int>(browser::kMinHeight));
    windows().push_back(this);

    root_ = new QWidget(this);
    root_->setObjectName("browser-root");
    setCentralWidget(root_);
    root_->installEventFilter(this);  // the panes follow the root's size
    left_ = new QStackedWidget(root_);
    left_->setObjectName("left-pane");
    right_ = new QStackedWidget(root_);
    right_->setObjectName("right-pane");
    divider_ = new Divider(root_);
    divider_->setObjectName("divider");

    for (const char* name : kWindowActions) {
        ui::on_action(root_, name, [this, action = std::string(name)](const ui::Action&) {
            return browser_ && browser_->run_action(action);
        });
    }
    // The rows and keys that work between two panes act only in a split
    // window (their keys are bound in "split"): greyed in one pane.
    for (const char* name :
         {"browser::SwitchPane", "browser::SwapPanes", "browser::CopyToOtherPane", "browser::MoveToOtherPane"})
        ui::enable_action_when(root_, name, [this] { return browser_ && browser_->split(); });
    // A browsed archive's items are only copied out.
    ui::enable_action_when(root_, "browser::MoveToOtherPane",
                           [this] { return browser_ && browser_->split() && browser_->selection_moves(); });
    // The File menu's close item names what its key closes.
    ui::title_action_when(root_, "browser::CloseTab",
                          [this] { return browser_ ? browser_->close_title() : std::string("Close Window"); });
    connect(browser, &browser::Browser::tabs_changed, this, &BrowserWindow::sync_tabs);
    connect(browser, &browser::Browser::title_changed, this, &BrowserWindow::update_title);
    connect(browser, &browser::Browser::focus_requested, this, [this](finder::Finder* tab) {
        if (auto* view = view_of(tab))
            view->setFocus(Qt::OtherFocusReason);
    });
    // The current tab owns the keyboard focus while the window is active.
    ui::set_focus_home(this, root_, [this]() -> QWidget* {
        return browser_ && browser_->current() ? view_of(browser_->current()) : nullptr;
    });
    connect(browser, &QObject::destroyed, this, [this] { close(); });
    connect(browser, &browser::Browser::close_blocked, this, &BrowserWindow::ask_to_close);
    if (settings::installed()) {
        // The divider and panes follow the sidebar setting.
        const auto id = settings::observe([this] { place_panes(); });
        connect(this, &QObject::destroyed, [id] { settings::unobserve(id); });
    }
    sync_tabs();
}

BrowserWindow::~BrowserWindow() {
    std::erase(windows(), this);
    for (auto& [tab, view] : views_) {
        if (view)
            view->setParent(nullptr), delete view.data();
    }
    if (browser_)
        browser_->deleteLater();
}

BrowserWindow* BrowserWindow::of(const browser::Browser* browser) {
    for (auto* w : windows()) {
        if (w->browser_ == browser)
            return w;
    }
    return nullptr;
}

tab_view::TabView* BrowserWindow::view_of(finder::Finder* tab) const {
    auto it = views_.find(tab);
    return it == views_.end() ? nullptr : it->second.data();
}

tab_view::TabView* BrowserWindow::ensure_view(finder::Finder* tab) {
    if (auto* v = view_of(tab))
        return v;
    auto* view = new tab_view::TabView(tab, browser_, nullptr);
    views_[tab] = view;
    connect(tab, &QObject::destroyed, this, [this, tab] {
        auto it = views_.find(tab);
        if (it == views_.end())
            return;
        // The body reads its tab: it goes with it, before any later notification.
        QPointer<tab_view::TabView> view = it->second;
        views_.erase(it);
        delete view.data();
    });
    return view;
}

void BrowserWindow::sync_tabs() {
    if (!browser_)
        return;
    ui::set_key_context(root_, browser_->split() ? "Browser split" : "Browser");
    auto fill = [this](QStackedWidget* stack, const browser::Pane* pane) {
        // Tabs that left this pane (closed, or swapped to the other) go first.
        for (int i = stack->count() - 1; i >= 0; --i) {
            auto* view = static_cast<tab_view::TabView*>(stack->widget(i));
            const bool here = pane && std::find(pane->tabs.begin(), pane->tabs.end(), view->tab()) != pane->tabs.end();
            if (!here)
                stack->removeWidget(view);
        }
        if (!pane)
            return;
        for (finder::Finder* tab : pane->tabs) {
            auto* view = ensure_view(tab);
            if (stack->indexOf(view) < 0)
                stack->addWidget(view);
            view->sync();
        }
        if (pane->active < pane->tabs.size())
            stack->setCurrentWidget(view_of(pane->tabs[pane->active]));
    };
    fill(left_, &browser_->left());
    fill(right_, browser_->right() ? &*browser_->right() : nullptr);
    // Views of tabs in no pane wait for their tab's deletion.
    for (auto& [tab, view] : views_) {
        if (view && left_->indexOf(view) < 0 && right_->indexOf(view) < 0)
            view->setParent(nullptr);
    }
    place_panes();
    update_title();
    if (finder::Finder* current = browser_->current()) {
        auto* view = view_of(current);
        if (view && isActiveWindow() && !view->isAncestorOf(QApplication::focusWidget()))
            view->setFocus(Qt::OtherFocusReason);
    }
}

void BrowserWindow::ask_to_close(bool right, int index) {
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Close Tab"),
                                QStringLiteral("This tab is still copying or moving items. Close it and stop them?"),
                                QMessageBox::Cancel, this);
    box->setObjectName("close-tab-question");
    box->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton* close = box->addButton(QStringLiteral("Close Tab"), QMessageBox::DestructiveRole);
    box->setDefaultButton(QMessageBox::Cancel);
    QPointer<browser::Browser> b = browser_;
    QPointer<finder::Finder> tab;
    if (const auto* pane = right ? (b->right() ? &*b->right() : nullptr) : &b->left();
        pane && index >= 0 && static_cast<std::size_t>(index) < pane->tabs.size())
        tab = pane->tabs[static_cast<std::size_t>(index)];
    connect(box, &QMessageBox::buttonClicked, this, [b, tab, right, close](QAbstractButton* chosen) {
        if (chosen != close || !b || !tab)
            return;
        // The tab may have moved since the question was asked.
        const auto* pane = right ? (b->right() ? &*b->right() : nullptr) : &b->left();
        if (!pane)
            return;
        auto it = std::find(pane->tabs.begin(), pane->tabs.end(), tab.data());
        if (it != pane->tabs.end())
            b->close_tab(right, static_cast<std::size_t>(it - pane->tabs.begin()), true);
    });
    box->open();
}

void BrowserWindow::place_panes() {
    const bool split = browser_ && browser_->split();
    const int width = root_->width(), height = root_->height();
    right_->setVisible(split);
    divider_->setVisible(split);
    if (!split) {
        left_->setGeometry(0, 0, width, height);
        return;
    }
    const PaneWidths w = pane_widths(width, sidebar_shown());
    left_->setGeometry(0, 0, w.left, height);
    divider_->setGeometry(w.left, 0, 1, height);
    right_->setGeometry(w.left + 1, 0, w.right, height);
}

void BrowserWindow::update_title() {
    if (!browser_)
        return;
    if (finder::Finder* tab = browser_->current())
        tab->title_dirty = false;
    setWindowTitle(QString::fromStdString(browser_->title()));
}

void BrowserWindow::note_frame() {
    if (!shown_ || !browser_ || isMinimized() || isMaximized() || isFullScreen())
        return;
    const QRect g = geometry();
    const std::array<float, 4> now{static_cast<float>(g.x()), static_cast<float>(g.y()), static_cast<float>(g.width()),
                                   static_cast<float>(g.height())};
    if (!bounds_) {
        bounds_ = now;
        return;
    }
    if (*bounds_ == now)
        return;
    bounds_ = now;
    browser_->track_frame(now);
}

bool BrowserWindow::event(QEvent* event) {
    if (event->type() == QEvent::WindowActivate && browser_) {
        browser::Browsers::instance().note_activated(browser_->id());
        update_title();
    }
    return QMainWindow::event(event);
}

void BrowserWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Bounds count from the first expose on, so that the window manager's
    // first placement is not taken for a move by the user.
    if (!shown_ && windowHandle())
        windowHandle()->installEventFilter(this);
}

bool BrowserWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == root_ && event->type() == QEvent::Resize)
        place_panes();
    if (!shown_ && watched == windowHandle() && event->type() == QEvent::Expose && windowHandle()->isExposed()) {
        shown_ = true;
        windowHandle()->removeEventFilter(this);
        note_frame();
    }
    return QMainWindow::eventFilter(watched, event);
}

void BrowserWindow::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    place_panes();
    note_frame();
}

void BrowserWindow::moveEvent(QMoveEvent* event) {
    QMainWindow::moveEvent(event);
    note_frame();
}

void BrowserWindow::closeEvent(QCloseEvent* event) {
    QMainWindow::closeEvent(event);
}

// ---- Installing ----------------------------------------------------------------

void set_window_decorator(std::function<void(QMainWindow*)> decorate) {
    decorator() = std::move(decorate);
}

void install() {
    static bool done = false;
    if (done)
        return;
    done = true;
    icons::ensure_theme();
    browser::init();
    browser::WindowSystem ws;
    ws.screens = [] {
        std::vector<browser::Rect> out;
        QScreen* primary = QGuiApplication::primaryScreen();
        auto add = [&](QScreen* s) {
            const QRect a = s->availableGeometry();
            out.push_back(browser::Rect{static_cast<float>(a.x()), static_cast<float>(a.y()),
                                        static_cast<float>(a.width()), static_cast<float>(a.height())});
        };
        if (primary)
            add(primary);
        for (QScreen* s : QGuiApplication::screens()) {
            if (s != primary)
                add(s);
        }
        return out;
    };
    ws.scale = [] {
        QScreen* primary = QGuiApplication::primaryScreen();
        return primary ? primary->devicePixelRatio() : 1.0;
    };
    ws.window_count = [] {
        std::size_t n = 0;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->isVisible() && w->isWindow() && w->windowType() != Qt::Popup && w->windowType() != Qt::ToolTip)
                ++n;
        }
        return n;
    };
    ws.make_window = [](browser::Browser& b, const browser::Rect& frame) {
        auto* window = new BrowserWindow(&b);
        if (decorator())
            decorator()(window);
        window->setGeometry(static_cast<int>(frame.x), static_cast<int>(frame.y), static_cast<int>(frame.w),
                            static_cast<int>(frame.h));
        ui::show_new_window(window);
        return true;
    };
    ws.raise = [](browser::Browser& b) {
        if (auto* w = BrowserWindow::of(&b)) {
            w->show();
            w->raise();
            w->activateWindow();
        }
    };
    ws.activate_app = [] {
        if (auto* b = browser::front_browser()) {
            if (auto* w = BrowserWindow::of(b))
                w->activateWindow();
        }
    };
    browser::set_window_system(std::move(ws));
    // The item preview lives for the whole run.
    static PreviewWindow* preview = new PreviewWindow;
    finder::set_preview_port(preview);
    // The same window is the process's shared preview panel.
    tl_internal::QuickLookPanel panel;
    panel.show = [](const std::vector<std::string>& paths, std::size_t index) { preview->show(paths, index); };
    panel.close = [] { preview->close(); };
    panel.visible = [] { return preview->visible(); };
    tl_internal::set_quicklook_panel(std::move(panel));
    ui::on_app_action("browser::NewWindow", [](const ui::Action&) { browser::open(browser::new_window_folder()); });
}

void open_window(const std::string& folder, const std::optional<std::string>& item) {
    install();
    browser::open(folder, item);
}

void open_window_selecting(const std::string& folder, const std::vector<std::string>& items) {
    install();
    browser::Browser* window =
        browser::open(folder, items.empty() ? std::nullopt : std::optional<std::string>(items.front()));
    // The listing comes back in a queued call, so the whole selection is
    // asked for before it is shown, in the folder as the tab resolved it.
    if (window && window->primary() && items.size() > 1) {
        std::vector<std::string> resolved;
        for (const auto& item : items)
            resolved.push_back(finder::resolved_item(item).value_or(item));
        window->primary()->select_when_listed(std::move(resolved));
    }
}

}  // namespace browser_window
