#include "item_views/clicks.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QString>
#include <algorithm>

#include "finder/finder.h"
#include "finder/menu/command.h"
#include "finder/places.h"

namespace item_views {

void toggle_item(finder::Finder& tab, std::size_t index) {
    if (index >= tab.items.size())
        return;
    const std::string& path = tab.items[index].path;
    if (tab.selection.erase(path)) {
        tab.cursor.reset();
        for (std::size_t i = 0; i < tab.items.size(); ++i) {
            if (tab.selection.count(tab.items[i].path)) {
                tab.cursor = i;
                break;
            }
        }
    } else {
        tab.selection.insert(path);
        tab.cursor = index;
    }
    tab.anchor = path;
    Q_EMIT tab.selection_changed();
}

void extend_to(finder::Finder& tab, std::size_t index) {
    tab.extend_to(index);
}

bool click_item(finder::Finder& tab, std::size_t index, const Click& click) {
    std::optional<std::string> folder_to_open;
    if (index < tab.items.size() && tab.items[index].is_dir && !listing::is_package(tab.items[index].path))
        folder_to_open = tab.items[index].path;
    const bool mouse = click.count > 0;
    if (mouse && click.command) {
        if (folder_to_open && click.count >= 2) {
            tab.open_in_tab(*folder_to_open);
            return false;
        }
        toggle_item(tab, index);
    } else if (mouse && click.shift) {
        extend_to(tab, index);
    } else {
        tab.select_only(index < tab.items.size() ? std::optional<std::size_t>(index) : std::nullopt);
        if (mouse && click.count >= 2)
            open_entries(tab, tab.selected_entries());
    }
    return !tab.renaming.has_value();
}

namespace {

std::function<void(finder::Finder&, MenuOn)>& menu_request() {
    static std::function<void(finder::Finder&, MenuOn)> request;
    return request;
}

}  // namespace

void set_menu_request(std::function<void(finder::Finder&, MenuOn)> request) {
    menu_request() = std::move(request);
}

void context_press(finder::Finder& tab, std::size_t index) {
    if (index >= tab.items.size() || !tab.selection.count(tab.items[index].path))
        tab.select_only(index);
    if (menu_request())
        menu_request()(tab, MenuOn::Items);
}

void background_press(finder::Finder& tab) {
    if (menu_request())
        menu_request()(tab, MenuOn::Background);
}

void open_entries(finder::Finder& tab, const std::vector<listing::Entry>& entries) {
    tab.open_entries(entries);
}

bool rename_field_event(QObject* context, finder::Finder* tab, QEvent* event) {
    if (!tab)
        return false;
    if (event->type() == QEvent::FocusOut) {
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        // A window switch or a pop-up menu is no answer: the field stays.
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
            QPointer<finder::Finder> guard(tab);
            QMetaObject::invokeMethod(
                context,
                [guard] {
                    if (guard)
                        guard->finish_rename(true);
                },
                Qt::QueuedConnection);
        }
        return false;
    }
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Escape) {
        tab->escape();
        return true;
    }
    // Return commits here and goes no further: the line edit would pass it
    // on to the view, where Return renames the selected item again.
    if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
        (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        tab->finish_rename(true);
        return true;
    }
    return false;
}

QLineEdit* new_rename_field(QWidget* parent, QObject* filter, std::function<finder::Finder*()> tab,
                            const QFont& font) {
    finder::Finder* t = tab();
    auto* field = new QLineEdit(parent);
    field->setObjectName("rename-field");
    field->setAccessibleName("Name");
    field->setFont(font);
    field->setText(t->renaming->text);
    if (t->renaming->select_end < 0)
        field->end(false);
    else
        field->setSelection(0, t->renaming->select_end);
    field->installEventFilter(filter);
    QObject::connect(field, &QLineEdit::textEdited, filter, [tab](const QString& text) {
        if (finder::Finder* t = tab(); t && t->renaming)
            t->renaming->text = text;
    });
    field->show();
    field->setFocus(Qt::OtherFocusReason);
    return field;
}

RenameSpot::RenameSpot(QWidget* parent, std::function<finder::Finder*()> tab, std::function<void()> focus_tab,
                       Place place, QFont font, Qt::Alignment align)
    : QObject(parent),
      parent_(parent),
      tab_(std::move(tab)),
      focus_tab_(std::move(focus_tab)),
      place_(std::move(place)),
      font_(std::move(font)),
      align_(align) {}

void RenameSpot::close() {
    if (!field_)
        return;
    QLineEdit* field = field_;
    field_ = nullptr;
    path_.clear();
    field->removeEventFilter(this);
    field->disconnect(this);
    const bool had_focus = field->hasFocus();
    field->hide();
    field->deleteLater();
    if (had_focus && focus_tab_)
        focus_tab_();
}

void RenameSpot::update() {
    finder::Finder* tab = tab_();
    if (!tab || !tab->renaming || !parent_->isVisible()) {
        close();
        return;
    }
    if (field_ && !finder::same_path(path_, tab->renaming->path))
        close();  // another item: the old text is dropped
    const QRect box = place_(tab->renaming->path);
    if (box.isEmpty()) {
        if (field_)
            field_->hide();
        return;
    }
    if (!field_) {
        field_ = new_rename_field(parent_, this, tab_, font_);
        field_->setAlignment(align_);
        path_ = tab->renaming->path;
    }
    field_->setGeometry(box);
    field_->show();
}

bool RenameSpot::eventFilter(QObject* watched, QEvent* event) {
    if (watched == field_ && rename_field_event(this, tab_(), event))
        return true;
    return QObject::eventFilter(watched, event);
}

}  // namespace item_views
