// Building and showing a tab's context menus.
#include "tab_view/popup_menu.h"

#include <chrono>

#include "browser/browser.h"
#include "finder/finder.h"
#include "finder/menu/show.h"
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

void pop_up(finder::menu::Menu menu, finder::Finder* tab, std::optional<macos::ScreenPoint> at) {
    // show_menu hands the choice on only while the tab (its owner) lives.
    finder::menu::show_menu(std::move(menu), tab, at, kMenuDelay, shower(),
                            [tab](const finder::menu::Command& command) { tab->run(command); });
}

finder::menu::TabState tab_state(const finder::Finder& tab) {
    finder::menu::TabState s;
    s.folder = tab.folder;
    s.place = tab.place;
    s.searching = tab.searching;
    s.in_trash = tab.in_trash();
    s.in_archive = tab.in_archive();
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
