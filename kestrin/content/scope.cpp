#include "kestrin/content/scope.h"

#include <absl/container/flat_hash_set.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <mutex>

#include "kestrin/live.h"

namespace kestrin::content {

namespace {

// ---- Built-in lists: names compare exactly, extensions in ASCII lower case.

// clang-format off

using NameSet = absl::flat_hash_set<std::string_view>;

const NameSet& skip_dirs() {
    static const NameSet set = {
        "node_modules", ".git", "DerivedData", "__pycache__", ".venv", "venv", "site-packages", "Pods", ".next",
        ".turbo", ".cache", "Library", ".build", ".rustup", ".cargo", ".npm", ".bun", ".nvm", "vendor", ".pnpm-store",
        "coverage", ".Trash", ".svn", ".hg", ".gradle", ".m2", ".pyenv", ".rbenv", ".gem", ".conda", "miniconda3",
        "anaconda3", ".docker", ".orbstack", ".colima", ".lima", ".ollama", ".android", ".expo", ".terraform.d",
        ".wrangler", ".vscode-server"};
    return set;
}

const NameSet& allowed_exts() {
    static const NameSet set = {
        "rs", "c", "h", "cc", "cpp", "cxx", "hpp", "hh", "m", "mm", "swift", "go", "py", "pyi", "js", "mjs", "cjs",
        "ts", "mts", "cts", "tsx", "jsx", "java", "kt", "kts", "scala", "rb", "php", "cs", "fs", "sh", "zsh", "bash",
        "fish", "lua", "sql", "html", "htm", "css", "scss", "sass", "less", "json", "jsonc", "json5", "yaml", "yml",
        "toml", "xml", "vue", "svelte", "astro", "zig", "nim", "hs", "ml", "mli", "ex", "exs", "erl", "clj", "dart",
        "r", "jl", "md", "mdx", "markdown", "txt", "text", "rst", "org", "tex", "csv", "tsv", "ini", "cfg", "conf",
        "env", "properties", "plist", "metal", "glsl", "wgsl", "hlsl", "proto", "graphql", "gql", "nix", "tf", "hcl",
        "gradle", "cmake", "mk", "make", "dockerfile", "log", "jsonl", "ndjson", "diff", "patch", "srt", "vtt", "rtf",
        "svg", "pl", "pm", "ps1", "bat", "vim", "el", "lisp", "scm", "rkt", "elm", "purs", "sol", "v", "sv", "vhd",
        "asm", "s", "d", "cr", "pas", "f90", "cmd", "service", "desktop", "gitignore", "editorconfig", "lock", "sum"};
    return set;
}

const NameSet& denied_exts() {
    static const NameSet set = {
        "png", "jpg", "jpeg", "gif", "bmp", "ico", "webp", "tiff", "tif", "avif", "heic", "heif", "jxl", "jp2", "j2k",
        "psd", "icns", "cur", "cr2", "nef", "dng", "tga", "rgbe", "hdr", "exr", "dds", "ktx", "ktx2", "pvr", "astc",
        "ai", "webarchive", "mhtml", "mp4", "avi", "mov", "wmv", "mkv", "mp3", "wav", "flac", "ogg", "m4a", "aac",
        "webm", "flv", "mpg", "mpeg", "wma", "opus", "pcm", "reapeaks", "zip", "tar", "gz", "bz2", "xz", "7z", "rar",
        "zst", "lz4", "lzma", "cab", "cpio", "jsonlz4", "deb", "rpm", "apk", "dmg", "msi", "iso", "nupkg", "whl", "egg",
        "appimage", "flatpak", "crx", "pak", "exe", "dll", "so", "dylib", "o", "a", "lib", "bin", "elf", "pdf", "doc",
        "docx", "xls", "xlsx", "ppt", "pptx", "db", "sqlite", "sqlite3", "mdb", "sqlite-wal", "sqlite-shm",
        "sqlite3-wal", "sqlite3-shm", "db-wal", "db-shm", "ldb", "ttf", "otf", "woff", "woff2", "eot", "class", "pyc",
        "pyo", "wasm", "dex", "jar", "war", "cmi", "cmt", "cmti", "cmx", "nib", "swiftdeps", "swiftdeps~", "swiftdoc",
        "swiftmodule", "swiftsourceinfo", "npy", "npz", "h5", "hdf5", "pt", "onnx", "safetensors", "tfrecord", "tflite",
        "gguf", "ggml", "joblib", "glb", "blend", "blp", "dia", "bcmap", "pb", "parquet", "arrow", "suo"};
    return set;
}

const NameSet& lock_names() {
    static const NameSet set = {
        "go.sum", "uv.lock", "bun.lock", "mix.lock", "yarn.lock", "bun.lockb", "deno.lock", "Cargo.lock", "flake.lock",
        "poetry.lock", "Gemfile.lock", "Pipfile.lock", "Podfile.lock", "pubspec.lock", "composer.lock",
        "pnpm-lock.yaml", "gradle.lockfile", "Package.resolved", "package-lock.json", "Cartfile.resolved",
        "packages.lock.json", "npm-shrinkwrap.json"};
    return set;
}

constexpr std::string_view kBundleSuffixes[] = {
    ".app", ".photoslibrary", ".library", ".lrlibrary", ".musiclibrary", ".tvlibrary", ".imovielibrary", ".xcassets",
    ".framework", ".bundle", ".xcarchive", ".xcresult", ".dSYM", ".salon", ".lrdata"};

const NameSet& root_skips() {
    static const NameSet set = {
        "go/pkg", ".codex/.tmp", ".local/share", ".local/state", ".config/gcloud", ".cursor/extensions",
        ".vscode/extensions"};
    return set;
}

const NameSet& build_dir_names() {
    static const NameSet set = {
        "dist", "build", "cache", "Cache", "target", "caches", "Caches"};
    return set;
}

constexpr std::string_view kBuildMarkers[] = {"CACHEDIR.TAG", "CMakeCache.txt", "build.ninja"};
// clang-format on

// A name ending in a bundle suffix with at least one byte before it.
bool bundle_like(std::string_view name) {
    for (std::string_view suffix : kBundleSuffixes)
        if (name.size() > suffix.size() && name.ends_with(suffix))
            return true;
    return false;
}

// The bytes after the last "."; none without a "." or when the only "." is the first byte.
std::optional<std::string_view> extension(std::string_view name) {
    size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0)
        return std::nullopt;
    return name.substr(dot + 1);
}

std::string lower_ext(std::string_view ext) {
    std::string out(ext);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// A folder the built-in lists skip outside a working tree; `rel` is its path
// below the root. Build markers are looked for with `exists`.
template <typename Exists>
bool builtin_skip(std::string_view name, std::string_view rel, const std::string& folder, Exists&& exists) {
    if (skip_dirs().contains(name) || bundle_like(name) || root_skips().contains(rel))
        return true;
    if (build_dir_names().contains(name)) {
        for (std::string_view marker : kBuildMarkers)
            if (exists(live::join(folder, marker)))
                return true;
    }
    return false;
}

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && is_space(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && is_space(s.back()))
        s.remove_suffix(1);
    return s;
}

bool ascii_iequal(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

// Resolves "." and ".." components and repeated "/" of an absolute path
// without touching the disk; a relative path is returned as it is.
std::string normalize(std::string_view path) {
    if (path.empty() || path[0] != '/')
        return std::string(path);
    std::vector<std::string_view> parts;
    for (size_t at = 1; at <= path.size();) {
        size_t slash = path.find('/', at);
        if (slash == std::string_view::npos)
            slash = path.size();
        std::string_view part = path.substr(at, slash - at);
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        at = slash + 1;
    }
    std::string out;
    for (std::string_view part : parts) {
        out += '/';
        out += part;
    }
    return out.empty() ? "/" : out;
}

// `value` as it is when absolute, else below `base`; normalised.
std::string resolve(std::string_view base, std::string_view value) {
    return normalize(!value.empty() && value[0] == '/' ? std::string(value) : live::join(base, value));
}

// The value after "gitdir:" of a `.git` file, trimmed; none when it has none.
std::optional<std::string> gitdir_of(const std::string& git_file) {
    auto text = read_rule_file(git_file);
    if (!text || !text->starts_with("gitdir:"))
        return std::nullopt;
    return std::string(trim(std::string_view(*text).substr(7)));
}

// The skip list of content-skip.txt, each line made an absolute folder.
std::vector<std::string> read_skip_paths(const std::optional<std::string>& file, const std::string& root) {
    std::vector<std::string> out;
    if (!file)
        return out;
    auto text = read_rule_file(*file);
    if (!text)
        return out;
    std::string_view all = *text;
    for (size_t at = 0; at <= all.size();) {
        size_t nl = all.find('\n', at);
        if (nl == std::string_view::npos)
            nl = all.size();
        std::string_view line = trim(all.substr(at, nl - at));
        at = nl + 1;
        if (line.empty() || line[0] == '#')
            continue;
        if (line.back() == '/')
            line.remove_suffix(1);
        if (!line.empty() && line[0] == '/')
            out.emplace_back(line);
        else if (!line.empty() && line[0] == '~')
            out.push_back(root + std::string(line.substr(1)));
        else
            out.push_back(live::join(root, line));
    }
    return out;
}

// The excludes file a git configuration file names, by a plain line scan of
// its [core] section; the last value wins. None when the file can't be read
// or names none.
std::optional<std::string> excludes_named_in(const std::string& config, const std::string& root) {
    auto text = read_rule_file(config);
    if (!text)
        return std::nullopt;
    std::optional<std::string> found;
    bool in_core = false;
    std::string_view all = *text;
    for (size_t at = 0; at <= all.size();) {
        size_t nl = all.find('\n', at);
        if (nl == std::string_view::npos)
            nl = all.size();
        std::string_view line = trim(all.substr(at, nl - at));
        at = nl + 1;
        if (line.empty())
            continue;
        if (line[0] == '[') {
            in_core = ascii_iequal(line, "[core]");
            continue;
        }
        size_t eq = line.find('=');
        if (eq == std::string_view::npos || !in_core)
            continue;
        std::string_view key = line.substr(0, eq);
        while (!key.empty() && is_space(key.back()))
            key.remove_suffix(1);
        if (!ascii_iequal(key, "excludesfile"))
            continue;
        std::string_view value = trim(line.substr(eq + 1));
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        found = !value.empty() && value[0] == '~' ? root + std::string(value.substr(1)) : std::string(value);
    }
    return found;
}

// git's global excludes file for a home folder: core.excludesFile of
// ~/.gitconfig, else of the XDG configuration, else the XDG default.
std::string global_excludes_path(const std::string& root) {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    std::string config_home = xdg && xdg[0] == '/' ? std::string(xdg) : root + "/.config";
    if (auto named = excludes_named_in(root + "/.gitconfig", root))
        return *named;
    if (auto named = excludes_named_in(config_home + "/git/config", root))
        return *named;
    return config_home + "/git/ignore";
}

struct SkipFileState {
    std::mutex mu;
    std::optional<std::string> path;
    std::optional<std::vector<std::string>> last;  // skip list of the last `wants`
};

SkipFileState& skip_file_state() {
    static SkipFileState state;
    return state;
}

}  // namespace

void set_skip_file(std::optional<std::string> path) {
    SkipFileState& s = skip_file_state();
    std::lock_guard lock(s.mu);
    s.path = std::move(path);
}

// ---- Scope ----------------------------------------------------------------------------

Scope::Scope(std::string root, Lookup stat) : root_(std::move(root)), stat_(std::move(stat)) {
    std::optional<std::string> skip_file;
    {
        SkipFileState& s = skip_file_state();
        std::lock_guard lock(s.mu);
        skip_file = s.path;
    }
    skip_paths_ = read_skip_paths(skip_file, root_);
    global_ = globs(stat_, global_excludes_path(root_));
}

Scope Scope::over(const live::Live& live, std::string root) {
    return Scope(std::move(root), [&live](std::string_view path) { return in_index(live, path); });
}

std::shared_ptr<const Globs> Scope::globs(const Lookup& stat, const std::string& path) {
    return load_globs(stat, path);
}

std::optional<Place> Scope::place(std::string_view folder) {
    std::string key(folder);
    if (auto it = places_.find(key); it != places_.end())
        return it->second;
    return decide_place(key);
}

std::optional<Place> Scope::decide_place(const std::string& folder) {
    if (folder == root_) {
        std::optional<Place> verdict = enter(folder, nullptr, false);
        places_.emplace(folder, verdict);
        return verdict;
    }
    size_t slash = folder.rfind('/');
    if (slash == std::string::npos || !folder.starts_with(root_))
        return std::nullopt;
    std::string parent_path = slash == 0 ? std::string("/") : folder.substr(0, slash);
    if (parent_path.size() < root_.size())
        return std::nullopt;
    std::optional<Place> parent = place(parent_path);
    if (!parent)
        return std::nullopt;
    std::string_view name = std::string_view(folder).substr(slash + 1);
    std::optional<Place> verdict;
    if (!skipped_folder(folder, name, *parent))
        verdict = enter(folder, parent->rules, parent->in_repo);
    places_.emplace(folder, verdict);
    return verdict;
}

bool Scope::skipped_folder(const std::string& folder, std::string_view name, const Place& parent) {
    if (parent.in_repo) {
        if (name == ".git")
            return true;
    } else {
        std::string prefix = live::join(root_, "");
        std::string_view rel = std::string_view(folder).substr(std::min(folder.size(), prefix.size()));
        if (builtin_skip(name, rel, folder, [this](const std::string& p) { return stat_(p).has_value(); }))
            return true;
    }
    for (const std::string& skip : skip_paths_)
        if (skip == folder)
            return true;
    std::string git = live::join(folder, ".git");
    if (auto facts = stat_(git); facts && (facts->kind & 3) == 0) {
        if (auto dir = gitdir_of(git)) {
            std::string_view value = *dir;
            if (!value.empty() && value.back() == '/')
                value.remove_suffix(1);
            size_t last = value.rfind('/');
            if (last != std::string_view::npos) {
                std::string_view up = value.substr(0, last);
                size_t before = up.rfind('/');
                if (up.substr(before == std::string_view::npos ? 0 : before + 1) == "worktrees")
                    return true;
            }
        }
    }
    return ignored(parent.rules.get(), global_.get(), folder, true);
}

Place Scope::enter(const std::string& folder, std::shared_ptr<const Rules> parent, bool parent_in_repo) {
    std::optional<EntryFacts> git;
    std::string git_path = live::join(folder, ".git");
    if (folder != root_)
        git = stat_(git_path);
    auto gitignore = load_globs(stat_, live::join(folder, ".gitignore"), note_rules_);
    auto ignore = load_globs(stat_, live::join(folder, ".ignore"), note_rules_);
    if (!git && !gitignore && !ignore)
        return Place{std::move(parent), parent_in_repo};

    auto rules = std::make_shared<Rules>();
    if (git) {
        if (note_rules_) {
            RuleFiles& table = rule_files();
            std::lock_guard lock(table.mu);
            table.seen[git_path] = RuleFile{};
        }
        std::optional<std::string> exclude_file;
        if ((git->kind & 3) == 1) {
            exclude_file = git_path + "/info/exclude";
        } else if (auto dir = gitdir_of(git_path)) {
            std::string git_dir = resolve(folder, *dir);
            std::string common = git_dir;
            if (auto text = read_rule_file(live::join(git_dir, "commondir")))
                common = resolve(git_dir, trim(*text));
            exclude_file = live::join(common, "info/exclude");
        }
        if (exclude_file)
            rules->exclude = globs(stat_, *exclude_file);
    }
    rules->has_git = git.has_value();
    rules->prefix = live::join(folder, "");
    rules->gitignore = std::move(gitignore);
    rules->ignore = std::move(ignore);
    rules->parent = std::move(parent);
    return Place{std::move(rules), parent_in_repo || git.has_value()};
}

bool Scope::file(std::string_view path, uint64_t size) {
    size_t slash = path.rfind('/');
    std::string_view folder = slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
    if (slash == 0)
        folder = "/";
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (!last_folder_ || last_folder_->first != folder)
        last_folder_.emplace(std::string(folder), place(folder));
    const std::optional<Place>& where = last_folder_->second;
    if (!where)
        return false;

    std::optional<std::string_view> ext = extension(name);
    std::string ext_lower = ext ? lower_ext(*ext) : std::string();
    bool json_family = ext && (ext_lower == "json" || ext_lower == "jsonl" || ext_lower == "ndjson");
    uint64_t limit = json_family ? kJsonMaxBytes : kRepoMaxBytes;
    if (where->in_repo) {
        if (size > limit || name == ".git")
            return false;
        if (ext && denied_exts().contains(ext_lower))
            return false;
        if (lock_names().contains(name))
            return false;
    } else {
        if (size > kOutsideMaxBytes || skip_dirs().contains(name))
            return false;
        if (!ext ? size > kNoExtMaxBytes : !allowed_exts().contains(ext_lower))
            return false;
        if (lock_names().contains(name))
            return false;
    }
    if (ext && (ext_lower == "json" || ext_lower == "jsonc" || ext_lower == "json5") && size >= kSmallJsonBytes)
        return false;
    if (ext && (ext_lower == "js" || ext_lower == "mjs" || ext_lower == "cjs" || ext_lower == "css")) {
        if (name.find(".min.") != std::string_view::npos || name.find(".bundle.") != std::string_view::npos ||
            name.find(".chunk.") != std::string_view::npos || name.starts_with("bundle.") || name.starts_with("chunk-"))
            return false;
    }
    return !ignored(where->rules.get(), global_.get(), path, false);
}

// ---- Wanted documents ----------------------------------------------------------------------

namespace {

using OverlayIt = std::map<std::string, live::OEnt, std::less<>>::const_iterator;

// The overlay's files of `folder` (and below it when recursive) that the scope
// accepts; adds their path bytes to `total`.
std::vector<OverlayIt> overlay_files(Scope& scope, const live::Live& live, std::string_view folder, bool recursive,
                                     uint64_t& total) {
    std::vector<OverlayIt> over;
    std::string prefix = live::join(folder, "");
    for (auto it = live.overlay.lower_bound(prefix); it != live.overlay.end() && it->first.starts_with(prefix); ++it) {
        if (!recursive && it->first.find('/', prefix.size()) != std::string::npos)
            continue;
        if (it->first.size() == prefix.size() || (it->second.kind & 3) != 0 || !scope.file(it->first, it->second.size))
            continue;
        over.push_back(it);
        total += it->first.size();
    }
    return over;
}

}  // namespace

Docs Scope::wanted(const live::Live& live, std::string_view folder, bool recursive) {
    bool cut = false;
    return list(live, folder, recursive, nullptr, cut);
}

std::pair<Docs, bool> Scope::wanted_until(const live::Live& live, std::string_view folder,
                                          const std::function<bool()>& spent) {
    bool cut = false;
    Docs docs = list(live, folder, true, &spent, cut);
    return {std::move(docs), cut};
}

Docs Scope::list(const live::Live& live, std::string_view folder, bool recursive, const std::function<bool()>* spent,
                 bool& cut) {
    cut = false;
    if (!place(folder))
        return Docs();
    const index::Index& idx = live.index;
    // Folders entered, and the kept files as (entry, folder in `dirs`). A listing that may stop early keeps
    // its files in `direct` at once: making their paths again costs more than a store grown as it goes.
    std::vector<std::string> dirs;
    std::vector<std::pair<uint32_t, uint32_t>> kept;
    Docs direct;
    uint64_t total = 0;
    std::optional<uint32_t> top;
    std::string start(folder);
    if (auto id = live.index_entry(folder); id && !live.is_hidden(*id)) {
        top = idx.folder_of(*id);
        if (top && recursive)
            idx.path(*id, start);  // the index's own spelling of the folder
    }
    if (top) {
        if (recursive && !spent) {
            // One verdict per folder below: room for them all at once, not a rehash of every key at each doubling
            // (a listing that may stop early decides few).
            auto [first, end] = idx.descendants(*top);
            places_.reserve(places_.size() + (end - first));
        }
        dirs.push_back(std::move(start));
        // Folders still to list, as (folder id, folder in `dirs`); a skipped folder is passed over whole.
        std::vector<std::pair<uint32_t, uint32_t>> to_list{{*top, 0}};
        std::string path;
        uint64_t seen = 0;
        while (!to_list.empty() && !cut) {
            if (spent && (*spent)()) {
                cut = true;
                break;
            }
            auto [dir, at] = to_list.back();
            to_list.pop_back();
            // Decided here, not when met: the verdict reads the folder's rule files.
            if (at != 0 && !place(dirs[at]))
                continue;
            const size_t below = to_list.size();
            auto [first, end] = idx.children(dir);
            for (uint32_t entry = first; entry < end; ++entry) {
                if ((++seen & 63) == 0) {
                    if (stop_.stop_requested())
                        return Docs();
                    if (spent && (seen & 1023) == 0 && (*spent)()) {
                        cut = true;
                        break;
                    }
                }
                const uint8_t kind = idx.flags(entry) & 3;
                auto name = idx.entry_name(entry);
                if (kind == 1) {
                    std::optional<uint32_t> sub = recursive ? idx.folder_of(entry) : std::nullopt;
                    if (!sub)
                        continue;
                    dirs.push_back(live::join(dirs[at], name.view()));
                    to_list.emplace_back(*sub, static_cast<uint32_t>(dirs.size() - 1));
                    continue;
                }
                if (kind != 0 || live.is_hidden(entry) || idx.size(entry) > kRepoMaxBytes)
                    continue;
                if (auto ext = extension(name.view()); ext && denied_exts().contains(lower_ext(*ext)))
                    continue;
                path = live::join(dirs[at], name.view());
                if (!file(path, idx.size(entry)))
                    continue;
                if (spent)
                    direct.push(path, idx.size(entry), idx.mtime(entry));
                else
                    kept.emplace_back(entry, at);
                total += path.size();
            }
            std::reverse(to_list.begin() + static_cast<std::ptrdiff_t>(below), to_list.end());  // in name order
        }
    }

    std::vector<OverlayIt> over = overlay_files(*this, live, folder, recursive, total);
    if (spent) {
        for (const auto& it : over)
            direct.push(it->first, it->second.size, it->second.mtime);
        return direct;
    }

    Docs docs = Docs::with_capacity(total);
    for (auto [entry, at] : kept)
        docs.push(live::join(dirs[at], idx.entry_name(entry).view()), idx.size(entry), idx.mtime(entry));
    for (const auto& it : over)
        docs.push(it->first, it->second.size, it->second.mtime);
    return docs;
}

Docs Scope::overlay_wanted(const live::Live& live, std::string_view folder) {
    if (!place(folder))
        return Docs();
    uint64_t total = 0;
    std::vector<OverlayIt> over = overlay_files(*this, live, folder, true, total);
    Docs docs = Docs::with_capacity(total);
    for (const auto& it : over)
        docs.push(it->first, it->second.size, it->second.mtime);
    return docs;
}

namespace {

// Whether a changed folder's .git, .gitignore or .ignore differ from what the
// synchronisation passes last saw; drops the records of vanished files.
bool rule_files_changed(const live::Live& live, std::string_view folder, bool is_root) {
    RuleFiles& table = rule_files();
    std::lock_guard lock(table.mu);
    bool changed = false;
    for (std::string_view name : {".git", ".gitignore", ".ignore"}) {
        std::string path = live::join(folder, name);
        std::optional<EntryFacts> facts = in_index(live, path);
        auto it = table.seen.find(path);
        bool recorded = it != table.seen.end();
        bool present = facts.has_value();
        if (name == ".git") {
            // The root's own .git plays no part in the rules and is never recorded.
            if (!is_root && present != recorded)
                changed = true;
        } else {
            present = present && (facts->kind & 3) == 0;
            if (present != recorded ||
                (present && (it->second.size != facts->size || it->second.mtime != facts->mtime)))
                changed = true;
        }
        if (recorded && !present) {
            table.seen.erase(it);
            table.files.erase(path);
        }
    }
    return changed;
}

std::vector<Wanted> walk_pairs(Scope& scope, const live::Live& live,
                               std::span<const std::pair<std::string, bool>> pairs, std::stop_token stop = {}) {
    std::vector<Wanted> out;
    out.reserve(pairs.size());
    for (const auto& [folder, recursive] : pairs) {
        if (stop.stop_requested())
            break;
        Docs docs = scope.wanted(live, folder, recursive);
        docs.sort();
        out.push_back(Wanted{folder, recursive, std::move(docs)});
    }
    return out;
}

}  // namespace

std::vector<Wanted> wants(const live::Live& live, std::string_view root, std::span<const std::string> changed,
                          std::span<const std::string> rewalk, std::stop_token stop) {
    Scope scope = Scope::over(live, std::string(root));
    scope.stop_on(stop);
    scope.note_rules();
    std::vector<std::pair<std::string, bool>> pairs;
    {
        SkipFileState& s = skip_file_state();
        std::lock_guard lock(s.mu);
        if (s.last && *s.last != scope.skip_paths())
            pairs.emplace_back(root, true);
        s.last = scope.skip_paths();
    }
    // Each folder once: a second check would find the records the first one updated.
    std::vector<std::string_view> unique_changed(changed.begin(), changed.end());
    std::sort(unique_changed.begin(), unique_changed.end());
    unique_changed.erase(std::unique(unique_changed.begin(), unique_changed.end()), unique_changed.end());
    for (std::string_view folder : unique_changed) {
        if (in_scope(folder, root))
            pairs.emplace_back(folder, rule_files_changed(live, folder, folder == root));
    }
    std::string root_prefix = live::join(root, "");
    for (const std::string& folder : rewalk) {
        if (in_scope(folder, root))
            pairs.emplace_back(folder, true);
        else if (folder == root || root.starts_with(live::join(folder, "")))
            pairs.emplace_back(root, true);
    }
    std::sort(pairs.begin(), pairs.end());
    pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
    return walk_pairs(scope, live, pairs, stop);
}

std::vector<Wanted> wanted_now(const live::Live& live, std::string_view root,
                               std::span<const std::pair<std::string, bool>> folders) {
    Scope scope = Scope::over(live, std::string(root));
    return walk_pairs(scope, live, folders);
}

// ---- Free rules ---------------------------------------------------------------------------

bool in_scope(std::string_view path, std::string_view root) {
    if (!path.starts_with(root))
        return false;
    if (path.size() == root.size())
        return true;
    // The root "/" is the one root that ends in "/".
    size_t rel_at = root.ends_with('/') ? root.size() : root.size() + 1;
    if (!root.ends_with('/') && path[root.size()] != '/')
        return false;
    std::string_view rel = path.substr(rel_at);

    std::vector<size_t> ends;  // end of each component in `rel`
    for (size_t at = 0; at <= rel.size();) {
        size_t slash = rel.find('/', at);
        if (slash == std::string_view::npos)
            slash = rel.size();
        if (rel.substr(at, slash - at) == ".git")
            return false;
        ends.push_back(slash);
        at = slash + 1;
    }
    std::string base = std::string(path.substr(0, rel_at));
    for (size_t i = 0; i < ends.size(); ++i) {
        size_t start = i == 0 ? 0 : ends[i - 1] + 1;
        std::string_view name = rel.substr(start, ends[i] - start);
        std::string_view so_far = rel.substr(0, ends[i]);
        std::string folder = base + std::string(so_far);
        if (!builtin_skip(name, so_far, folder, [](const std::string& p) { return live::lstat(p).has_value(); }))
            continue;
        for (size_t j = 0; j < i; ++j)
            if (live::lstat(base + std::string(rel.substr(0, ends[j])) + "/.git"))
                return true;
        return false;
    }
    return true;
}

bool ignored(const Rules* rules, const Globs* global, std::string_view path, bool is_dir) {
    if (!rules)
        return false;
    Verdict from_ignore = Verdict::NoRule, from_gitignore = Verdict::NoRule;
    Verdict from_exclude = Verdict::NoRule, from_global = Verdict::NoRule;
    bool repo_found = false;
    for (const Rules* link = rules; link; link = link->parent.get()) {
        if (repo_found && from_ignore != Verdict::NoRule)
            break;
        if (!path.starts_with(link->prefix))
            continue;
        std::string_view rel = path.substr(link->prefix.size());
        if (from_ignore == Verdict::NoRule && link->ignore)
            from_ignore = link->ignore->decide(rel, is_dir);
        if (repo_found)
            continue;
        if (from_gitignore == Verdict::NoRule && link->gitignore)
            from_gitignore = link->gitignore->decide(rel, is_dir);
        if (link->has_git) {
            repo_found = true;
            if (link->exclude)
                from_exclude = link->exclude->decide(rel, is_dir);
            if (global)
                from_global = global->decide(rel, is_dir);
        }
    }
    if (!repo_found)
        return from_ignore == Verdict::Ignored;
    for (Verdict v : {from_ignore, from_gitignore, from_exclude, from_global})
        if (v != Verdict::NoRule)
            return v == Verdict::Ignored;
    return false;
}

bool is_text(std::string_view bytes) {
    constexpr size_t kShort = 4096;    // shorter texts need no line feeds
    constexpr size_t kPerLine = 1001;  // at least one line feed per this many bytes
    if (bytes.empty())
        return true;
    if (bytes.find('\0') != std::string_view::npos)
        return false;
    if (bytes.size() < kShort)
        return true;
    // Counted in blocks, which vectorises and still stops early.
    constexpr size_t kBlock = 64 * 1024;
    size_t need = bytes.size() / kPerLine, seen = 0;
    for (size_t at = 0; at < bytes.size() && seen < need; at += kBlock) {
        std::string_view block = bytes.substr(at, kBlock);
        seen += static_cast<size_t>(std::count(block.begin(), block.end(), '\n'));
    }
    return seen >= need;
}

std::optional<EntryFacts> in_index(const live::Live& live, std::string_view path) {
    if (auto it = live.overlay.find(path); it != live.overlay.end())
        return EntryFacts{it->second.size, static_cast<uint8_t>(it->second.kind & 0x0F), it->second.mtime};
    auto id = live.index_entry(path);
    if (!id || live.is_hidden(*id))
        return std::nullopt;
    return EntryFacts{live.index.size(*id), live.index.flags(*id), live.index.mtime(*id)};
}

}  // namespace kestrin::content
