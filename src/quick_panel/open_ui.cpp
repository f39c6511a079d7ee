// Opening, placing and closing the launcher panel.

#include "quick_panel/open_ui.h"

#include <unistd.h>
#include <xcb/xcb.h>

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "browser/registry.h"
#include "dev/repo.h"
#include "macos/bridge.h"
#include "native/tl_devices.h"
#include "native/tl_panels.h"
#include "native/tl_screens.h"
#include "native/tl_windows.h"
#include "native/tl_x11.h"
#include "quick_panel/fonts.h"
#include "quick_panel/frame.h"
#include "quick_panel/panel_ui.h"
#include "quick_panel/place.h"
#include "settings/global.h"
#include "ui/executor.h"

namespace quick_panel {

namespace {

// The id standing for the primary display (the platform's ids never reach it
// in practice: they are hashes of output names).
constexpr uint32_t kPrimary = 0xFFFFFFFEu;

std::function<Ports()>& ports_maker() {
    static std::function<Ports()> make;
    return make;
}

class PanelWindow;
QPointer<PanelWindow>& up() {
    static QPointer<PanelWindow> window;
    return window;
}

class PanelWindow : public QWidget, public QAbstractNativeEventFilter {
public:
    PanelWindow() : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
        setObjectName("quick-open");
        setWindowTitle("Quick Open");
        setAttribute(Qt::WA_DeleteOnClose);
        if (x11_)
            qApp->installNativeEventFilter(this);
    }
    ~PanelWindow() override {
        if (x11_)
            qApp->removeNativeEventFilter(this);
    }

    PanelView* view = nullptr;

    // Closes the panel; with hand_back the window that was active before it
    // gets the focus again (while one of ours is still in front).
    void close_panel(bool hand_back) {
        if (closing_)
            return;
        closing_ = true;
        if (up() == this)
            up() = nullptr;
        tl_hot_keys_hand_on_typing();
        if (hand_back && tl_panel_give_back())
            QTimer::singleShot(300, qApp, [] { tl_panel_give_back_again(); });
        if (view)
            view->panel()->drop();
        hide();
        deleteLater();
    }

    // On X11 the panel has held the focus once the server sent it a FocusIn.
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (held_focus_ || type != "xcb_generic_event_t")
            return false;
        const auto* e = static_cast<const xcb_generic_event_t*>(message);
        if ((e->response_type & 0x7f) != XCB_FOCUS_IN)
            return false;
        const auto* in = static_cast<const xcb_focus_in_event_t*>(message);
        if (in->detail != XCB_NOTIFY_DETAIL_POINTER && in->event != 0 && in->event == internalWinId()) {
            held_focus_ = true;
            // What was typed since the hot key now comes to the field.
            tl_hot_keys_hand_on_typing();
        }
        return false;
    }

protected:
    bool event(QEvent* e) override {
        // Elsewhere than on X11 the toolkit's activation is all there is.
        if (e->type() == QEvent::WindowActivate && !x11_) {
            held_focus_ = true;
            tl_hot_keys_hand_on_typing();
        }
        // Another window became active: the panel goes and the focus stays
        // there, also when that window is one of ours (handing it back then
        // would pull the previous window over the one the user chose). A
        // deactivation before the panel held the focus, or while the server
        // still has it in the panel, is a late focus event of the window
        // before (the hot key's grab makes them): the panel stays.
        if (e->type() == QEvent::WindowDeactivate && !closing_ &&
            closes_on_deactivation(held_focus_,
                                   x11_ ? tl_window_has_focus(static_cast<uint32_t>(internalWinId())) : -1))
            close_panel(false);
        return QWidget::event(e);
    }

private:
    const bool x11_ = QGuiApplication::platformName().startsWith("xcb");
    bool closing_ = false;
    bool held_focus_ = false;
};

QRect display_frame(uint32_t id) {
    if (id == kPrimary) {
        const QScreen* primary = QGuiApplication::primaryScreen();
        return primary ? primary->geometry() : QRect();
    }
    double x = 0, y = 0, w = 0, h = 0;
    tl_display_frame(id, &x, &y, &w, &h);
    return QRect(static_cast<int>(x), static_cast<int>(y), static_cast<int>(w), static_cast<int>(h));
}

// The front application's name: the text before the tab of tl_front_app.
std::optional<std::string> front_app_name(std::optional<std::string>* path) {
    char* raw = tl_front_app();
    if (!raw)
        return std::nullopt;
    const std::string text(raw);
    std::free(raw);
    const size_t tab = text.find('\t');
    if (tab == std::string::npos)
        return std::nullopt;
    if (path)
        *path = text.substr(tab + 1);
    return text.substr(0, tab);
}

}  // namespace

void set_ports(std::function<Ports()> make) {
    ports_maker() = std::move(make);
}

QWidget* panel_window() {
    return up().data();
}

namespace {

// The repository of the folder the panel was opened over: the origin tab's
// folder, else the folder of the document in the window in front (asked off
// the main thread: the question goes over the accessibility bus), else the
// front file-manager window's. The panel's rows are found again with it.
void find_context(QuickPanel* panel, std::optional<std::string> origin_folder) {
    ui::spawn(
        panel,
        [origin_folder = std::move(origin_folder), window_folder = browser::front_folder()](
            const ui::StopFlag&) -> std::optional<dev::Repo> {
            std::optional<std::string> folder = origin_folder;
            if (!folder)
                if (auto document = macos::take_path(tl_front_document()); document && document->starts_with('/')) {
                    std::error_code ec;
                    const std::filesystem::path path(*document);
                    folder = std::filesystem::is_directory(path, ec) ? path.string() : path.parent_path().string();
                }
            if (!folder)
                folder = window_folder;
            return folder ? dev::repo_at(*folder) : std::nullopt;
        },
        [panel](std::optional<dev::Repo> repo) {
            if (!repo)
                return;
            panel->repo = std::move(repo);
            panel->find();
        })
        .detach();
}

}  // namespace

