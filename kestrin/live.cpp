#include "kestrin/live.h"

#include <algorithm>

#include "kestrin/query/search.h"

namespace kestrin::live {

std::string join(std::string_view parent, std::string_view name) {
    std::string out;
    out.reserve(parent.size() + 1 + name.size());
    out.append(parent);
    if (parent != "/")
        out.push_back('/');
    out.append(name);
    return out;
}

std::pair<std::string, std::string> subtree_bounds(std::string_view path) {
    std::string low = join(path, "");
    std::string high = low;
    high.back() = static_cast<char>(static_cast<unsigned char>(high.back()) + 1);
    return {std::move(low), std::move(high)};
}

void Flat::clear(uint32_t slot) {
    masks[slot] = 0;
    std::string().swap(ents[slot].first);
    free_slots.push_back(slot);
}

Live::Live(index::Index idx) : index(std::move(idx)) {}
Live::Live(Live&&) noexcept = default;
Live& Live::operator=(Live&&) noexcept = default;
Live::~Live() = default;

Live Live::lazy(index::Index idx) {
    Live live(std::move(idx));
    live.hidden.assign((live.index.entries() + 63) / 64, 0);
    live.name_cache = std::make_unique<query::NameCache>();
    live.event_id = live.index.event_id();
    live.stamp = live.index.build_time();
    return live;
}

Live Live::snapshot() const {
    Live copy(index.share());
    copy.hidden = hidden;
    copy.hidden_count = hidden_count;
    copy.overlay = overlay;
    copy.event_id = event_id;
    copy.stamp = stamp;
    copy.roots = roots;
    return copy;
}

bool Live::is_root(std::string_view path) const {
    return std::binary_search(roots.begin(), roots.end(), path);
}

std::optional<uint32_t> Live::index_entry(std::string_view path) const {
    auto id = index.lookup(path);
    if (!id)
        return std::nullopt;
    // The index also answers case-folded names and skips empty components;
    // the overlay needs the item at exactly this path.
    std::string found;
    index.path(*id, found);
    if (found != path)
        return std::nullopt;
    return id;
}

bool Live::set_hidden(uint32_t entry) {
    uint64_t bit = uint64_t{1} << (entry & 63);
    uint64_t& word = hidden[entry >> 6];
    if (word & bit)
        return false;
    word |= bit;
    ++hidden_count;
    return true;
}

void Live::kill_subtree(uint32_t entry) {
    set_hidden(entry);
    if (auto folder = index.folder_of(entry)) {
        auto [first, end] = index.subtree(*folder);
        for (uint32_t id = first; id < end; ++id)
            set_hidden(id);
    }
}

void Live::drop_over_subtree(const std::string& path) {
    bias_cache.erase(path);
    if (auto it = overlay.find(path); it != overlay.end()) {
        flat.clear(it->second.slot);
        overlay.erase(it);
    }
    auto [low, high] = subtree_bounds(path);
    auto it = overlay.lower_bound(low);
    while (it != overlay.end() && it->first < high) {
        bias_cache.erase(it->first);
        flat.clear(it->second.slot);
        it = overlay.erase(it);
    }
}

void Live::remove_path(const std::string& path) {
    changed.push_back(path);
    if (auto id = index_entry(path); id && !is_hidden(*id))
        kill_subtree(*id);
    drop_over_subtree(path);
}

absl::flat_hash_map<std::string, std::optional<uint32_t>> Live::current_children(std::string_view folder) const {
    absl::flat_hash_map<std::string, std::optional<uint32_t>> out;
    if (auto id = index_entry(folder); id && !is_hidden(*id)) {
        if (auto k = index.folder_of(*id)) {
            auto [first, end] = index.children(*k);
            for (uint32_t child = first; child < end; ++child) {
                if (!is_hidden(child))
                    out.emplace(index.entry_name(child).view(), child);
            }
        }
    }
    auto [low, high] = subtree_bounds(folder);
    auto it = overlay.lower_bound(low);
    while (it != overlay.end() && it->first < high) {
        std::string_view rest = std::string_view(it->first).substr(low.size());
        size_t slash = rest.find('/');
        if (slash == std::string_view::npos) {
            out[std::string(rest)] = std::nullopt;
            ++it;
        } else {
            // Skip the deeper keys of this child in one step.
            std::string next = it->first.substr(0, low.size() + slash) + "0";
            it = overlay.lower_bound(next);
        }
    }
    return out;
}

void Live::put(std::string path, OEnt record) {
    size_t slash = path.rfind('/');
    std::string parent = slash == std::string::npos || slash == 0 ? std::string() : path.substr(0, slash);
    int8_t bias = 0;
    if (auto cached = bias_cache.find(parent); cached != bias_cache.end()) {
        bias = cached->second;
    } else {
        std::string_view q = parent;
        while (!q.empty()) {
            if (auto id = index_entry(q)) {
                if (auto k = index.folder_of(*id)) {
                    bias = index.folder_bias(*k);
                    break;
                }
            }
            size_t cut = q.rfind('/');
            if (cut == std::string_view::npos || cut == 0)
                break;
            q = q.substr(0, cut);
        }
        bias_cache.emplace(parent, bias);
    }
    record.bias = bias;

    auto existing = overlay.find(path);
    uint32_t slot;
    if (existing != overlay.end()) {
        slot = existing->second.slot;
    } else if (!flat.free_slots.empty()) {
        slot = flat.free_slots.back();
        flat.free_slots.pop_back();
    } else {
        slot = static_cast<uint32_t>(flat.masks.size());
        flat.masks.push_back(0);
        flat.ents.emplace_back(std::string(), OEnt{});
    }
    record.slot = slot;
    flat.masks[slot] = record.mask;
    if (flat.ents[slot].first != path)
        flat.ents[slot].first = path;
    flat.ents[slot].second = record;
    if (existing != overlay.end()) {
        existing->second = record;
    } else {
        overlay.emplace(std::move(path), record);
    }
}

namespace {

OEnt record_of(const walk::Listing& listing, const walk::Ent& e) {
    OEnt r;
    r.size = e.size;
    r.mask = index::name_mask(listing.name(e));
    r.mtime = e.mtime;
    r.kind = e.flags;
    return r;
}

}  // namespace

void Live::add_new(const std::string& path, OEnt record, std::optional<std::vector<walk::Listing>> listings) {
    put(path, record);
    if (!record.plain_folder())
        return;
    changed.push_back(path);
    std::vector<walk::Listing> scans = listings ? std::move(*listings) : scan(path, {});
    absl::flat_hash_map<uint32_t, const walk::Listing*> by_dir;
    for (const walk::Listing& l : scans)
        by_dir.emplace(l.dir, &l);
    std::vector<std::pair<uint32_t, std::string>> stack{{0, path}};
    while (!stack.empty()) {
        auto [dir, folder] = std::move(stack.back());
        stack.pop_back();
        auto found = by_dir.find(dir);
        if (found == by_dir.end())
            continue;
        const walk::Listing& l = *found->second;
        for (const walk::Ent& e : l.entries) {
            std::string full = join(folder, l.name(e));
            if (e.dir != walk::kNoDir)
                stack.emplace_back(e.dir, full);
            put(std::move(full), record_of(l, e));
        }
    }
}

bool Live::apply(Fetched f) {
    if (f.skipped)
        return false;
    const std::string& p = f.path;
    auto take_subtree = [&](const std::string& key) -> std::optional<std::vector<walk::Listing>> {
        auto node = f.subtrees.extract(key);
        if (node.empty())
            return std::nullopt;
        return std::move(node.mapped());
    };
    if (f.recursive) {
        if (p == "/")
            return true;
        remove_path(p);
        if (f.oent)
            add_new(p, *f.oent, take_subtree(p));
        return false;
    }
    if (!f.listing) {
        if (!f.oent)
            remove_path(p);
        return false;
    }
    auto cur = current_children(p);
    const walk::Listing& listing = *f.listing;
    for (const walk::Ent& e : listing.entries) {
        std::string_view name = listing.name(e);
        std::string full = join(p, name);
        OEnt fresh = record_of(listing, e);
        if ((fresh.kind & 3) == 1 && is_root(full))
            fresh.kind &= static_cast<uint8_t>(~walk::kMountPoint);
        auto node = cur.extract(std::string(name));
        if (node.empty()) {
            add_new(full, fresh, take_subtree(full));
            continue;
        }
        std::optional<uint32_t> held = node.mapped();
        if (!held) {
            auto old_it = overlay.find(full);
            if (old_it == overlay.end()) {
                add_new(full, fresh, take_subtree(full));
                continue;
            }
            const OEnt& old = old_it->second;
            if (old.kind == fresh.kind && old.mtime == fresh.mtime && old.size == fresh.size)
                continue;
            if ((old.kind & 3) == (fresh.kind & 3)) {
                put(full, fresh);
                continue;
            }
            if ((old.kind & 3) == 1)
                changed.push_back(full);
            drop_over_subtree(full);
            add_new(full, fresh, take_subtree(full));
            continue;
        }
        uint32_t id = *held;
        unsigned index_kind = index.flags(id) & 3;
        if (index_kind != (fresh.kind & 3u)) {
            if (index_kind == 1) {
                changed.push_back(full);
                drop_over_subtree(full);
            }
            kill_subtree(id);
            add_new(full, fresh, take_subtree(full));
        } else if (index_kind == 1) {
            // A folder that stays a folder is left alone, whatever its time.
        } else if (index.size_code(id) != index::encode_size(fresh.size) || index.mtime(id) != fresh.mtime) {
            set_hidden(id);
            put(full, fresh);
        }
    }
    for (auto& [name, held] : cur) {
        std::string full = join(p, name);
        if (held) {
            if ((index.flags(*held) & 3) == 1) {
                changed.push_back(full);
                drop_over_subtree(full);
            }
            kill_subtree(*held);
        } else {
            auto it = overlay.find(full);
            if (it != overlay.end() && (it->second.kind & 3) == 1)
                changed.push_back(full);
            drop_over_subtree(full);
        }
    }
    return false;
}

}  // namespace kestrin::live
