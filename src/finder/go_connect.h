#pragma once
// What the Go to Folder and Connect to Server sheets turn typed text into:
// an absolute path (expand), the subfolders that complete a typed path
// (completions), the label of a folder row, and a server address made into a
// URL that is mounted through GVfs and remembered without its password.
//
// Folder reads can hang on a dead network mount, so the sheets never call
// completions on the main thread: Completer runs them on one helper thread
// of its own and hands the newest answer back on the main thread.
//
// Pure functions: any thread (expand and folder_label read HOME). Completer,
// the mounter and set_mounter: main thread.

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace finder::sheets {

// Folders a completion lists at most.
inline constexpr std::size_t kMaxCompletions = 8;
// Recent servers remembered at most.
inline constexpr std::size_t kMaxRecentServers = 10;

// The home folder: HOME, or "/" when it is unset or empty.
std::string home();
// Typed text as an absolute path: trimmed; "/…" as it is; "~", "~/…",
// "~…" below the home folder (never another user's home); anything else
// relative to the home folder.
std::string expand(std::string_view text);
// Up to 8 non-hidden subfolders completing the typed text (untrimmed): all of
// the folder when the text ends in "/", else those of the parent whose
// lower-cased name starts with the lower-cased last component. Links are not
// followed; unreadable folders give nothing. Sorted by path, bytes compared.
std::vector<std::string> completions(std::string_view text);
// "~" for the home folder, "~/rest" below it, else the whole path (text).
std::string folder_label(std::string_view path, std::string_view home_folder);

// ---- servers ----
// The URL of a typed address: trimmed; none when shorter than 4 bytes; as it
// is when it holds "://", else "smb://" + address.
std::optional<std::string> server_url(std::string_view address);
// The URL without a password in its user part (smb://ann:pw@nas/ → smb://ann@nas/).
std::string without_password(std::string_view url);
// Whether GVfs mounts this URL's scheme (smb, sftp, ftp, ftps, dav, davs, afp, nfs).
bool mountable(std::string_view url);
// The recent servers with `url` first, once, at most 10.
std::vector<std::string> with_recent(std::vector<std::string> servers, const std::string& url);
// The local folder in `gio info` output ("local path: /run/…"), if any.
std::optional<std::string> local_path_in(std::string_view gio_info);

// Runs the mounting tool. A command is an argument vector; `done` gets
// whether it exited with 0, its standard output and its error output, on the
// main thread.
class Mounter {
public:
    using Done = std::function<void(bool ok, std::string out, std::string err)>;
    virtual ~Mounter() = default;
    virtual void run(const std::vector<std::string>& argv, Done done) = 0;
};
// The mounter the tabs use; the default runs the command as a child process
// (no shell) and gives up after 120 s. Tests install their own.
Mounter& mounter();
void set_mounter(std::shared_ptr<Mounter> m);

// Completions off the main thread: request() with the typed text; `ready`
// gets the folders of the newest text once they are known. At most one
// folder read runs at a time, so a hung mount holds one thread, not many.
class Completer {
public:
    using Ready = std::function<void(const std::string& text, std::vector<std::string> folders)>;
    explicit Completer(Ready ready);
    ~Completer();
    Completer(const Completer&) = delete;
    Completer& operator=(const Completer&) = delete;
    void request(std::string text);

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace finder::sheets
