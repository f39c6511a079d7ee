#include "finder/places.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>

namespace finder {

namespace {

// The components of a path, leading "/" kept as its own first component.
std::vector<std::string_view> components(std::string_view path) {
    std::vector<std::string_view> out;
    if (!path.empty() && path.front() == '/')
        out.emplace_back("/");
    std::size_t i = 0;
    while (i < path.size()) {
        std::size_t j = path.find('/', i);
        if (j == std::string_view::npos)
            j = path.size();
        std::string_view part = path.substr(i, j - i);
        if (!part.empty() && part != ".")
            out.push_back(part);
        i = j + 1;
    }
    return out;
}

}  // namespace

bool same_path(std::string_view a, std::string_view b) {
    return components(a) == components(b);
}

bool at_or_below(std::string_view path, std::string_view folder) {
    auto p = components(path);
    auto f = components(folder);
    return f.size() <= p.size() && std::equal(f.begin(), f.end(), p.begin());
}

std::optional<std::string> parent_of(std::string_view path) {
    auto parts = components(path);
    if (parts.size() < 2)
        return std::nullopt;
    parts.pop_back();
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (parts[i] == "/") {
            out = "/";
            continue;
        }
        if (!out.empty() && out.back() != '/')
            out += '/';
        out += parts[i];
    }
    return out;
}

std::string trimmed(std::string_view text) {
    auto b = text.find_first_not_of(" \t\r\n\v\f");
    if (b == std::string_view::npos)
        return {};
    auto e = text.find_last_not_of(" \t\r\n\v\f");
    return std::string(text.substr(b, e - b + 1));
}

std::string last_component(std::string_view path) {
    auto parts = components(path);
    if (parts.empty() || parts.back() == "/")
        return {};
    return std::string(parts.back());
}

std::string resolved_folder(const std::string& path) {
    if (path.find('\0') != std::string::npos)
        return path;
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved)
        return path;
    std::string out(resolved);
    std::free(resolved);
    return out;
}

std::optional<std::string> resolved_item(std::optional<std::string> item) {
    if (!item)
        return item;
    auto parent = parent_of(*item);
    if (!parent)
        return item;
    std::string folder = resolved_folder(*parent);
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return folder + last_component(*item);
}

std::string display_name(std::string_view folder) {
    std::string name = last_component(folder);
    return name.empty() ? std::string("File System") : name;
}


}  // namespace finder
