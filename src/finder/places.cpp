#include "finder/places.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <ctime>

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

std::string display_name(std::string_view folder) {
    std::string name = last_component(folder);
    return name.empty() ? std::string("File System") : name;
}

namespace filters {

namespace {

constexpr std::array<std::string_view, 12> kind_labels{
    "Folders",       "Images",       "Videos",   "Music", "Documents", "PDFs",
    "Presentations", "Spreadsheets", "Archives", "Apps",  "Code",      "Fonts",
};
constexpr std::array<std::string_view, 12> kind_terms{
    "kind:dir",     "type:image", "type:video",       "type:audio",
    "type:doc",     "ext:pdf",    "ext:key,ppt,pptx", "ext:xls,xlsx,numbers,csv",
    "type:archive", "type:app",   "type:code",        "type:font",
};
constexpr std::array<std::string_view, 5> date_labels{"Today", "Past 7 Days", "Past 30 Days", "Past Year",
                                                      "Over a Year Ago"};
constexpr std::array<std::string_view, 5> date_terms{"", "mtime:<7d", "mtime:<30d", "mtime:<1y", "mtime:>1y"};
constexpr std::array<std::string_view, 4> size_labels{"Under 1 MB", "1 to 100 MB", "Over 100 MB", "Over 1 GB"};
constexpr std::array<std::string_view, 4> size_terms{"size:<1mb", "size:1mb..100mb", "size:>100mb", "size:>1gb"};

void join(std::string& out, std::string_view part, std::string_view sep) {
    if (!out.empty())
        out += sep;
    out += part;
}

}  // namespace

std::string Filters::said() const {
    std::string out;
    if (kind < kind_labels.size())
        join(out, kind_labels[kind], ", ");
    if (date < date_labels.size())
        join(out, date_labels[date], ", ");
    if (size < size_labels.size())
        join(out, size_labels[size], ", ");
    return out;
}

std::string Filters::terms(std::int64_t secs_since_midnight) const {
    std::string out;
    if (kind < kind_terms.size())
        join(out, kind_terms[kind], " ");
    if (date == 0)
        join(out, "mtime:<" + std::to_string(std::max<std::int64_t>(1, secs_since_midnight)) + "s", " ");
    else if (date < date_terms.size())
        join(out, date_terms[date], " ");
    if (size < size_terms.size())
        join(out, size_terms[size], " ");
    return out;
}

std::int64_t seconds_since_midnight() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::int64_t secs = ((std::int64_t(now) + local.tm_gmtoff) % 86400 + 86400) % 86400;
    return std::max<std::int64_t>(1, secs);
}

}  // namespace filters

}  // namespace finder
