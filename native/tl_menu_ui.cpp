#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QVariant>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "native/desktop_entry.h"
#include "native/tl_menu.h"
#include "ui/keys.h"
#include "ui/mnemonics.h"

namespace {

// Tag colours 1-7 (gray, green, purple, blue, yellow, red, orange).
constexpr QRgb kTagColors[8] = {0, 0x8e8e93, 0x34c759, 0xaf52de, 0x007aff, 0xffcc00, 0xff3b30, 0xff9500};

QIcon tag_dot(int color) {
    // A 12 x 12 image with a 10-point dot, drawn at twice the size for sharp edges.
    QPixmap pixmap(24, 24);
    pixmap.setDevicePixelRatio(2.0);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(kTagColors[color]));
    painter.drawEllipse(QRectF(1, 1, 10, 10));
    return QIcon(pixmap);
}

// A row's title as shown: one that would make the menu wider than about 60
// letters (a long file name in "Compress “…”") loses its middle, so the menu,
// its keys and its submenus stay on the screen.
std::string shown_title(const char* title) {
    const QString text = QString::fromUtf8(title);
    const QFontMetrics metrics(QApplication::font("QMenu"));
    const int widest = metrics.horizontalAdvance(QLatin1Char('x')) * 60;
    if (metrics.horizontalAdvance(text) <= widest)
        return title;
    return metrics.elidedText(text, Qt::ElideMiddle, widest).toStdString();
}

QString key_label(const char* key, uint64_t mask) {
    if (!key || !*key)
        return {};
    const std::u32string chars = QString::fromUtf8(key).toStdU32String();
    auto keystroke = ui::from_appkit(chars, mask);
    if (!keystroke)
        return {};
    return QString::fromStdString(ui::menu_key(ui::linux_key(*keystroke)));
}

// The icon of a row's file; an application's desktop entry shows the icon it
// names (a file or a theme icon) rather than the icon of a text file.
QIcon file_icon(const char* path) {
    const std::string file(path);
    if (file.size() > 8 && file.ends_with(".desktop")) {
        if (auto entry = desktop_entry::read(file)) {
            if (auto name = entry->get("Icon"); name && !name->empty()) {
                const QString icon = QString::fromStdString(*name);
                if (icon.startsWith('/')) {
                    if (QFileInfo(icon).isFile())
                        return QIcon(icon);
                } else if (QIcon themed = QIcon::fromTheme(icon); !themed.isNull()) {
                    return themed;
                }
            }
        }
    }
    return QFileIconProvider().icon(QFileInfo(QString::fromUtf8(path)));
}

// Shows alternate items in place of the item before them while Alt is held.
class AlternateSwap : public QObject {
public:
    using QObject::QObject;
    std::vector<std::pair<QAction*, QAction*>> pairs;

    bool eventFilter(QObject* watched, QEvent* event) override {
        if ((event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) &&
            static_cast<QKeyEvent*>(event)->key() == Qt::Key_Alt) {
            show(event->type() == QEvent::KeyPress);
        }
        return QObject::eventFilter(watched, event);
    }

    void show(bool alternates) {
        for (auto [primary, alternate] : pairs) {
            primary->setVisible(!alternates);
            alternate->setVisible(alternates);
        }
    }
};

}  // namespace

