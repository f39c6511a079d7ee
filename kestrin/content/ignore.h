#pragma once
// Ignore files (.gitignore, .ignore, info/exclude, git's global excludes) as
// compiled rule sets.
//
// Every line of a file becomes one glob, every glob one byte-oriented regular
// expression over the path relative to the file's folder ("src/main.rs", no
// leading "/"), and all expressions of a file one RE2::Set, so a path is tested
// against a whole file in one pass. Later lines override earlier ones; a
// negated line ("!x") keeps what an earlier line ignored.
//
// Parsed files live in the process-wide table `rule_files()` and are reused
// while the name index reports the same size and modification time. A Globs is
// immutable once built; `decide` may run on any number of threads.

#include <absl/container/flat_hash_map.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kestrin::content {

// What the fact lookup of the indexing rules knows about one path.
struct EntryFacts {
    uint64_t size = 0;   // bytes
    uint8_t kind = 0;    // bits 0-1: 0 regular file, 1 folder, 2 symbolic link, 3 other
    uint32_t mtime = 0;  // Unix seconds
};

// path -> facts, none for an unknown path. The application passes `in_index`
// over the live name index (scope.h); tests may pass anything.
using Lookup = std::function<std::optional<EntryFacts>(std::string_view)>;

namespace glob_regex {

// One token of a parsed glob.
struct T {
    enum class Kind : uint8_t {
        Byte,   // one literal byte
        One,    // "?"
        Star,   // "*"
        Lead,   // "**" opening a sequence, before "/" or the end
        Tail,   // "/**" closing a sequence
        Mid,    // "/**/"
        Class,  // a bracket expression, already rendered into `text`
        Alt,    // "{a,b}": `alts`
    };
    Kind kind = Kind::Byte;
    uint8_t byte = 0;                  // Byte
    std::string text;                  // Class
    std::vector<std::vector<T>> alts;  // Alt

    static T of(Kind k) {
        T t;
        t.kind = k;
        return t;
    }
    static T of_byte(uint8_t b) {
        T t;
        t.byte = b;
        return t;
    }
};

// One line of an ignore file, parsed.
struct Glob {
    std::vector<T> tokens;
    bool negated = false;   // "!pattern": keeps instead of ignoring
    bool dir_only = false;  // "pattern/": applies to folders only
};

// Parses one line; none for comments, blank lines and lines the reader can't
// use (a trailing "\", an inverted range, nested or unclosed braces).
std::optional<Glob> parse_line(std::string_view line);
// Appends the expression text of a token list.
void render(std::span<const T> tokens, std::string& out);
// The whole expression of one rule, anchored at both ends ("^...$"); it is
// compiled with Latin-1 encoding and "." matching every byte.
std::string expression(std::span<const T> tokens);

}  // namespace glob_regex

// Answer of one rule set about one path.
enum class Verdict : uint8_t {
    Kept = 0,     // the last matching rule is negated
    Ignored = 1,  // the last matching rule ignores the path
    NoRule = 2,   // no rule applies
};

class Globs {
public:
    struct Flag {
        bool negated = false;
        bool dir_only = false;
    };

    // Compiles the rules of one file's text; null when no usable rule is left.
    static std::shared_ptr<const Globs> parse(std::string_view text);
    ~Globs();
    Globs(const Globs&) = delete;
    Globs& operator=(const Globs&) = delete;

    // The verdict of the last matching rule for a path relative to the file's
    // folder. Folder-only rules are passed over for files (is_dir false).
    Verdict decide(std::string_view rel, bool is_dir) const;
    // One flag per compiled rule, in file order.
    const std::vector<Flag>& flags() const { return flags_; }

private:
    struct Compiled;
    Globs();
    std::vector<Flag> flags_;
    std::unique_ptr<Compiled> compiled_;
};

// Rule files larger than this are treated as unreadable.
inline constexpr uint64_t kMaxRuleFileBytes = uint64_t{16} << 20;

// The bytes of a rule file (ignore file, git configuration, `.git` file,
// `commondir`, content-skip.txt), following symbolic links; none when it is not
// a regular file, is larger than kMaxRuleFileBytes or can't be read.
std::optional<std::string> read_rule_file(const std::string& path);

// One parsed rule file (or a `.git` entry, recorded with size 0, time 0 and no rules).
struct RuleFile {
    uint64_t size = 0;
    uint32_t mtime = 0;
    std::shared_ptr<const Globs> globs;
};

// The process-wide table of rule files. Hold `mu` around every use; a load
// holds it from lookup to insert, so no file is parsed twice at once. Files of
// the same bytes (the same .gitignore in many repositories, or a file touched
// without a change) share one compiled rule set: each distinct text is
// compiled once while any file holds its rules.
//
// `files` is the parse cache, which any scope fills. `seen` holds the rule
// files (and `.git` entries) as the synchronisation passes last found them,
// and only their scopes write it: `wants` compares the index against it, so a
// scope that merely looks (marking dirty files, a grep) can't hide an edit.
struct RuleFiles {
    std::mutex mu;
    absl::flat_hash_map<std::string, RuleFile> files;
    absl::flat_hash_map<std::string, RuleFile> seen;  // no rules kept, only size and time
};
RuleFiles& rule_files();

// Loads the rules of the ignore file at `path`, using `stat` for its size and
// time. None when `stat` doesn't know it as a regular file, when it can't be
// read, or when no usable rule is left. Cached in rule_files() per (size, time),
// and compiled once per distinct text. `note` also records the file's size and
// time in `seen`.
std::shared_ptr<const Globs> load_globs(const Lookup& stat, const std::string& path, bool note = false);

}  // namespace kestrin::content
