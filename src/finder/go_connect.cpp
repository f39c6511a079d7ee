#include "finder/go_connect.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <QProcess>
#include <QString>
#include <QTimer>
#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>

#include "finder/places.h"
#include "finder/places/gvfs.h"
#include "native/child_process.h"
#include "text/unicode.h"
#include "ui/executor.h"

namespace finder::sheets {

namespace {

// How long a mount may take before the child is stopped: long enough for a
// slow server, short enough that a dead one is reported.
constexpr int kMountTimeoutMs = 120'000;

std::string trim_text(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).trimmed().toStdString();
}

std::string join(const std::string& dir, std::string_view rest) {
    return (std::filesystem::path(dir) / std::filesystem::path(std::string(rest))).string();
}

// Path components without empty and "." parts.
std::vector<std::string_view> parts_of(std::string_view path) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < path.size()) {
        const std::size_t j = std::min(path.find('/', i), path.size());
        const std::string_view part = path.substr(i, j - i);
        if (!part.empty() && part != ".")
            out.push_back(part);
        i = j + 1;
    }
    return out;
}

bool is_folder_entry(int dir_fd, const dirent* e) {
    if (e->d_type == DT_DIR)
        return true;
    if (e->d_type != DT_UNKNOWN)
        return false;
    struct stat st {};
    return ::fstatat(dir_fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
}

class ProcessMounter : public Mounter {
public:
    void run(const std::vector<std::string>& argv, Done done) override {
        if (argv.empty())
            return;
        // A mount may ask for a password: gvfs.h puts it to the user.
        if (argv.size() == 3 && argv[0] == "gio" && argv[1] == "mount") {
            gvfs::run_mount(argv[2], [done = std::move(done)](int code, std::string out, std::string err) {
                done(code == 0, std::move(out), std::move(err));
            });
            return;
        }
        auto* child = new QProcess;
        QStringList args;
        for (std::size_t i = 1; i < argv.size(); ++i)
            args << QString::fromStdString(argv[i]);
        child->setProgram(QString::fromStdString(argv[0]));
        child->setArguments(args);
        child->setStandardInputFile(QProcess::nullDevice());  // never waits for typed answers
        child->setChildProcessModifier([parent = ::getpid()] { child_process::die_with(parent, SIGTERM); });
        auto shared_done = std::make_shared<Done>(std::move(done));
        auto finish = [child, shared_done](bool ok, std::string err) {
            if (!*shared_done)
                return;
            auto call = std::exchange(*shared_done, nullptr);
            call(ok, child->readAllStandardOutput().toStdString(), std::move(err));
            child->deleteLater();
        };
        QObject::connect(child, &QProcess::finished, child, [child, finish](int code, QProcess::ExitStatus status) {
            finish(status == QProcess::NormalExit && code == 0, child->readAllStandardError().toStdString());
        });
        QObject::connect(child, &QProcess::errorOccurred, child, [finish](QProcess::ProcessError error) {
            if (error == QProcess::FailedToStart)
                finish(false, "Connecting to servers needs GVfs.");
        });
        QTimer::singleShot(kMountTimeoutMs, child, [child] { child->kill(); });
        child->start();
    }
};

std::shared_ptr<Mounter>& mounter_slot() {
    static std::shared_ptr<Mounter> m = std::make_shared<ProcessMounter>();
    return m;
}

}  // namespace

std::string home() {
    const char* h = std::getenv("HOME");
    return h && *h ? std::string(h) : std::string("/");
}

std::string expand(std::string_view text) {
    const std::string t = trim_text(text);
    if (!t.empty() && t.front() == '/')
        return t;
    if (!t.empty() && t.front() == '~') {
        std::size_t i = 1;
        while (i < t.size() && t[i] == '/')
            ++i;
        return join(home(), std::string_view(t).substr(i));
    }
    return join(home(), t);
}

std::vector<std::string> completions(std::string_view text) {
    const std::string path = expand(text);
    std::string folder;
    std::string prefix;
    if (!text.empty() && text.back() == '/') {
        folder = path;
    } else {
        std::string_view p = path;
        while (p.size() > 1 && p.back() == '/')
            p.remove_suffix(1);
        const auto slash = p.rfind('/');
        if (p == "/" || slash == std::string_view::npos)
            return {};
        const std::string_view name = p.substr(slash + 1);
        folder = slash == 0 ? std::string("/") : std::string(p.substr(0, slash));
        if (name != "." && name != "..")
            prefix = unicode::lower(name);
    }
    std::vector<std::string> found;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return {};
    const int fd = ::dirfd(dir);
    while (const dirent* e = ::readdir(dir)) {
        const std::string_view name = e->d_name;
        if (name == "." || name == ".." || !is_folder_entry(fd, e))
            continue;
        const std::string low = unicode::lower(name);
        if (low.starts_with('.') || !low.starts_with(prefix))
            continue;
        found.push_back(join(folder, name));
    }
    ::closedir(dir);
    std::sort(found.begin(), found.end(),
              [](const std::string& a, const std::string& b) { return parts_of(a) < parts_of(b); });
    if (found.size() > kMaxCompletions)
        found.resize(kMaxCompletions);
    return found;
}

