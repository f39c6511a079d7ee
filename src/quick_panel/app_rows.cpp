#include "quick_panel/app_rows.h"

#include "apps/names.h"
#include "dev/url_encode.h"
#include "finder/go_connect.h"

namespace quick_panel {
namespace {

std::string_view trimmed(std::string_view s) {
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!s.empty() && space(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && space(s.back()))
        s.remove_suffix(1);
    return s;
}

// What a row opens: a path link's leading "~" stands for the home folder,
// which the opener does not know.
std::string opened(const std::string& target, bool address) {
    return !address && target.starts_with('~') ? finder::sheets::expand(target) : target;
}

std::string replaced(std::string text, std::string_view what, std::string_view with) {
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
    return text;
}

Item command_row(std::string title, std::string subtitle, commands::Icon icon, commands::Run run) {
    return Item::Command{commands::Command{std::move(title), std::move(subtitle), std::move(icon), std::move(run),
                                           std::nullopt, std::nullopt, "Quicklink"}};
}

}  // namespace

Items quicklink_rows(const std::vector<settings::Quicklink>& quicklinks, std::string_view word, std::string_view rest,
                     std::string_view argument, std::string_view lowered) {
    Items out;
    for (const auto& link : quicklinks) {
        const bool takes_words =
            link.link.find("{query}") != std::string::npos || link.link.find("{argument}") != std::string::npos;
        const std::string_view keyword = trimmed(link.keyword);
        const bool keyword_hit = !keyword.empty() && apps::same_ascii_case(keyword, word);
        const bool address = link.link.find("://") != std::string::npos;
        const commands::Icon icon = address ? commands::Icon{commands::Icon::Symbol{0x32ADE6, "link"}}
                                            : commands::Icon{commands::Icon::Path{finder::sheets::expand(link.link)}};
        if (takes_words && keyword_hit && !rest.empty()) {
            const std::string value = address ? dev::url_encode(argument) : std::string(argument);
            const std::string target = replaced(replaced(link.link, "{query}", value), "{argument}", value);
            out.push_back(command_row(link.name + ": " + std::string(argument), link.keyword, icon,
                                      commands::Run::Open{opened(target, address)}));
            continue;
        }
        const auto score = apps::name_score(link.name, lowered);
        if (!((keyword_hit && rest.empty()) || (score && *score >= 60)))
            continue;
        if (takes_words)
            out.push_back(command_row(link.name, "Type \u201C" + link.keyword + " \u201D and what to look for", icon,
                                      commands::Run::Ask{link.keyword + " "}));
        else
            out.push_back(command_row(link.name, link.link, icon, commands::Run::Open{opened(link.link, address)}));
    }
    return out;
}

std::vector<std::pair<float, std::string>> repo_matches(const std::vector<std::string>& paths, std::string_view query) {
    std::vector<std::pair<float, std::string>> out;
    for (const auto& path : paths) {
        std::string_view p = path;
        while (p.size() > 1 && p.back() == '/')
            p.remove_suffix(1);
        const auto slash = p.rfind('/');
        const std::string_view last = slash == std::string_view::npos ? p : p.substr(slash + 1);
        if (last.empty() || last == "." || last == ".." || p == "/")
            continue;
        // Folding reads invalid UTF-8 as U+FFFD.
        if (auto s = apps::name_score(last, query); s && *s >= 60)
            out.emplace_back(*s, path);
    }
    return out;
}

}  // namespace quick_panel
