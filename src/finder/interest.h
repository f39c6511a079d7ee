#pragma once
// What a tab shows, as the engine's thread reads it: changes that cannot touch
// the tab are dropped there, so the main thread never wakes for them.
//
// A change is kept when its folder is a shown root or lies below one, or when
// it covers a whole subtree (kind 1) that holds a shown root; a change of a
// watched folder counts only for that folder itself. The tab
// publishes its roots on the main thread whenever what it shows changes;
// `keep` may run on any thread.

#include <mutex>
#include <string>
#include <vector>

#include "finder/search_port.h"

namespace finder {

class ChangeInterest {
public:
    struct Shown {
        bool everything = false;         // a search over the whole disk: every change may matter
        std::vector<std::string> roots;  // folders whose subtrees are shown or searched
        std::vector<std::string> folders;  // folders whose own entries matter, not what lies below
        bool operator==(const Shown&) const = default;
    };

    void set(Shown shown);
    // The changes of `changes` that may touch what is shown, in their order.
    std::vector<SearchPort::Change> keep(std::vector<SearchPort::Change> changes) const;

private:
    mutable std::mutex mutex_;
    Shown shown_;
};

}  // namespace finder
