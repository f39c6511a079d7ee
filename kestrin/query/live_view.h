#pragma once
// A search's view of the live name index: its index, hidden-entry bits,
// overlay slots and name cache, without copying any of them. Build one per
// search while the caller keeps the live index from changing.
//
//   kestrin::query::LiveView view(live);
//   auto hits = kestrin::query::Searcher(view.live()).search(query);

#include "kestrin/live.h"
#include "kestrin/query/search.h"

namespace kestrin::query {

// The live overlay's slots and ordered map as an OverlaySource.
class LiveOverlay final : public OverlaySource {
public:
    explicit LiveOverlay(const live::Live& l) : live_(l) {}

    size_t slot_count() const override { return std::min(live_.flat.masks.size(), live_.flat.ents.size()); }
    uint64_t mask(size_t slot) const override { return live_.flat.masks[slot]; }
    std::string_view path(size_t slot) const override { return live_.flat.ents[slot].first; }
    OEnt record(size_t slot) const override { return convert(live_.flat.ents[slot].second); }
    std::optional<OEnt> find(std::string_view path) const override {
        auto it = live_.overlay.find(path);
        if (it == live_.overlay.end())
            return std::nullopt;
        return convert(it->second);
    }

private:
    static OEnt convert(const live::OEnt& e) { return {e.size, e.mtime, e.kind, e.bias}; }
    const live::Live& live_;
};

class LiveView {
public:
    explicit LiveView(const live::Live& l) : overlay_(l), live_{&l.index, &overlay_, &l.hidden, l.name_cache.get()} {}
    LiveView(const LiveView&) = delete;
    LiveView& operator=(const LiveView&) = delete;

    const Live& live() const { return live_; }

private:
    LiveOverlay overlay_;
    Live live_;
};

}  // namespace kestrin::query
