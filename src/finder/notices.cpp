// The tab's notice and the reload of folders a command changed.
#include "finder/notices.h"

#include <algorithm>

#include "finder/finder.h"

namespace finder {

Notice::Notice(std::function<Clock::time_point()> now) : now_(std::move(now)) {}

void Notice::show(std::string text) {
    text_ = std::move(text);
    until_ = now_() + kShownFor;
}

bool Notice::expire() {
    if (!text_ || now_() < until_)
        return false;
    text_.reset();
    return true;
}

std::chrono::milliseconds Notice::remaining() const {
    if (!text_)
        return std::chrono::milliseconds(0);
    auto left = std::chrono::ceil<std::chrono::milliseconds>(until_ - now_());
    return std::max(left, std::chrono::milliseconds(0));
}

void Finder::show_notice(const std::string& text) {
    notice_timing.show(text);
    notice = text;
    notice_timer_.start(notice_timing.remaining());
    Q_EMIT changed();
}

void Finder::clear_notice() {
    if (!notice_timing.text() && !notice)
        return;
    notice_timing.clear();
    notice.reset();
    notice_timer_.stop();
    Q_EMIT changed();
}

void Finder::notice_timeout() {
    if (notice_timing.expire()) {
        notice.reset();
        Q_EMIT changed();
    } else if (notice_timing.text()) {
        notice_timer_.start(std::max(notice_timing.remaining(), std::chrono::milliseconds(1)));
    }
}

void Finder::reload_folders(const std::vector<std::string>& folders) {
    if (searching) {
        search_for(true);
        return;
    }
    if (place) {
        show_virtual(places::Virtual(*place));
        return;
    }
    std::vector<std::string> seen;
    bool recount = false, listed_anew = false;
    for (const auto& dir : folders) {
        if (std::any_of(seen.begin(), seen.end(), [&](const std::string& s) { return same_path(s, dir); }))
            continue;
        seen.push_back(dir);
        if (same_path(dir, folder)) {
            load(cursor_path());
            listed_anew = true;
        } else {
            auto open =
                std::find_if(expanded.begin(), expanded.end(), [&](const std::string& e) { return same_path(e, dir); });
            if (open != expanded.end())
                load_children(*open);
            else  // a collapsed folder is listed afresh when next expanded
                std::erase_if(children, [&](const auto& c) { return same_path(c.first, dir); });
        }
        std::erase_if(columns, [&](const auto& c) { return same_path(c.first, dir); });
        std::erase_if(sizes, [&](const auto& s) { return same_path(s.first, dir); });
        recount = std::erase_if(item_counts, [&](const auto& c) { return same_path(c.first, dir); }) > 0 || recount;
    }
    if (recount)
        count_items();
    // What this tab did elsewhere may have filled or freed the shown folder's disk.
    if (!listed_anew)
        read_free_space();
}

void Finder::carry_expanded(const std::string& from, const std::string& to) {
    std::vector<std::string> moved;
    for (auto it = expanded.begin(); it != expanded.end();) {
        if (!at_or_below(*it, from)) {
            ++it;
            continue;
        }
        if (same_path(*it, from))
            moved.push_back(to);
        else if (it->starts_with(from))
            moved.push_back(to + it->substr(from.size()));
        children.erase(*it);
        it = expanded.erase(it);
    }
    for (auto& dir : moved) {
        expanded.insert(dir);
        load_children(dir);
    }
}

}  // namespace finder
