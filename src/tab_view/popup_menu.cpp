// Building and showing a tab's context menus.
#include "tab_view/popup_menu.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>
#include <chrono>
#include <memory>

#include "browser/browser.h"
#include "finder/finder.h"
#include "item_views/clicks.h"
#include "settings/global.h"
#include "tools/tools.h"

namespace tab_view {

namespace {

// The pause between building a menu and showing it.
constexpr std::chrono::milliseconds kMenuDelay{30};

MenuShower& shower() {
    static MenuShower s;
    return s;
}

std::optional<finder::menu::ItemServices>& item_services() {
    static std::optional<finder::menu::ItemServices> s;
    return s;
}

std::size_t pasted_count() {
    const auto& ports = finder::menu::ports();
    return ports.pasted_files ? ports.pasted_files().size() : 0;
}

}  // namespace

void set_menu_shower(MenuShower s) {
    shower() = std::move(s);
}

void set_item_services(std::optional<finder::menu::ItemServices> services) {
    item_services() = std::move(services);
}

namespace {

// A popped-up menu: its rows and commands, the QMenu while it is open, and
// whether it closed (rows read after that are dropped).
struct Held {
    finder::menu::Menu menu;
    macos::PopupMenu* open = nullptr;
    bool closed = false;
};

// Reads a waiting submenu's rows on a pool thread, then fills the submenu on
// the main thread unless the menu closed meanwhile.
void read_later(const std::shared_ptr<Held>& held, finder::menu::Menu::Later later) {
    QThreadPool::globalInstance()->start([held, later = std::move(later)] {
        auto rows = std::make_shared<finder::menu::Menu>(later.read());
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [held, header = later.header, rows] {
                if (held->closed)
                    return;
                const std::vector<macos::MenuItem> shown = held->menu.fill(header, std::move(*rows));
                if (held->open)
                    held->open->fill(header, shown);
            },
            Qt::QueuedConnection);
    });
}

}  // namespace

void pop_up(finder::menu::Menu menu, finder::Finder* tab, std::optional<macos::ScreenPoint> at) {
    menu.trim();
    if (menu.items().empty())
        return;
    auto held = std::make_shared<Held>();
    held->menu = std::move(menu);
    for (const finder::menu::Menu::Later& later : held->menu.later())
        read_later(held, later);
    QPointer<finder::Finder> weak(tab);
    QTimer::singleShot(kMenuDelay, QCoreApplication::instance(), [held, weak, at] {
        const MenuShower& show = shower();
        std::optional<std::int32_t> tag;
        if (show) {
            tag = show(held->menu.items(), at);
        } else {
            macos::PopupMenu popup(held->menu.items());
            held->open = &popup;
            tag = popup.exec(at);
            held->open = nullptr;
        }
        held->closed = true;
        if (!tag)
            return;
        const finder::menu::Command* command = held->menu.command_of(*tag);
        if (!command || !weak)
            return;
        weak->run(*command);
    });
}

finder::menu::TabState tab_state(const finder::Finder& tab) {
    finder::menu::TabState s;
    s.folder = tab.folder;
    s.place = tab.place;
    s.searching = tab.searching;
    s.in_trash = tab.in_trash();
    s.view = tab.view;
    s.sort = tab.sort;
    s.group = tab.group;
    s.show_hidden = tab.show_hidden;
    return s;
}

finder::menu::ToolNames tool_names() {
    finder::menu::ToolNames names;
    if (!settings::installed())
        return names;
    if (auto terminal = tools::chosen(false, settings::current()))
        names.terminal = terminal->name;
    if (auto editor = tools::chosen(true, settings::current()))
        names.editor = editor->name;
    return names;
}

std::optional<std::string> other_pane_folder(const finder::Finder& tab) {
    if (tab.pane > 1)
        return std::nullopt;
    const auto* window = qobject_cast<const browser::Browser*>(tab.parent());
    if (!window)
        return std::nullopt;
    const finder::Finder* other = window->active_tab(tab.pane == 0);
    if (!other || other == &tab || other->in_trash())
        return std::nullopt;
    return other->drop_folder();
}

void show_menu(finder::Finder& tab, finder::menu::Target target, std::optional<macos::ScreenPoint> at) {
    namespace menu = finder::menu;
    const menu::TabState state = tab_state(tab);
    const std::string trash = menu::trash_word();
    menu::Menu built;
    if (auto* place = std::get_if<menu::Target::Place>(&target.value)) {
        built = menu::place_menu(place->place, trash);
    } else if (std::holds_alternative<menu::Target::Items>(target.value)) {
        std::vector<listing::Entry> selected = tab.selected_entries();
        if (selected.empty())
            return;
        const menu::ItemServices services = item_services().value_or(menu::ItemServices::system());
        built = menu::item_menu(state, selected, tool_names(), other_pane_folder(tab), trash, services);
    } else {
        built = menu::background_menu(state, tool_names(), pasted_count(), trash);
    }
    menu::disable_unavailable(built, menu::ports());
    pop_up(std::move(built), &tab, at);
}

void install_menu_requests() {
    item_views::set_menu_request([](finder::Finder& tab, item_views::MenuOn on) {
        if (on == item_views::MenuOn::Items)
            show_menu(tab, {finder::menu::Target::Items{}});
        else
            show_menu(tab, {finder::menu::Target::Background{}});
    });
}

}  // namespace tab_view
