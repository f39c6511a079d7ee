#include "quick_panel/handoff.h"

namespace quick_panel {

std::optional<std::string> parent_folder(std::string_view path) {
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    auto slash = path.rfind('/');
    if (path == "/" || slash == std::string_view::npos)
        return std::nullopt;
    std::string_view parent = path.substr(0, slash);
    while (parent.size() > 1 && parent.back() == '/')
        parent.remove_suffix(1);
    return std::string(parent.empty() ? "/" : parent);
}

std::pair<std::string, std::optional<std::string>> handoff_target(const std::string& path, bool reveal) {
    if (reveal)
        if (auto parent = parent_folder(path))
            return {*parent, path};
    return {path, std::nullopt};
}

void Handoff::run() const {
    auto [folder, select] = handoff_target(path, reveal);
    if (origin && origin->navigate && origin->navigate(folder, select))
        return;
    if (open_window)
        open_window(folder, select);
}

}  // namespace quick_panel
