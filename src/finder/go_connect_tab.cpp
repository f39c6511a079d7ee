// The tab's side of the Go to Folder and Connect to Server sheets.
#include <sys/stat.h>

#include <QPointer>

#include "finder/finder.h"
#include "finder/go_connect.h"
#include "settings/global.h"
#include "ui/executor.h"

namespace finder {

namespace {

// Where a typed path leads, worked out on the background pool.
struct Target {
    std::string path;
    bool exists = false;
    bool is_dir = false;
};

Target resolve(const std::string& text) {
    Target t{sheets::expand(text)};
    struct stat st {};
    if (::stat(t.path.c_str(), &st) != 0) {
        auto found = sheets::completions(text);
        if (!found.empty())
            t.path = found.front();
    }
    if (::stat(t.path.c_str(), &st) == 0) {
        t.exists = true;
        t.is_dir = S_ISDIR(st.st_mode);
    }
    return t;
}

// The last non-empty line of a tool's error output.
std::string last_line(const std::string& text) {
    std::string line;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t j = std::min(text.find('\n', i), text.size());
        if (j > i)
            line = text.substr(i, j - i);
        i = j + 1;
    }
    return line;
}

}  // namespace

void Finder::go_to_typed(const std::string& text) {
    const std::string typed = trimmed(text);
    if (typed.empty())
        return;
    sheet.reset();
    Q_EMIT changed();
    QPointer<Finder> self(this);
    ui::background([self, text] {
        Target target = resolve(text);
        ui::on_main([self, text, target = std::move(target)] {
            if (!self)
                return;
            if (target.is_dir) {
                self->navigate(target.path);
            } else if (target.exists) {
                self->navigate(parent_of(target.path).value_or("/"), target.path);
            } else {
                self->show_notice("The folder \u201c" + trimmed(text) + "\u201d can't be found.");
                return;
            }
            Q_EMIT self->focus_requested();
        });
    });
}

void Finder::connect_server(const std::string& address) {
    const auto url = sheets::server_url(address);
    if (!url)
        return;
    // The password stays with GVfs and the keyring: neither the settings nor
    // the mount command (visible to other users) carry it.
    const std::string safe = sheets::without_password(*url);
    if (settings::installed())
        settings::update(
            [&](settings::Settings& s) { s.recent_servers = sheets::with_recent(s.recent_servers, safe); });
    sheet.reset();
    Q_EMIT focus_requested();
    Q_EMIT changed();
    if (!sheets::mountable(safe)) {
        show_notice("Can't connect to \u201c" + safe +
                    "\u201d: only smb, sftp, ftp, ftps, dav, davs, afp and nfs "
                    "servers can be mounted.");
        return;
    }
    QPointer<Finder> self(this);
    sheets::mounter().run({"gio", "mount", safe}, [self, safe](bool ok, std::string, std::string err) {
        if (!self)
            return;
        // "already mounted" is no failure: the folder is shown all the same.
        if (!ok && err.find("already mounted") == std::string::npos) {
            const std::string why = last_line(err);
            self->show_notice(why.empty() ? "Can't connect to \u201c" + safe + "\u201d." : why);
            return;
        }
        sheets::mounter().run({"gio", "info", safe}, [self](bool ok, std::string out, std::string) {
            if (!self || !ok)
                return;
            if (auto local = sheets::local_path_in(out)) {
                self->navigate(*local);
                Q_EMIT self->focus_requested();
            }
        });
    });
}

}  // namespace finder
