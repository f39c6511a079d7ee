#include "apps/rank.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "apps/names.h"
#include "kestrin/frecency.h"

namespace apps {
namespace {

std::string_view trimmed(std::string_view s) {
    const auto is_space = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
    };
    while (!s.empty() && is_space(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && is_space(s.back()))
        s.remove_suffix(1);
    return s;
}

}  // namespace

std::vector<Found> find_in(const std::vector<App>& list, std::string_view query,
                           const kestrin::frecency::Frecency* frecency, std::uint32_t now, std::size_t limit) {
    const std::string q = fold(trimmed(query));
    if (trimmed(q).empty())
        return {};
    struct Hit {
        const App* app;
        float best;
        float total;
    };
    std::vector<Hit> hits;
    for (const App& app : list) {
        std::optional<float> best;
        for (const Alias& a : app.aliases)
            if (auto s = scored(a.folded, a.initials, q); s && (!best || *s > *best))
                best = s;
        if (!best)
            continue;
        const float use = frecency ? frecency->score(app.path, now) : 0.0f;
        hits.push_back({&app, *best, *best + 3.0f * std::min(use, 10.0f)});
    }
    std::sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) {
        if (a.total != b.total)
            return a.total > b.total;
        return a.app->lower < b.app->lower;
    });
    std::vector<Found> out;
    for (std::size_t i = 0; i < hits.size() && i < limit; ++i)
        out.push_back({hits[i].app->name, hits[i].best, hits[i].app->path});
    return out;
}

std::vector<Found> find(std::string_view query, const kestrin::frecency::Frecency* frecency) {
    const auto secs =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    const List list = installed();
    return find_in(*list, query, frecency, secs < 0 ? 0 : static_cast<std::uint32_t>(secs));
}

}  // namespace apps
