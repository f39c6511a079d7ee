#include "tab_view/desktop_ports.h"

#include "browser/browser.h"
#include "browser/registry.h"
#include "finder/finder.h"
#include "finder/places/sidebar_places.h"
#include "settings/global.h"
#include "tab_view/sidebar.h"
#include "tools/tools.h"

namespace tab_view {

namespace {

constexpr std::uint8_t kEditor = 1;

std::optional<std::string> open_in_tool(std::uint8_t kind, const finder::menu::Paths& paths) {
    const bool editor = kind == kEditor;
    const auto tool = settings::installed() ? tools::chosen(editor, settings::current()) : std::nullopt;
    if (!tool)
        return editor ? "No code editor was found (like Zed, Cursor or Visual Studio Code)."
                      : "No terminal app was found.";
    if (!paths.empty())
        tools::open(tool->path, editor, paths);
    return std::nullopt;
}

void show_in_window(const std::string& path) {
    const auto folder = finder::parent_of(path);
    browser::open(folder.value_or(path), folder ? std::optional<std::string>(path) : std::nullopt);
}

void show_in_other_pane(finder::Finder& tab, const std::string& folder) {
    if (auto* window = qobject_cast<browser::Browser*>(tab.parent()))
        window->show_in_other(tab.pane == 1, folder);
}

void add_favorites(const finder::menu::Paths& paths) {
    if (!settings::installed())
        return;
    const auto folders = finder::places::folders_among(paths);
    if (!folders.empty())
        finder::places::add_to_sidebar(folders, places_environment());
}

void remove_favorite(std::size_t index) {
    if (!settings::installed())
        return;
    auto list = finder::places::favorite_list(settings::current(), places_environment());
    if (index >= list.size())
        return;
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(index));
    settings::update([&](settings::Settings& s) { s.favorites = std::move(list); });
}

}  // namespace

void add_desktop_ports(finder::menu::Ports& ports) {
    ports.open_in_tool = open_in_tool;
    ports.show_in_file_viewer = show_in_window;
    ports.show_in_other_pane = show_in_other_pane;
    ports.add_to_sidebar = add_favorites;
    ports.remove_from_sidebar = remove_favorite;
}

}  // namespace tab_view
