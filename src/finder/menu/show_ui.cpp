#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>
#include <memory>

#include "finder/menu/show.h"

namespace finder::menu {

namespace {

// A popped-up menu: its rows and commands, the QMenu while it is open, and
// whether it closed (rows read after that are dropped).
struct Held {
    Menu menu;
    macos::PopupMenu* open = nullptr;
    bool closed = false;
};

// Reads waiting rows on a pool thread, then fills them in on the main thread
// unless the menu closed meanwhile.
void read_later(const std::shared_ptr<Held>& held, Menu::Later later) {
    QThreadPool::globalInstance()->start([held, later = std::move(later)] {
        auto rows = std::make_shared<Menu>(later.read());
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [held, header = later.header, rows] {
                if (held->closed)
                    return;
                const std::vector<macos::MenuItem> shown = held->menu.fill(header, std::move(*rows));
                if (!held->open)
                    return;
                if (header == Menu::kTopRows)
                    held->open->refill(held->menu.items());
                else
                    held->open->fill(header, shown);
            },
            Qt::QueuedConnection);
    });
}

}  // namespace

void show_menu(Menu menu, QObject* owner, std::optional<macos::ScreenPoint> at, std::chrono::milliseconds delay,
               Shower shower, std::function<void(const Command&)> chosen) {
    menu.trim();
    if (menu.items().empty())
        return;
    auto held = std::make_shared<Held>();
    held->menu = std::move(menu);
    for (const Menu::Later& later : held->menu.later())
        read_later(held, later);
    QPointer<QObject> weak(owner);
    QTimer::singleShot(delay, QCoreApplication::instance(),
                       [held, weak, at, shower = std::move(shower), chosen = std::move(chosen)] {
                           std::optional<std::int32_t> tag;
                           if (shower) {
                               tag = shower(held->menu.items(), at);
                           } else {
                               macos::PopupMenu popup(held->menu.items());
                               held->open = &popup;
                               tag = popup.exec(at);
                               held->open = nullptr;
                           }
                           held->closed = true;
                           if (!tag || !weak)
                               return;
                           if (const Command* command = held->menu.command_of(*tag))
                               chosen(*command);
                       });
}

}  // namespace finder::menu