std::string folder_label(std::string_view path, std::string_view home_folder) {
    const auto p = parts_of(path);
    const auto h = parts_of(home_folder);
    const bool absolute = !path.empty() && path.front() == '/';
    const bool home_absolute = !home_folder.empty() && home_folder.front() == '/';
    std::string label;
    if (absolute == home_absolute && p.size() >= h.size() && std::equal(h.begin(), h.end(), p.begin())) {
        label = "~";
        for (std::size_t i = h.size(); i < p.size(); ++i)
            label += "/" + std::string(p[i]);
    } else {
        label = std::string(path);
    }
    return QString::fromUtf8(label.data(), static_cast<qsizetype>(label.size())).toStdString();
}

std::optional<std::string> server_url(std::string_view address) {
    const std::string t = trim_text(address);
    if (t.size() < 4)
        return std::nullopt;
    if (t.find("://") != std::string::npos)
        return t;
    return "smb://" + t;
}

std::string without_password(std::string_view url) {
    const auto scheme_end = url.find("://");
    if (scheme_end == std::string_view::npos)
        return std::string(url);
    const std::size_t start = scheme_end + 3;
    const std::size_t end = std::min(url.find_first_of("/?#", start), url.size());
    const std::string_view authority = url.substr(start, end - start);
    const auto at = authority.rfind('@');
    if (at == std::string_view::npos)
        return std::string(url);
    const auto colon = authority.substr(0, at).find(':');
    if (colon == std::string_view::npos)
        return std::string(url);
    return std::string(url.substr(0, start + colon)) + std::string(url.substr(start + at));
}

bool mountable(std::string_view url) {
    static constexpr std::array<std::string_view, 8> kSchemes = {"smb", "sftp", "ftp", "ftps",
                                                                 "dav", "davs", "afp", "nfs"};
    const auto end = url.find("://");
    if (end == std::string_view::npos)
        return false;
    const std::string scheme = unicode::lower(url.substr(0, end));
    return std::find(kSchemes.begin(), kSchemes.end(), scheme) != kSchemes.end();
}

std::vector<std::string> with_recent(std::vector<std::string> servers, const std::string& url) {
    std::erase(servers, url);
    servers.insert(servers.begin(), url);
    if (servers.size() > kMaxRecentServers)
        servers.resize(kMaxRecentServers);
    return servers;
}

std::optional<std::string> local_path_in(std::string_view gio_info) {
    constexpr std::string_view kKey = "local path: ";
    std::size_t i = 0;
    while (i < gio_info.size()) {
        const std::size_t j = std::min(gio_info.find('\n', i), gio_info.size());
        std::string_view line = gio_info.substr(i, j - i);
        while (!line.empty() && line.front() == ' ')
            line.remove_prefix(1);
        if (line.starts_with(kKey) && line.size() > kKey.size() && line[kKey.size()] == '/')
            return std::string(line.substr(kKey.size()));
        i = j + 1;
    }
    return std::nullopt;
}

Mounter& mounter() {
    return *mounter_slot();
}

void set_mounter(std::shared_ptr<Mounter> m) {
    mounter_slot() = m ? std::move(m) : std::make_shared<ProcessMounter>();
}

struct Completer::State {
    std::mutex lock;
    bool running = false;             // a helper thread is reading folders
    std::optional<std::string> next;  // the text it reads next
    std::string latest;               // main thread: the newest text asked for
    Ready ready;                      // main thread; empty once the owner is gone
};

Completer::Completer(Ready ready) : state_(std::make_shared<State>()) {
    state_->ready = std::move(ready);
}

Completer::~Completer() {
    state_->ready = nullptr;
}

void Completer::request(std::string text) {
    state_->latest = text;
    std::lock_guard hold(state_->lock);
    state_->next = std::move(text);
    if (state_->running)
        return;
    state_->running = true;
    std::thread([s = state_] {
        for (;;) {
            std::string text;
            {
                std::lock_guard hold(s->lock);
                if (!s->next) {
                    s->running = false;
                    return;
                }
                text = *std::exchange(s->next, std::nullopt);
            }
            auto folders = completions(text);
            ui::on_main([s, text, folders = std::move(folders)]() mutable {
                if (s->ready && s->latest == text)
                    s->ready(text, std::move(folders));
            });
        }
    }).detach();
}

}  // namespace finder::sheets
