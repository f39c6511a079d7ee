#pragma once
// A repository seen through a checked copy of its own configuration.
//
// git reads a repository's configuration anew each time it starts, so what
// one git process found in it says nothing about what the next one reads: the
// file (or a file it includes) may be replaced in between. A `Sealed` folder
// stands in for the repository's common git folder: it holds the
// configuration entries that were checked, written out flat (includes already
// followed), and a link to every other entry of the real folder. git started
// with `env()` takes its repository configuration from that copy only, which
// nothing in the repository can change; the folder is private (0700) and is
// removed with the object, or by a child process of its own when this
// process ends first, however it ends.

#include <sys/types.h>

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kestrin::git::internal {

// One entry as `git config --list` gives it; no value for a bare key.
struct ConfigEntry {
    std::string key;
    std::optional<std::string> value;
};

// Configuration file text holding `entries` in order, each value quoted and
// escaped. Nullopt when a key cannot be written back (malformed section,
// subsection or name).
std::optional<std::string> config_text(std::span<const ConfigEntry> entries);

// The git folder and the common git folder of the work tree at `root`: a
// ".git" folder, or the folder a ".git" file names ("gitdir: "), and that
// folder's "commondir" when it has one. Relative names are taken from the
// file's own folder. False when ".git" is neither.
bool git_dirs(const std::string& root, std::string& git_dir, std::string& common_dir);

class Sealed {
public:
    // Makes the stand-in folder for the work tree at `root` under the
    // temporary folder ($TMPDIR, else /tmp). Null when `root` has no git
    // folder, a key cannot be written or the folder cannot be made.
    static std::unique_ptr<Sealed> make(const std::string& root, std::span<const ConfigEntry> entries);
    ~Sealed();
    Sealed(const Sealed&) = delete;
    Sealed& operator=(const Sealed&) = delete;

    // "GIT_DIR=…", "GIT_COMMON_DIR=…" and "GIT_WORK_TREE=…" for the git process.
    const std::vector<std::string>& env() const { return env_; }
    const std::string& folder() const { return dir_; }

private:
    Sealed() = default;
    // Starts the child that removes the folder should this process end
    // before the object is destroyed.
    bool guard();

    std::string dir_;
    std::vector<std::string> made_;  // names made inside dir_
    std::vector<std::string> env_;
    int link_ = -1;  // to the removing child; a byte says the folder is gone
    pid_t remover_ = -1;
};

}  // namespace kestrin::git::internal
