#pragma once
// Volume walker: lists a folder tree into flat per-folder listings.
//
// A walk hands out one Listing per folder it reached. Folder ids are given as
// the walker descends: the root is 0, every folder descended into gets the
// next id of a shared counter, and an entry's `dir` names the listing of its
// contents. Every id from 0 to the highest one has exactly one listing (an
// empty one where the folder couldn't be read).

#include <cstdint>
#include <string>
#include <vector>

namespace kestrin::walk {

inline constexpr uint32_t kNoDir = 0xFFFFFFFF;

// Kind in bits 0-1 of Ent::flags.
enum class Kind : uint8_t { File = 0, Folder = 1, Symlink = 2, Other = 3 };

inline constexpr uint8_t kKindMask = 0x03;
inline constexpr uint8_t kHidden = 0x04;      // the item is hidden
inline constexpr uint8_t kMountPoint = 0x08;  // the folder is a mount point
inline constexpr uint8_t kEmptyMark = 0x80;   // walker-internal; cleared before a listing leaves the walker

// One entry of a listing.
struct Ent {
    uint64_t size = 0;        // bytes of a file; 0 for folders or when unknown
    uint32_t name_off = 0;    // offset of the name in Listing::names
    uint32_t mtime = 0;       // Unix seconds clamped to [0, 0xFFFFFFFF]; 0 when unknown
    uint32_t dir = kNoDir;    // listing id of this folder's contents, or kNoDir
    uint16_t name_len = 0;    // bytes of the name
    uint8_t flags = 0;        // Kind in bits 0-1, kHidden, kMountPoint

    Kind kind() const { return static_cast<Kind>(flags & kKindMask); }
};

// One listed folder: the entries' names back to back, with no separator.
struct Listing {
    std::string names;
    std::vector<Ent> entries;
    uint32_t dir = 0;

    std::string_view name(const Ent& e) const { return std::string_view(names).substr(e.name_off, e.name_len); }
};

}  // namespace kestrin::walk
