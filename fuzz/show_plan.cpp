// FileManager1 URI lists: the first byte picks the request (ShowItems,
// ShowFolders, ShowItemProperties) and its window cap; the rest is the URI
// list, one per line. The file system is a stand-in that answers from the
// path's text, so every run sees the same one.
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/check.h"
#include "main/show_plan.h"

namespace {

// "/" and names starting with 'd' are folders, names starting with 'm' are
// missing (and so is everything below them), anything else is a file.
takeover::Kind stand_in(const std::string& path) {
    if (path == "/")
        return takeover::Kind::Folder;
    takeover::Kind kind = takeover::Kind::Folder;
    std::size_t i = 1;
    while (i <= path.size()) {
        std::size_t j = path.find('/', i);
        if (j == std::string::npos)
            j = path.size();
        const std::string_view part = std::string_view(path).substr(i, j - i);
        if (kind != takeover::Kind::Folder || part.empty() || part.front() == 'm')
            return takeover::Kind::Missing;
        kind = part.front() == 'd' ? takeover::Kind::Folder : takeover::Kind::Other;
        i = j + 1;
    }
    return kind;
}

bool normal(const std::string& path) {
    return takeover::normal_path(path) == path && path.size() <= takeover::kMaxPath;
}

std::string parent_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

void check_plan(const takeover::Plan& plan, std::size_t cap, bool items_exist) {
    fuzz::check(plan.windows.size() <= cap, "no more windows than the cap");
    std::set<std::string> folders;
    for (const auto& w : plan.windows) {
        fuzz::check(normal(w.folder), "a window's folder is a path in normal form");
        fuzz::check(stand_in(w.folder) == takeover::Kind::Folder, "a window opens on an existing folder");
        fuzz::check(folders.insert(w.folder).second, "one window per folder");
        std::set<std::string> items;
        for (const auto& item : w.items) {
            fuzz::check(normal(item) && item != "/", "an item is a path in normal form");
            fuzz::check(parent_of(item) == w.folder, "an item lies in its window's folder");
            fuzz::check(items.insert(item).second, "an item is selected once");
            if (items_exist)
                fuzz::check(stand_in(item) == takeover::Kind::Other, "ShowFolders selects only files");
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const std::uint8_t head = data[0];
    const std::string_view text = fuzz::text_of(data + 1, size - 1);
    std::vector<std::string> uris;
    for (std::size_t i = 0; i <= text.size();) {
        std::size_t j = text.find('\n', i);
        if (j == std::string_view::npos)
            j = text.size();
        uris.emplace_back(text.substr(i, j - i));
        i = j + 1;
    }
    const std::size_t cap = 1 + (head >> 2) % 12;

    for (const auto& uri : uris) {
        const auto r = takeover::request_path(uri);
        if (r.path)
            fuzz::check(normal(*r.path), "a request path is in normal form");
        fuzz::check(!(r.path && r.too_long), "a refused path has no path");
    }
    switch (head & 3) {
        case 0:
            check_plan(takeover::plan_items(uris, stand_in, cap), cap, false);
            break;
        case 1:
            check_plan(takeover::plan_folders(uris, stand_in, cap), cap, true);
            break;
        default: {
            const auto targets = takeover::plan_properties(uris, cap);
            fuzz::check(targets.paths.size() <= cap, "no more Get Info targets than the cap");
            std::set<std::string> seen;
            for (const auto& p : targets.paths)
                fuzz::check(normal(p) && seen.insert(p).second, "Get Info targets are distinct normal paths");
            break;
        }
    }
    return 0;
}