void open(std::optional<Origin> origin, uint8_t mode) {
    if (PanelWindow* open_now = up()) {
        open_now->close_panel(true);
        return;
    }
    // No panel opens: the typing a hot key held goes where it was headed.
    if (QGuiApplication::screens().isEmpty())
        return tl_hot_keys_hand_on_typing();
    const settings::Settings& s = settings::current();
    Displays displays;
    displays.pointer = tl_screen_with_pointer();
    displays.front_window = tl_screen_with_front_window();
    displays.primary = QGuiApplication::primaryScreen() ? kPrimary : 0;
    const uint32_t display = choose_display(s.quick_open_screen, displays);
    const QRect bounds = display_frame(display);
    if (display == 0 || bounds.isEmpty())
        return tl_hot_keys_hand_on_typing();
    const PanelFont f = font(s);
    // The display's area less the desktop's panels, where Qt knows it.
    QRect area = bounds;
    if (const QScreen* screen = QGuiApplication::screenAt(bounds.center()))
        if (const QRect a = screen->availableGeometry().intersected(bounds); !a.isEmpty())
            area = a;
    auto frame_of = [](const QRect& r) {
        return Frame{static_cast<double>(r.x()), static_cast<double>(r.y()), static_cast<double>(r.width()),
                     static_cast<double>(r.height())};
    };
    const Frame frame = panel_frame(frame_of(bounds), frame_of(area), f.size);

    // The window in front now gets the focus back when the panel closes.
    tl_panel_remember_front();
    std::optional<std::string> front_path;
    auto front_name = front_app_name(&front_path);

    auto* window = new PanelWindow;
    Ports ports = ports_maker() ? ports_maker()() : Ports{};
    QPointer<PanelWindow> weak(window);
    ports.close = [weak](bool hand_back) {
        if (weak)
            weak->close_panel(hand_back);
    };
    const std::optional<std::string> origin_folder = origin && origin->folder ? origin->folder() : std::nullopt;
    auto* panel = new QuickPanel(std::move(ports), mode_from(mode), std::move(origin));
    find_context(panel, origin_folder);
    panel->front_app = std::move(front_name);
    if (front_path)
        panel->front_app_entry = listing::Entry::from_path(*front_path);
    auto* view = new PanelView(panel, window);
    view->set_room(static_cast<float>(panel_room(frame, frame_of(area))));
    window->view = view;
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view);
    // The first frame before any rows are laid out; the view's own height
    // follows as soon as it has measured its content.
    window->setGeometry(static_cast<int>(frame.x), static_cast<int>(frame.y), static_cast<int>(frame.width),
                        static_cast<int>(frame.height));
    // The panel grows and shrinks downwards: its top edge stays.
    QObject::connect(view, &PanelView::fit, window, [window](int height) {
        const QRect g = window->geometry();
        window->setGeometry(g.x(), g.y(), g.width(), height);
    });
    tl_panel_setup(view, kCornerRadius);
    up() = window;
    // A window manager showing the desktop would keep the panel hidden.
    tl_leave_show_desktop();
    window->show();
    window->raise();
    window->activateWindow();
    view->field()->setFocus(Qt::ActiveWindowFocusReason);
    // The first query: the mode's rows for the empty text.
    panel->find();
    view->refresh();
    window->setGeometry(window->x(), window->y(), window->width(), static_cast<int>(std::lround(view->fit_height())));
}

void show_mode(uint8_t mode) {
    if (PanelWindow* window = up(); window && window->view) {
        QuickPanel* panel = window->view->panel();
        if (static_cast<uint8_t>(panel->mode) == mode) {
            window->close_panel(true);
            return;
        }
        panel->set_mode(mode_from(mode));
        window->view->field()->setFocus();
        tl_hot_keys_hand_on_typing();
        return;
    }
    open(std::nullopt, mode);
}

void show_query(const std::string& text) {
    if (!up())
        open(std::nullopt, 0);
    if (PanelWindow* window = up(); window && window->view)
        window->view->panel()->replace_query(text);
}

void show_with_selection(const std::string& text) {
    if (!up())
        open(std::nullopt, 0);
    if (PanelWindow* window = up(); window && window->view) {
        QuickPanel* panel = window->view->panel();
        panel->selected_text = text;
        panel->replace_query({});
    }
}

void show_selected(int32_t pid, std::function<void(const std::string&, const std::string&)> notice) {
    if (pid == static_cast<int32_t>(::getpid())) {
        open(std::nullopt, 0);
        return;
    }
    // PRIMARY is read on a connection of its own, off the main thread: the
    // selection's owner may be this process.
    std::thread([notice = std::move(notice)] {
        std::optional<std::string> text;
        if (char* raw = tl_selected_text()) {
            text = raw;
            std::free(raw);
        }
        ui::on_main([text = std::move(text), notice] {
            if (text && !trimmed(*text).empty()) {
                show_with_selection(*text);
                return;
            }
            open(std::nullopt, 0);
            if (notice)
                notice("Nothing Selected", "Select some text in an app first.");
        });
    }).detach();
}

}  // namespace quick_panel
