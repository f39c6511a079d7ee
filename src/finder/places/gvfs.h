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

// ---- Passwords ----
// "gio mount" asks on its standard input for what a server wants: "User
// [default]: ", "Domain [default]: ", "Password: ". Those prompts are put to
// the user through the asker (a dialog of the application's own), and the
// answers go to gio on its standard input: never on a command line, never
// logged or stored. Without an asker, or when the user cancels, gio's input is
// closed and the mount fails.

enum class PromptKind { User, Domain, Password, Other };
struct Prompt {
    PromptKind kind;
    std::string fallback;  // the default gio shows in brackets
};
// The prompt that gio's output since the last answer ends with, if it ends
// with one (": " after the last line break).
std::optional<Prompt> prompt_in(std::string_view pending);

struct Credentials {
    std::string user;
    std::string domain;
    std::string password;
};
struct Question {
    std::string url;
    std::string message;  // gio's lines before the first prompt
    std::string user;     // the user name gio offers
    bool again = false;   // the server refused the last answer
};
using Answer = std::function<void(std::optional<Credentials>)>;
using Asker = std::function<void(const Question& question, Answer answer)>;
const Asker& asker();
void set_asker(Asker asker);

// Runs "gio mount URL", answering its prompts through the asker; `done` gets
// the exit code (-1 when it couldn't start, ran too long or was cancelled),
// its output and its error output. Main thread.
void run_mount(const std::string& url, std::function<void(int code, std::string out, std::string err)> done);

// ---- Mounts shown in the sidebar ----
// GVfs shows each mount as one folder right under the FUSE root, named after
// its mount spec: "smb-share:server=nas,share=photos", "sftp:host=box,user=me".

// The sidebar name of such a folder name: "photos on nas" for a share, else
// the host (or server); none for a name that isn't a mount spec. Values are
// shown with GVfs's %XX escapes undone.
std::optional<std::string> mount_name(std::string_view entry);
// The provider of a cloud-storage mount folder ("google-drive:host=…",
// "onedrive:…"): "Google Drive" or "OneDrive"; none for any other folder.
std::optional<std::string> cloud_name(std::string_view entry);
// The mount folders under `root` (names with a mount spec), sorted by name.
std::vector<std::string> mount_entries(const std::string& root);
// Whether `path` is a mount folder right under the FUSE root `root`.
bool is_mount_folder(const std::string& path, const std::string& root);
// {"gio", "mount", "-u", folder}: GVfs takes its own FUSE folder for the mount.
std::vector<std::string> unmount_argv(const std::string& folder);
// Unmounts a mount folder (at most a minute); the error text, or none. Blocks.
std::optional<std::string> unmount(const std::string& folder);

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
