#include "settings/settings.h"

#include <cstdlib>

#include "native/user_dirs.h"

namespace settings {
namespace {

// Splits a path into its components the way same_path compares them. A root
// is the component "/"; a leading "." of a relative path is kept.
std::vector<std::string_view> components(std::string_view path) {
    std::vector<std::string_view> out;
    bool first = true;
    if (!path.empty() && path.front() == '/') {
        out.push_back("/");
        first = false;
    }
    size_t pos = 0;
    while (pos <= path.size()) {
        size_t end = path.find('/', pos);
        if (end == std::string_view::npos)
            end = path.size();
        std::string_view part = path.substr(pos, end - pos);
        if (!part.empty()) {
            if (part != "." || first)
                out.push_back(part);
            first = false;
        }
        pos = end + 1;
    }
    return out;
}

}  // namespace

std::vector<Tool> default_toolbar() {
    return {Tool::BackForward, Tool::View, Tool::Group, Tool::Share, Tool::Tags, Tool::Action, Tool::Search};
}

std::vector<ColumnWidth> default_columns() {
    return {{Column::DateModified, 170}, {Column::Size, 80}, {Column::Kind, 150}};
}

std::vector<Quicklink> default_quicklinks() {
    // The download folder user-dirs.dirs names, written from "~" inside the home folder.
    std::string downloads = "~/Downloads";
    if (const char* home = std::getenv("HOME"); home && home[0] == '/') {
        std::string_view h = home;
        while (h.size() > 1 && h.back() == '/')
            h.remove_suffix(1);
        const std::string dir = user_dirs::folder("DOWNLOAD", "Downloads", h);
        if (h != "/" && dir.starts_with(h) && dir.size() > h.size() && dir[h.size()] == '/')
            downloads = "~" + dir.substr(h.size());
        else
            downloads = dir;
    }
    return {
        {"GitHub Search", "gh", "https://github.com/search?q={query}&type=code"},
        {"Google Search", "g", "https://www.google.com/search?q={query}"},
        {"Downloads", "dl", std::move(downloads)},
    };
}

std::vector<Snippet> default_snippets() {
    return {
        {"Today's Date", ";date", "{date}"},
        {"Shrug", ";shrug", "\u00AF\\_(\u30C4)_/\u00AF"},
    };
}

bool same_path(std::string_view a, std::string_view b) {
    if (a == b)
        return true;
    return components(a) == components(b);
}

std::string path_key(std::string_view path) {
    std::string out;
    for (std::string_view part : components(path)) {
        if (part == "/" && out.empty()) {
            out = "/";
            continue;
        }
        if (!out.empty() && out != "/")
            out += '/';
        out += part;
    }
    return out;
}

FolderView Settings::view_for(std::string_view folder) const {
    if (folder_views.empty())
        return default_view;
    if (auto it = folder_views.find(std::string(folder)); it != folder_views.end())
        return it->second;
    for (const auto& [key, view] : folder_views) {
        if (same_path(key, folder))
            return view;
    }
    return default_view;
}

}  // namespace settings
