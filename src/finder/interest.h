#pragma once
// What a tab shows, as the engine's thread reads it: changes that cannot touch
// the tab are dropped there, so the main thread never wakes for them.
//
// A change is kept when its folder is a shown root or lies below one, or when
// it covers a whole subtree (kind 1) that holds a shown root; a change of a
// watched folder counts only for that folder itself; a change of a folder
// above the shown one only when the shown folder has gone from its path. The tab
// publishes its roots on the main thread whenever what it shows changes;
// `keep` may run on any thread.

#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "fileops/fileops.h"
#include "finder/search_port.h"

namespace finder {

// Which folder a path names: device, inode and, where the file system keeps
// it, birth time (a new folder may be given the inode number of one deleted).
struct FolderId {
    fileops::Identity id;
    std::int64_t born_ns = 0;  // 0: not kept
    bool operator==(const FolderId&) const = default;
};
// None when nothing is at `path` (a link is itself).
std::optional<FolderId> folder_id(const std::string& path);

// How far apart the two folders of one move may be reported: the engine
// holds a folder it relisted a moment ago, longer on a busy machine.
inline constexpr std::chrono::seconds kMoveGap{5};

class ChangeInterest {
public:
    struct Shown {
        bool everything = false;         // a search over the whole disk: every change may matter
        std::vector<std::string> roots;  // folders whose subtrees are shown or searched
        std::vector<std::string> folders;  // folders whose own entries matter, not what lies below
        // The folders above the shown one: a change there that finds the
        // shown folder (`folder`, listed with identity `id`) gone from its
        // path may be it moving, and the whole batch goes along (it holds the
        // place the folder went to), with the changes dropped in the last
        // kMoveGap (the engine may report the two folders of a move apart).
        std::vector<std::string> above;
        std::string folder;
        std::optional<FolderId> id;
        // The shown folder went missing a moment ago: every change may say
        // where it went, the ones dropped just before too.
        bool looking = false;
        bool operator==(const Shown&) const = default;
    };

    void set(Shown shown);
    // The changes of `changes` that may touch what is shown, in their order.
    std::vector<SearchPort::Change> keep(std::vector<SearchPort::Change> changes);

private:
    std::mutex mutex_;
    Shown shown_;
    // Changes dropped lately, oldest first, each with when it came.
    std::deque<std::pair<std::chrono::steady_clock::time_point, SearchPort::Change>> dropped_;
};

}  // namespace finder