namespace tl_native {

namespace {

AlternateSwap* swap_of(QMenu* top) {
    return static_cast<AlternateSwap*>(top->property("tl_swap").value<QObject*>());
}

// Adds the records to `top`, the ones marked in_submenu to the submenu opened
// last (`current` until a record opens another).
// The rows' mnemonics, worked out per menu the rows land in (see add_records).
std::vector<char> row_letters(bool current_is_top, const tl_menu_item* items, size_t count) {
    std::vector<int> group(count, 0);
    int current = current_is_top ? 0 : 1, groups = 2;
    for (size_t i = 0; i < count; ++i) {
        group[i] = items[i].in_submenu ? current : 0;
        if (items[i].title && items[i].tag < 0)
            current = groups++;
    }
    std::vector<char> out(count, '\0');
    for (int g = 0; g < groups; ++g) {
        std::vector<std::string> titles;
        std::vector<size_t> rows;
        for (size_t i = 0; i < count; ++i) {
            if (group[i] != g || !items[i].title || items[i].import_folder || items[i].share)
                continue;
            titles.emplace_back(shown_title(items[i].title));
            rows.push_back(i);
        }
        const std::vector<char> letters = ui::mnemonic_letters(titles);
        for (size_t k = 0; k < rows.size(); ++k)
            out[rows[k]] = letters[k];
    }
    return out;
}

void add_records(QMenu* top, QMenu* current, AlternateSwap* swap, const tl_menu_item* items, size_t count) {
    QAction* previous = nullptr;
    const std::vector<char> letters = row_letters(current == top, items, count);
    for (size_t i = 0; i < count; ++i) {
        const tl_menu_item& item = items[i];
        QMenu* dest = item.in_submenu ? current : top;
        if (!item.title) {
            dest->addSeparator();
            previous = nullptr;
            continue;
        }
        if (item.import_folder || item.share)
            continue;  // no such system items on Linux

        const std::string title = shown_title(item.title);
        QString text = QString::fromStdString(ui::with_mnemonic(title, letters[i]));
        if (QString label = key_label(item.key, item.modifiers); !label.isEmpty())
            text += '\t' + label;
        QIcon icon;
        if (item.tag_color >= 1 && item.tag_color <= 7)
            icon = tag_dot(item.tag_color);
        if (item.icon)
            icon = file_icon(item.icon);

        if (item.tag < 0) {
            auto* sub = new QMenu(QString::fromStdString(ui::with_mnemonic(title, letters[i])), dest);
            sub->setIcon(icon);
            sub->setProperty("tl_header", static_cast<int>(item.tag));
            sub->installEventFilter(swap);
            QAction* head = dest->addMenu(sub);
            head->setEnabled(item.enabled);
            current = sub;
            previous = head;
            continue;
        }
        auto* action = new QAction(icon, text, dest);
        action->setData(static_cast<int>(item.tag));
        action->setEnabled(item.enabled);
        if (item.checked) {
            action->setCheckable(true);
            action->setChecked(true);
        }
        dest->addAction(action);
        if (item.alternate && previous) {
            action->setVisible(false);
            swap->pairs.emplace_back(previous, action);
        } else {
            previous = action;
        }
    }
}

}  // namespace

QMenu* build_popup_menu(const tl_menu_item* items, size_t count, QWidget* parent) {
    auto* top = new QMenu(parent);
    auto* swap = new AlternateSwap(top);
    top->setProperty("tl_swap", QVariant::fromValue<QObject*>(swap));
    top->installEventFilter(swap);
    add_records(top, top, swap, items, count);
    return top;
}

void fill_popup_submenu(QMenu* menu, int32_t header, const tl_menu_item* items, size_t count) {
    for (QMenu* sub : menu->findChildren<QMenu*>()) {
        const QVariant tag = sub->property("tl_header");
        if (!tag.isValid() || tag.toInt() != header)
            continue;
        AlternateSwap* swap = swap_of(menu);
        std::erase_if(swap->pairs, [sub](const auto& pair) { return pair.first->parent() == sub; });
        sub->clear();
        add_records(sub, sub, swap, items, count);
        sub->menuAction()->setVisible(count > 0);
        return;
    }
}

void refill_popup_menu(QMenu* menu, const tl_menu_item* items, size_t count) {
    AlternateSwap* swap = swap_of(menu);
    swap->pairs.clear();
    menu->clear();
    for (QMenu* sub : menu->findChildren<QMenu*>(Qt::FindDirectChildrenOnly)) {
        sub->setParent(nullptr);  // out of the lookups of fill_popup_submenu at once
        sub->deleteLater();
    }
    add_records(menu, menu, swap, items, count);
}

intptr_t exec_popup_menu(QMenu* menu, const QPoint& at) {
    QAction* chosen = menu->exec(at);
    if (!chosen || !chosen->data().isValid())
        return -1;
    return chosen->data().toInt();
}

}  // namespace tl_native

extern "C" intptr_t tl_popup_menu_at(const tl_menu_item* items, size_t count, int x, int y) {
    if (!items || count == 0)
        return -1;
    std::unique_ptr<QMenu> menu(tl_native::build_popup_menu(items, count));
    return tl_native::exec_popup_menu(menu.get(), QPoint(x, y));
}

extern "C" intptr_t tl_popup_menu(const tl_menu_item* items, size_t count) {
    const QPoint at = QCursor::pos();
    return tl_popup_menu_at(items, count, at.x(), at.y());
}
