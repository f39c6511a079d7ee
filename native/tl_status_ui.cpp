// The status item as a Qt tray icon with its menu.

#include <QAction>
#include <QApplication>
#include <QFont>
#include <QMenu>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QPointer>
#include <QSystemTrayIcon>

#include "native/tl_status.h"

namespace {

struct Status {
    QPointer<QSystemTrayIcon> icon;
    QPointer<QMenu> menu;
    void (*chosen)(int64_t) = nullptr;
    QString tooltip;
};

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

QAction* make_row(QMenu* menu, const TLStatusRow& row) {
    if (!row.title) {
        QAction* separator = new QAction(menu);
        separator->setSeparator(true);
        separator->setData(row.tag);
        return separator;
    }
    QAction* action = new QAction(QString::fromUtf8(row.title), menu);
    action->setData(row.tag);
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
    s.icon = new QSystemTrayIcon(badge());
    s.icon->setToolTip(s.tooltip);
    s.icon->setContextMenu(s.menu);
    s.icon->show();
}

void tl_status_title(const char* text) {
    auto& s = status();
    if (!s.icon)
        return;
    const QString title = QString::fromUtf8(text ? text : "");
    s.icon->setToolTip(title.isEmpty() ? s.tooltip : s.tooltip + QStringLiteral(" ") + title);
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
