// Running git, the trust check, complete status snapshots and their parsing.

#include <array>

#include "kestrin/git.h"
#include "kestrin/git/internal/common.h"
#include "kestrin/git/internal/process.h"
#include "kestrin/git/internal/sealed.h"
#include "kestrin/utf8.h"

namespace kestrin::git {
namespace {

// Options that come before every command's own arguments. Beyond keeping git
// from writing (optional locks) they switch off everything that could run a
// program configured by the repository: the file-system monitor, hooks, the
// pager, and network transports (a partial clone would otherwise fetch
// missing objects, with the repository's own ssh command).
constexpr std::string_view kFixedOptions[] = {
    "--no-pager", "--no-optional-locks",  "-c", "core.quotePath=false",    "-c", "core.preloadIndex=false",
    "-c",         "core.fsmonitor=false", "-c", "log.showSignature=false", "-c", "core.hooksPath=/dev/null",
    "-c",         "protocol.allow=never",
};

constexpr std::string_view kConfigArgs[] = {"config", "--show-scope", "--includes", "--list", "-z"};

uint8_t bits_of(char x, char y) {
    uint8_t bits = 0;
    switch (x) {
        case 'A':
            bits |= kStaged | kAdded;
            break;
        case 'C':
        case 'R':
            bits |= kStaged | kRenamed;
            break;
        case 'D':
            bits |= kStaged | kDeleted;
            break;
        case 'M':
        case 'T':
            bits |= kStaged;
            break;
        default:
            break;
    }
    switch (y) {
        case 'D':
            bits |= kDeleted;
            break;
        case 'M':
        case 'T':
            bits |= kWorkModified;
            break;
        default:
            break;
    }
    return bits;
}

// The rest of `record` after its n-th space, or npos.
size_t after_spaces(std::string_view record, int n) {
    size_t pos = 0;
    for (int i = 0; i < n; ++i) {
        size_t s = record.find(' ', pos);
        if (s == std::string_view::npos)
            return s;
        pos = s + 1;
    }
    return pos;
}

bool is_boolean_word(std::string_view v) {
    static constexpr std::string_view kWords[] = {"", "true", "false", "yes", "no", "on", "off", "1", "0"};
    std::string lower;
    for (char c : v)
        lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    for (std::string_view w : kWords)
        if (lower == w)
            return true;
    return false;
}

}  // namespace

std::vector<std::pair<std::string, uint8_t>> parse(std::string_view output) {
    std::vector<std::string_view> pieces;
    size_t pos = 0;
    while (pos <= output.size()) {
        size_t nul = output.find('\0', pos);
        if (nul == std::string_view::npos)
            nul = output.size();
        if (nul > pos)
            pieces.push_back(output.substr(pos, nul - pos));
        pos = nul + 1;
    }

    std::vector<std::pair<std::string, uint8_t>> out;
    for (size_t i = 0; i < pieces.size(); ++i) {
        std::string_view rec = pieces[i];
        char x = rec.size() > 2 ? rec[2] : '.';
        char y = rec.size() > 3 ? rec[3] : '.';
        uint8_t xy = rec.size() >= 3 ? bits_of(x, y) : 0;
        size_t start = std::string_view::npos;
        uint8_t bits = 0;
        switch (rec[0]) {
            case '1':
                start = after_spaces(rec, 8);
                bits = xy;
                break;
            case '2':
                start = after_spaces(rec, 9);
                bits = xy;
                ++i;  // the old path follows as its own piece
                break;
            case 'u':
                start = after_spaces(rec, 10);
                bits = kConflicted;
                break;
            case '?':
                start = rec.size() > 1 ? 2 : std::string_view::npos;
                bits = kUntracked;
                break;
            case '!':
                start = rec.size() > 1 ? 2 : std::string_view::npos;
                bits = kIgnored;
                break;
            default:
                continue;
        }
        if (start == std::string_view::npos || start >= rec.size())
            continue;
        out.emplace_back(std::string(rec.substr(start)), bits);
    }
    return out;
}

uint8_t Snap::status(std::string_view rel) const {
    if (rel == ".git" || rel.starts_with(".git/"))
        return kIgnored;
    if (auto it = files.find(internal::key(rel)); it != files.end())
        return it->second;
    std::string_view prefix = rel;
    for (;;) {
        if (!prefix.empty()) {
            if (auto it = folders.find(internal::key(prefix)); it != folders.end())
                return it->second;
        }
        size_t slash = prefix.rfind('/');
        if (slash == std::string_view::npos)
            return 0;
        prefix = prefix.substr(0, slash);
    }
}

bool untrusted_key(std::string_view key, std::string_view value) {
    size_t first = key.find('.');
    size_t last = key.rfind('.');
    if (first == std::string_view::npos)
        return false;
    std::string_view section = key.substr(0, first);
    std::string_view name = key.substr(last + 1);
    bool has_sub = last > first;
    if (section == "filter")
        return has_sub && (name == "clean" || name == "smudge" || name == "process");
    if (section == "diff")
        return has_sub ? (name == "command" || name == "textconv") : name == "external";
    if (section == "core") {
        if (name == "fsmonitor")
            return !is_boolean_word(value);
        return !has_sub && (name == "pager" || name == "sshcommand" || name == "gitproxy" || name == "askpass");
    }
    if (section == "pager")
        return !is_boolean_word(value);
    if (section == "gpg")
        return name == "program";
    return false;
}

std::optional<std::string> Git::run(std::string_view folder, std::span<const std::string_view> args,
                                    std::span<const std::string> paths) const {
    return run_with(folder, args, paths, {});
}

std::optional<std::string> Git::run_sealed(const internal::Sealed& sealed, std::string_view root,
                                           std::span<const std::string_view> args,
                                           std::span<const std::string> paths) const {
    return run_with(root, args, paths, sealed.env());
}

std::optional<std::string> Git::run_with(std::string_view folder, std::span<const std::string_view> args,
                                         std::span<const std::string> paths,
                                         std::span<const std::string> extra_env) const {
    if (!git_)
        return std::nullopt;
    // A NUL would cut an argument short and change what it names.
    if (folder.find('\0') != std::string_view::npos)
        return std::nullopt;
    for (const std::string& p : paths) {
        if (p.find('\0') != std::string::npos)
            return std::nullopt;
    }
    std::vector<std::string> argv;
    argv.reserve(4 + std::size(kFixedOptions) + args.size() + paths.size());
    argv.push_back("git");
    argv.push_back("-C");
    argv.emplace_back(folder);
    argv.insert(argv.end(), std::begin(kFixedOptions), std::end(kFixedOptions));
    argv.insert(argv.end(), args.begin(), args.end());
    if (!paths.empty()) {
        argv.push_back("--");
        argv.insert(argv.end(), paths.begin(), paths.end());
    }
    std::vector<std::string> extra = {"GIT_OPTIONAL_LOCKS=0", "GIT_TERMINAL_PROMPT=0", "GIT_PROTOCOL_FROM_USER=0"};
    for (const std::string& e : extra_env) {
        if (e.find('\0') != std::string::npos)
            return std::nullopt;
        extra.push_back(e);
    }
    const std::vector<std::string> env = internal::clean_environment(extra);
    auto r = internal::run_child(*git_, argv, env, timeout_, &stopping_);
    if (!r || !r->exited_zero)
        return std::nullopt;
    return std::move(r->out);
}

Git::Trust Git::trust(std::string_view root) const {
    return check(root).trust;
}

Git::Checked Git::check(std::string_view root) const {
    std::optional<std::string> out = run(root, kConfigArgs);
    if (!out)
        return {};
    // Records: scope NUL key [LF value] NUL.
    std::vector<internal::ConfigEntry> own;
    std::string_view rest = *out;
    while (!rest.empty()) {
        size_t a = rest.find('\0');
        if (a == std::string_view::npos)
            break;
        std::string_view scope = rest.substr(0, a);
        rest.remove_prefix(a + 1);
        size_t b = rest.find('\0');
        std::string_view kv = rest.substr(0, b);
        rest.remove_prefix(b == std::string_view::npos ? rest.size() : b + 1);
        if (scope != "local" && scope != "worktree")
            continue;
        size_t lf = kv.find('\n');
        std::string_view key = kv.substr(0, lf);
        std::string_view value = lf == std::string_view::npos ? std::string_view() : kv.substr(lf + 1);
        if (untrusted_key(key, value)) {
            internal::log_git(unix_seconds(wall_clock_()),
                              utf8::lossy(root) + " configures its own filters; not reading its status");
            return {Trust::Untrusted, nullptr};
        }
        own.push_back(
            {std::string(key), lf == std::string_view::npos ? std::nullopt : std::optional<std::string>(value)});
    }
    // Every repository has entries of its own (its format version); git lists
    // none for one it refuses to use, such as a folder of another user.
    if (own.empty())
        return {};
    std::shared_ptr<const internal::Sealed> sealed = internal::Sealed::make(std::string(root), own);
    if (!sealed)
        return {};
    return {Trust::Trusted, std::move(sealed)};
}

std::optional<Snap> Git::read_all(std::string_view root) const {
    Snap snap;
    Checked checked = check(root);
    switch (checked.trust) {
        case Trust::Trusted:
            break;
        case Trust::Untrusted:
            snap.untrusted = true;
            return snap;
        case Trust::Unknown:
            return std::nullopt;
    }
    const internal::Sealed& sealed = *checked.sealed;
    std::optional<std::string> out = run_sealed(sealed, root, internal::kStatusArgs);
    if (!out)
        return std::nullopt;
    for (auto& [path, bits] : parse(*out)) {
        if (path.ends_with('/')) {
            path.pop_back();
            snap.folders.insert_or_assign(std::move(path), bits);
        } else {
            snap.files.insert_or_assign(std::move(path), bits);
        }
    }
    snap.head = run_sealed(sealed, root, internal::kHeadArgs).value_or(std::string());
    std::tie(snap.history, snap.history_at) = history_of(sealed, root);
    return snap;
}

}  // namespace kestrin::git
