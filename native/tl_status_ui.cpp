// The status item as a Qt tray icon with its menu.

#include <QAction>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QApplication>
#include <QFont>
#include <QIcon>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTimer>
#include <cstdlib>

#include "native/tl_status.h"
#include "native/tl_style.h"

namespace {

struct Status {
    QPointer<QSystemTrayIcon> icon;
    QPointer<QMenu> menu;
    void (*chosen)(int64_t) = nullptr;
    QString tooltip;
    QString title;
    int install = 0;  // counts installs: a probe of an earlier one lands in nothing
};

// How long the tray watcher may take to answer, and when to ask again after
// it didn't.
constexpr int kWatcherAnswerMs = 2000;
constexpr int kWatcherAgainMs = 15000;

Status& status() {
    static Status s;
    return s;
}

// The badge: a rounded rectangle with the short mark "Tv" cut out of it.
QIcon badge() {
    QIcon icon;
    for (int scale : {1, 2}) {
        QPixmap pixmap(22 * scale, 22 * scale);
        pixmap.setDevicePixelRatio(scale);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(0, 0, 22, 22).adjusted(1.5, 4, -1.5, -4);
        p.setPen(Qt::NoPen);
        // The theme's text colour stands out against its panels.
        p.setBrush(QApplication::palette().color(QPalette::WindowText));
        p.drawRoundedRect(box, 3.5, 3.5);
        QFont font = QApplication::font();
        font.setPixelSize(10);
        font.setWeight(QFont::Black);
        font.setLetterSpacing(QFont::AbsoluteSpacing, -0.2);
        p.setFont(font);
        p.setCompositionMode(QPainter::CompositionMode_DestinationOut);
        p.setPen(Qt::black);
        p.drawText(box.translated(0, -0.5), Qt::AlignCenter, QStringLiteral("Tv"));
        p.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

// A row's image: the named symbol in the menu's text colour at 1x and 2x;
// no icon for a name the symbol table doesn't know.
QIcon row_icon(QMenu* menu, const char* symbol) {
    QIcon icon;
    const QColor text = QApplication::palette(menu).color(QPalette::Active, QPalette::WindowText);
    const float rgba[4] = {static_cast<float>(text.redF()), static_cast<float>(text.greenF()),
                           static_cast<float>(text.blueF()), static_cast<float>(text.alphaF())};
    for (float scale : {1.0f, 2.0f}) {
        uint32_t width = 0, height = 0;
        uint8_t* pixels = tl_symbol(symbol, rgba, &width, &height, 16, 0, scale);
        if (!pixels)
            return {};
        // Blue, green, red, alpha premultiplied: ARGB32 premultiplied in memory order.
        QImage image(
            pixels, static_cast<int>(width), static_cast<int>(height), static_cast<int>(width) * 4,
            QImage::Format_ARGB32_Premultiplied, [](void* p) { std::free(p); }, pixels);
        image.setDevicePixelRatio(scale);
        icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

QAction* make_row(QMenu* menu, const TLStatusRow& row) {
    if (!row.title) {
        QAction* separator = new QAction(menu);
        separator->setSeparator(true);
        separator->setData(row.tag);
        return separator;
    }
    QAction* action = new QAction(QString::fromUtf8(row.title), menu);
    action->setData(row.tag);
    if (row.symbol)
        action->setIcon(row_icon(menu, row.symbol));
    if (row.tag == -1) {
        action->setCheckable(true);
        QObject::connect(action, &QAction::triggered, action, [] {
            const bool on = tl_login_item_on();
            tl_login_item_set(!on);
        });
    } else {
        QObject::connect(action, &QAction::triggered, action, [tag = row.tag] {
            if (auto* cb = status().chosen)
                cb(tag);
        });
    }
    return action;
}

int tag_of(QAction* a) {
    return a->data().toInt();
}

void apply_tooltip() {
    auto& s = status();
    if (s.icon)
        s.icon->setToolTip(s.title.isEmpty() ? s.tooltip : s.tooltip + QStringLiteral(" ") + s.title);
    // Without a tray (a desktop with no panel) the icon shows nowhere.
    tl_status_item_note_shown(s.icon && QSystemTrayIcon::isSystemTrayAvailable());
}

void show_icon() {
    auto& s = status();
    if (s.icon || !s.menu)
        return;
    s.icon = new QSystemTrayIcon(badge());
    apply_tooltip();
    s.icon->setContextMenu(s.menu);
    s.icon->show();
}

// Qt's tray asks the StatusNotifierWatcher synchronously (introspection and
// a property) when the icon is made: the icon is made only once the watcher
// has answered an asynchronous call, or its absence is certain, so a watcher
// that is slow to start never holds up the interface.
void show_icon_when_the_watcher_answers(int install) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return show_icon();
    auto probe = QDBusMessage::createMethodCall("org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
                                                "org.freedesktop.DBus.Properties", "Get");
    probe << QStringLiteral("org.kde.StatusNotifierWatcher") << QStringLiteral("IsStatusNotifierHostRegistered");
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(probe, kWatcherAnswerMs), qApp);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [install](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        if (install != status().install)
            return;
        const QDBusError::ErrorType error = w->isError() ? w->error().type() : QDBusError::NoError;
        if (error == QDBusError::NoReply || error == QDBusError::Timeout || error == QDBusError::TimedOut) {
            QTimer::singleShot(kWatcherAgainMs, qApp, [install] {
                if (install == status().install)
                    show_icon_when_the_watcher_answers(install);
            });
            return;
        }
        show_icon();
    });
}

}  // namespace

extern "C" {

void tl_status_item_install(const TLStatusRow* rows, int32_t count, void (*chosen)(int64_t tag), const char* tooltip) {
    auto& s = status();
    s.chosen = chosen;
    delete s.icon;
    delete s.menu;
    s.menu = new QMenu;
    for (int32_t i = 0; i < count; ++i)
        s.menu->addAction(make_row(s.menu, rows[i]));
    // The login row's check follows the system each time the menu opens.
    QObject::connect(s.menu, &QMenu::aboutToShow, s.menu, [] {
        for (QAction* a : status().menu->actions())
            if (tag_of(a) == -1 && !a->isSeparator())
                a->setChecked(tl_login_item_on());
    });
    for (QAction* a : s.menu->actions())
        if (tag_of(a) == -1 && !a->isSeparator())
            a->setChecked(tl_login_item_on());
    s.tooltip = QString::fromUtf8(tooltip ? tooltip : "");
    show_icon_when_the_watcher_answers(++s.install);
}

void tl_status_title(const char* text) {
    status().title = QString::fromUtf8(text ? text : "");
    apply_tooltip();
}

void tl_status_extra(const TLStatusRow* rows, int32_t count) {
    auto& s = status();
    if (!s.menu)
        return;
    const auto actions = s.menu->actions();
    for (QAction* a : actions) {
        if (tag_of(a) < 1000)
            break;
        s.menu->removeAction(a);
        a->deleteLater();
    }
    if (count <= 0)
        return;
    QAction* first = s.menu->actions().value(0);
    QAction* separator = new QAction(s.menu);
    separator->setSeparator(true);
    separator->setData(1000);
    s.menu->insertAction(first, separator);
    QAction* before = separator;
    for (int32_t i = count - 1; i >= 0; --i) {
        if (!rows[i].title)
            continue;  // live rows always have a title
        QAction* a = make_row(s.menu, rows[i]);
        s.menu->insertAction(before, a);
        before = a;
    }
}

}  // extern "C"
