#include "native/tl_quicklook.h"

#include <map>
#include <mutex>
#include <string_view>

namespace {

tl_internal::QuickLookPanel& panel() {
    static tl_internal::QuickLookPanel p;
    return p;
}

struct Promises {
    std::mutex mutex;
    void (*received)(int64_t, const char*, double, double) = nullptr;
    std::map<void*, int64_t> tags;
};

Promises& promises() {
    static Promises p;
    return p;
}

}  // namespace

namespace tl_internal {

void set_quicklook_panel(QuickLookPanel p) {
    panel() = std::move(p);
}

std::vector<std::string> quicklook_items(const char* paths) {
    std::vector<std::string> items;
    std::string_view rest = paths ? paths : "";
    while (!rest.empty()) {
        const size_t end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        if (!line.empty())
            items.emplace_back(line);
        if (end == std::string_view::npos)
            break;
        rest.remove_prefix(end + 1);
    }
    return items;
}

std::size_t quicklook_index(int64_t index, std::size_t count) {
    if (count == 0 || index <= 0)
        return 0;
    return static_cast<uint64_t>(index) >= count ? count - 1 : static_cast<std::size_t>(index);
}

}  // namespace tl_internal

extern "C" {

void tl_quicklook_show(const char* paths, int64_t index) {
    const auto items = tl_internal::quicklook_items(paths);
    if (items.empty() || !panel().show)
        return;
    panel().show(items, tl_internal::quicklook_index(index, items.size()));
}

void tl_quicklook_close(void) {
    if (panel().close && panel().visible && panel().visible())
        panel().close();
}

int tl_quicklook_visible(void) {
    return panel().visible && panel().visible() ? 1 : 0;
}

void tl_accept_promises(void* view, int64_t tag, void (*received)(int64_t, const char*, double, double)) {
    if (!view)
        return;
    auto& p = promises();
    std::lock_guard lock(p.mutex);
    p.received = received;
    p.tags[view] = tag;
}

}  // extern "C"
