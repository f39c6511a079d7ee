#pragma once
// Connecting to file servers through GVfs: "gio mount URL" (an argument
// vector, never a shell; no terminal to ask on, so a server that wants a
// password the keyring doesn't hold fails with GVfs's own message), then
// "gio info URL" for the folder where GVfs shows the mount (its FUSE folder
// under $XDG_RUNTIME_DIR/gvfs, which the sidebar lists too).
//
// The mounter is replaceable (tests record what would run). Main thread:
// the default mounter starts the programs and answers from the event loop.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace finder::gvfs {

// {"gio", "mount", url} and {"gio", "info", url}.
std::vector<std::string> mount_argv(const std::string& url);
std::vector<std::string> info_argv(const std::string& url);

// The "local path:" of `gio info` output; none when it has none.
std::optional<std::string> local_path_in(std::string_view info_output);

// The GVfs FUSE folder ($XDG_RUNTIME_DIR/gvfs, else /run/user/UID/gvfs).
std::string fuse_root();

// Why servers can't be connected to here ("" when GVfs is there): "gio" or
// the GVfs daemon is missing.
std::string missing();

// What a mount ended in: the folder to show, or the error text.
struct Mounted {
    std::optional<std::string> folder;
    std::optional<std::string> error;
};
using Done = std::function<void(Mounted)>;
using Mounter = std::function<void(const std::string& url, Done done)>;

// Runs gio mount, then gio info (at most a minute each). When the mount
// has no folder of its own (a server's list of shares), the FUSE root.
// Without GVfs it answers at once with missing()'s text.
void gio_mount(const std::string& url, Done done);

const Mounter& mounter();
void set_mounter(Mounter mounter);

}  // namespace finder::gvfs
