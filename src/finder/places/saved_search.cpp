#include "finder/places/saved_search.h"

#include <sys/stat.h>

#include "fileops/fileops.h"
#include "finder/places/metadata_query.h"
#include "finder/places/sidebar_places.h"
#include "kestrin/fs.h"
#include "macos/files.h"
#include "settings/store.h"

namespace finder::places {

std::optional<SavedQuery> split_saved_search(std::string_view text) {
    std::vector<std::string> lines;
    while (true) {
        auto nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.emplace_back(line);
        if (nl == std::string_view::npos)
            break;
        text.remove_prefix(nl + 1);
    }
    if (lines.front().empty())
        return std::nullopt;
    SavedQuery out{std::move(lines.front()), {}};
    for (std::size_t i = 1; i < lines.size(); ++i) {
        if (!lines[i].empty())
            out.folders.push_back(std::move(lines[i]));
    }
    return out;
}

std::optional<SavedQuery> read_saved_search(const std::string& path) {
    auto text = macos::saved_search(path);
    if (!text)
        return std::nullopt;
    return split_saved_search(*text);
}

std::string saved_searches_folder() {
    return settings::data_dir() + "/Saved Searches";
}

std::optional<SavePlan> plan_saved_search(std::string_view text, const filters::Filters& chips,
                                          std::optional<std::string> scope, const std::string& folder,
                                          const std::function<bool(const std::string&)>& taken) {
    std::string typed = trimmed(text);
    if (typed.empty() && !chips.any())
        return std::nullopt;
    SavePlan plan;
    for (char c : typed.empty() ? chips.said() : typed) {
        if (c != '/' && c != ':')
            plan.name += c;
    }
    for (std::uint64_t n = 1;; ++n) {
        plan.file = folder + "/" + fileops::candidate_name(plan.name, "savedSearch", n);
        if (!taken(plan.file))
            break;
    }
    plan.query = raw_query(typed, chips);
    plan.scope = std::move(scope);
    return plan;
}

std::optional<std::string> save_search(std::string_view text, const filters::Filters& chips,
                                       std::optional<std::string> scope) {
    const std::string folder = saved_searches_folder();
    auto exists = [](const std::string& path) {
        struct stat st;
        return ::lstat(path.c_str(), &st) == 0;
    };
    auto plan = plan_saved_search(text, chips, std::move(scope), folder, exists);
    if (!plan)
        return std::nullopt;
    (void)kestrin::fs::make_dirs(folder, 0700);  // a failure shows in the write's error
    if (auto nul = plan->query.find('\0'); nul != std::string::npos)
        return "nul byte found in provided data at position: " + std::to_string(nul);
    std::string where = plan->scope && plan->scope->find('\0') == std::string::npos ? *plan->scope : std::string();
    if (auto error = macos::write_saved_search(plan->file, plan->query, where))
        return error;
    add_to_sidebar({plan->file}, Environment::current());
    return "Saved \u201c" + plan->name + "\u201d as a Smart Folder in the sidebar.";
}

}  // namespace finder::places
