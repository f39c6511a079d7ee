#pragma once
// listing::Entry: one file-system item as every view shows it, built from a
// path with one statx (a second, followed one only for symbolic links), plus
// the item's tags when its xattr list names them.
//
// On Linux: "hidden" is a leading dot or a name listed in the folder's
// .hidden file; `created` is the birth time where the file system keeps one
// (0 otherwise); `added` is always 0 (no such date); `is_alias` means a
// symbolic link; `extension_hidden` is the user's choice kept in the item's
// user.tolvane.hide-extension attribute; `cloud` is always none.
//
// Thread safety: every function here may run on any thread at once. The kind
// and package caches are process-wide, one mutex each, held only around one
// lookup (and the first question for an extension).

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kestrin/result.h"
#include "listing/shared_text.h"

namespace listing {

// Stored as one byte; the value 4 stands for "none".
enum class CloudState : std::uint8_t { Downloaded = 0, NotDownloaded = 1, Downloading = 2, Uploading = 3 };

// The platform layer's number (0 none, 1 downloaded, 2 cloud only, 3
// downloading, 4 uploading) as a CloudState; none for 0 and unknown numbers.
std::optional<CloudState> cloud_state_from(int platform_state);

struct EntryTag {
    SharedText name;
    std::uint8_t color = 0;  // 0 none, 1 gray ... 7 orange

    bool operator==(const EntryTag&) const = default;
};

// Fields are laid out widest first, so a large folder's arrays of entries
// carry no padding between the flags.
struct Entry {
    SharedText name;                 // last path component, invalid UTF-8 replaced by U+FFFD
    std::string path;                // as given to from_path, bytes
    std::uint64_t size = 0;          // bytes; a link's target's
    std::int64_t modified = 0;       // Unix seconds
    std::int64_t created = 0;        // birth time; 0 when the file system keeps none
    std::int64_t added = 0;          // 0: not available on Linux
    std::int64_t last_opened = 0;    // 0 when unknown; filled by fill_last_opened
    std::size_t depth = 0;           // nesting in the list view's expanded tree
    std::optional<SharedText> line;  // a matching text line shown with the item
    std::vector<EntryTag> tags;
    std::optional<SharedText> server;  // address of a Network server item
    bool is_dir = false;               // for a link: whether its target is a folder
    bool hidden = false;
    bool is_alias = false;  // the item itself is a symbolic link
    bool extension_hidden = false;
    std::optional<CloudState> cloud;

    // The item at `path`, or none when it can't be examined, the path holds a
    // NUL byte, or it has no normal last component ("/", "", "x/..").
    static std::optional<Entry> from_path(std::string path);

    // The name to show: without a hidden extension, and without ".app" for an
    // application package, unless `show_all_extensions`.
    SharedText display_name(bool show_all_extensions) const;
    // "Server", "Alias", or the kind text of the extension ("Folder" and
    // "Document" when the system has none).
    SharedText kind_label() const;
    // "--" for folders, else human_size of `size`.
    SharedText size_label() const;

    Entry clone() const { return *this; }
};

// The folder's items in directory order, hidden ones included; the error only
// when the folder itself can't be opened.
kestrin::Result<std::vector<Entry>> list_dir(const std::string& folder);

// The folder's names alone, in directory order, from one directory read: name,
// path, hidden, and is_dir / is_alias from the directory's type hint (false
// when the file system gives none); no other facts. Same errors as list_dir.
kestrin::Result<std::vector<Entry>> list_names(const std::string& folder);

// The items names[from, to) of `folder` (as list_names gave them) with their
// facts, in the same order; none for an item that can't be examined (gone) or
// whose path is not directly in `folder`. Many items are stated on the pool.
std::vector<std::optional<Entry>> state_entries(const std::string& folder, const std::vector<Entry>& names, size_t from,
                                                size_t to);

// A name read from a folder, as its bytes, with whether it is hidden: what
// stating an item needs, a fraction of an Entry's size.
struct Named {
    std::string name;
    bool hidden = false;
};

// The names of `items` in their order; an empty name for an item not
// directly in `folder` (state_named leaves it unstated).
std::vector<Named> names_of(const std::string& folder, const std::vector<Entry>& items);

// The items names[from, to) of `folder` with their facts, as state_entries
// gives them.
std::vector<std::optional<Entry>> state_named(const std::string& folder, const std::vector<Named>& names, size_t from,
                                              size_t to);

// A copy of `items` in their order, without the hidden ones unless
// `with_hidden`; a long list is copied on the pool.
std::vector<Entry> copy_entries(const std::vector<Entry>& items, bool with_hidden);

// The date the item was added to its folder: not available on Linux.
std::optional<std::int64_t> added_time(const std::string& path);

// True when the path is a folder (following links) whose lower-cased
// extension is a package extension.
bool is_package(const std::string& path);

// The extension of the path's last component as is_package defines it: the
// text after its last "."; none for no ".", a lone leading ".", or "..".
std::optional<std::string> extension_of(std::string_view path);

// Sets each entry's last_opened from the recently-used list (0 when unknown).
void fill_last_opened(std::vector<Entry>& entries);

}  // namespace listing
