#pragma once
// Content indexing rules: which folders below a root are entered and which
// files the content index holds.
//
// Two tiers. Inside a git working tree (at or below a folder holding ".git",
// the root itself excepted) every file is indexed unless its extension is
// known binary. Elsewhere only known text extensions and small files without
// one are, and tool, cache and bundle folders are skipped. In both tiers the
// ignore files (.ignore, .gitignore, info/exclude, git's global excludes) and
// the user's content-skip.txt are honoured.
//
// A Scope takes every fact about a file from its lookup (the live name index
// through `in_index`), never from a status call; only rule files, `.git`
// files, `commondir` files, git's user configuration and content-skip.txt are
// read from disk, and nothing is ever written. A Scope serves one pass on one
// thread; Places and Rules are immutable and may outlive it.
//
//     Scope scope = Scope::over(live, home);
//     if (scope.file("/home/ann/src/main.rs", 1200)) ...
//     Docs docs = scope.wanted(live, "/home/ann/src", true);

#include <absl/container/flat_hash_map.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kestrin/content/docs.h"
#include "kestrin/content/ignore.h"

namespace kestrin::live {
class Live;
}

namespace kestrin::content {

// Size limits of indexed files, in bytes.
inline constexpr uint64_t kRepoMaxBytes = uint64_t{10} << 20;    // inside a working tree
inline constexpr uint64_t kJsonMaxBytes = uint64_t{1} << 20;     // json, jsonl, ndjson inside a working tree
inline constexpr uint64_t kOutsideMaxBytes = uint64_t{1} << 20;  // outside a working tree
inline constexpr uint64_t kNoExtMaxBytes = uint64_t{256} << 10;  // no extension, outside a working tree
inline constexpr uint64_t kSmallJsonBytes = 102400;              // json, jsonc, json5 must stay below this

// One link of a folder's rule chain, made for a folder holding ".git" or an
// ignore file with a usable rule; other folders share their parent's chain.
struct Rules {
    bool has_git = false;                    // the folder is a repository root
    std::shared_ptr<const Globs> exclude;    // the repository's info/exclude (has_git only)
    std::string prefix;                      // the folder followed by "/"
    std::shared_ptr<const Globs> gitignore;  // the folder's .gitignore
    std::shared_ptr<const Globs> ignore;     // the folder's .ignore
    std::shared_ptr<const Rules> parent;     // the nearest ancestor's link
};

// The verdict for an entered folder: the rule chain in force inside it and
// whether it lies in a working tree. A skipped folder has no Place.
struct Place {
    std::shared_ptr<const Rules> rules;
    bool in_repo = false;
};

class Scope {
public:
    // Reads content-skip.txt (its path as set_skip_file recorded it) and git's
    // global excludes; never fails. `root` has no trailing "/". `stat` is
    // called on this scope's thread only.
    Scope(std::string root, Lookup stat);
    // A scope whose lookup is `in_index` over `live`, which must outlive it.
    static Scope over(const live::Live& live, std::string root);

    // The verdict for a folder (absolute, no trailing "/"); memoised.
    std::optional<Place> place(std::string_view folder);
    // Whether the file belongs in the content index; `size` as the name index has it.
    bool file(std::string_view path, uint64_t size);
    // The files of `folder` (and, when recursive, of everything below it) that
    // this scope accepts, from the index and its overlay. Unsorted. The
    // entries below a skipped folder are never looked at.
    Docs wanted(const live::Live& live, std::string_view folder, bool recursive);
    // `wanted(live, folder, true)` that ends once `spent()` answers true (asked
    // before each folder and every 1024 entries): the accepted index files of
    // the folders listed until then and the overlay's, and whether the listing
    // ended early. Unsorted.
    std::pair<Docs, bool> wanted_until(const live::Live& live, std::string_view folder,
                                       const std::function<bool()>& spent);
    // The part of `wanted(live, folder, true)` that comes from the index's
    // overlay (entries changed since the index was built). Unsorted.
    Docs overlay_wanted(const live::Live& live, std::string_view folder);

    // Once `stop` is requested, `wanted` ends early with what it has: an
    // incomplete answer that the caller must drop.
    void stop_on(std::stop_token stop) { stop_ = std::move(stop); }
    // Records the rule files and `.git` entries this scope meets as seen by a
    // synchronisation pass (RuleFiles::seen); only `wants` asks for it.
    void note_rules() { note_rules_ = true; }

    // Loads one ignore file through `stat` (load_globs).
    static std::shared_ptr<const Globs> globs(const Lookup& stat, const std::string& path);

    const std::string& root() const { return root_; }
    const std::vector<std::string>& skip_paths() const { return skip_paths_; }
    const std::shared_ptr<const Globs>& global() const { return global_; }

private:
    Docs list(const live::Live& live, std::string_view folder, bool recursive, const std::function<bool()>* spent,
              bool& cut);
    Place enter(const std::string& folder, std::shared_ptr<const Rules> parent, bool parent_in_repo);
    std::optional<Place> decide_place(const std::string& folder);
    bool skipped_folder(const std::string& folder, std::string_view name, const Place& parent);

    std::vector<std::string> skip_paths_;
    std::optional<std::pair<std::string, std::optional<Place>>> last_folder_;
    std::string root_;
    Lookup stat_;
    absl::flat_hash_map<std::string, std::optional<Place>> places_;
    std::shared_ptr<const Globs> global_;
    std::stop_token stop_;
    bool note_rules_ = false;
};

// The documents wanted in one folder (and below it when recursive), sorted.
struct Wanted {
    std::string folder;
    bool recursive = false;
    Docs docs;
};

// The wanted documents of a synchronisation pass: `changed` folders (walked
// recursively when one of their rule files changed) and `rewalk` subtrees,
// kept only within the content scope of `root`; the whole root again when
// content-skip.txt changed since the last pass. Never fails. The live index
// must not change during the call. Once `stop` is requested it ends early
// with an incomplete answer, which the caller must drop.
std::vector<Wanted> wants(const live::Live& live, std::string_view root, std::span<const std::string> changed,
                          std::span<const std::string> rewalk, std::stop_token stop = {});
// The wanted documents of the given (folder, recursive) pairs, in order, with
// a fresh scope; no filtering and no rule-file checks.
std::vector<Wanted> wanted_now(const live::Live& live, std::string_view root,
                               std::span<const std::pair<std::string, bool>> folders);

// Whether a path is the root or lies below it outside the built-in skipped
// folders (a ".git" component never is). A skipped folder gives way when a
// folder between the root and it holds ".git". Build markers and ".git" are
// checked on disk (lstat). Ignore files and content-skip.txt play no part.
bool in_scope(std::string_view path, std::string_view root);
// Whether a folder's rule chain and the global excludes ignore a path below
// the folder. No chain: false.
bool ignored(const Rules* rules, const Globs* global, std::string_view path, bool is_dir);
// Whether bytes count as text: no zero byte, and from 4096 bytes on at least
// one line feed per 1001 bytes.
bool is_text(std::string_view bytes);
// The size, kind (4 bits; kind in bits 0-1) and time of a path from the live
// index's overlay, else from the index unless hidden; none when unknown.
std::optional<EntryFacts> in_index(const live::Live& live, std::string_view path);

// Records the path of content-skip.txt that scopes read (none: no skip file).
// The store sets it when it opens its content folder.
void set_skip_file(std::optional<std::string> path);

}  // namespace kestrin::content
