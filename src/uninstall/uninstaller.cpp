#include "uninstall/uninstaller.h"

#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <QPointer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <cerrno>
#include <climits>
#include <thread>

#include "apps/running.h"
#include "finder/menu/menu_model.h"
#include "finder/places/trash_can.h"
#include "finder/places/trash_records.h"
#include "listing/format.h"
#include "native/desktop_entry.h"
#include "native/tl_devices.h"

namespace uninstall {
namespace {

std::string lexical_parent(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

// Why a path may not move now; none when it may.
std::optional<std::string> unsafe(const std::string& path, bool app_file) {
    if (path.empty() || path.front() != '/' || path.find("/../") != std::string::npos || path.ends_with("/.."))
        return std::string("bad path");
    if (system_path(path))
        return std::string("it belongs to the system");
    const std::string h = home();
    const char* data_home = ::getenv("XDG_DATA_HOME");
    const bool in_home = inside(path, h) || (app_file && data_home && *data_home && inside(path, data_home));
    if (!in_home)
        return std::string("it lies outside the home folder");
    // A link in the way would lead the move somewhere else.
    std::string parent = lexical_parent(path);
    char buf[PATH_MAX];
    if (::realpath(parent.c_str(), buf) && system_path(buf))
        return std::string("it belongs to the system");
    struct stat st{};
    if (::lstat(path.c_str(), &st) != 0)
        return std::string("it is no longer there");
    return std::nullopt;
}

std::string count_detail(std::size_t count, const std::string& trash, std::uint64_t freed) {
    return items_text(count) + " moved to the " + trash + ", " + listing::human_size(freed) + " freed";
}

}  // namespace

std::optional<std::string> owning_package(const std::string& path) {
    auto program = desktop_entry::find_program("dpkg-query");
    if (!program || path.find('\0') != std::string::npos)
        return std::nullopt;
    QProcess process;
    process.setProgram(QString::fromStdString(*program));
    process.setArguments({"-S", "--", QFile::decodeName(QByteArray::fromStdString(path))});
    process.setStandardInputFile(QProcess::nullDevice());
    process.start();
    if (!process.waitForFinished(5'000)) {
        process.kill();
        process.waitForFinished(1'000);
        return std::nullopt;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    // "package[:arch][, other]: /path"
    const QString line = QString::fromUtf8(process.readAllStandardOutput()).section('\n', 0, 0);
    const qsizetype colon = line.indexOf(": ");
    if (colon <= 0)
        return std::nullopt;
    QString package = line.left(colon).section(',', 0, 0).trimmed();
    package = package.section(':', 0, 0);
    static const QRegularExpression valid("^[a-z0-9][a-z0-9+.-]+$");
    if (!valid.match(package).hasMatch())
        return std::nullopt;
    return package.toStdString();
}

std::optional<std::string> refusal(const std::string& entry) {
    auto reason = refused(entry);
    if (!reason || !system_path(entry))
        return reason;
    const std::string tail = " Remove it with the system's package manager.";
    if (!reason->ends_with(tail))
        return reason;
    if (auto package = owning_package(entry))
        return reason->substr(0, reason->size() - tail.size()) + " Remove the package \u201c" + *package +
               "\u201d with the system's package manager.";
    return reason;
}

std::string items_text(std::size_t count) {
    return count == 1 ? std::string("1 item") : std::to_string(count) + " items";
}

std::string shown_path(const std::string& path, const std::string& home) {
    if (inside(path, home))
        return "~/" + path.substr(home == "/" ? 1 : home.size() + 1);
    return path;
}

Removal remove(const Found& app, const std::vector<Leftover>& leftovers, const MovePorts& ports) {
    Removal out;
    if (!app.flatpak.empty()) {
        if (auto error = ports.remove_flatpak(app.flatpak)) {
            out.stopped = *error;
            return out;
        }
        out.flatpak_removed = true;
        out.freed += app.app_bytes;
    }
    for (const auto& file : app.app_files) {
        std::optional<std::string> error = unsafe(file.path, true);
        if (!error) {
            auto [to, text] = ports.trash(file.path);
            if (to) {
                out.moved.emplace_back(file.path, *to);
                out.freed += file.bytes;
                continue;
            }
            error = text;
        }
        if (out.moved.empty() && !out.flatpak_removed) {
            out.stopped = *error;
            return out;
        }
        out.failed.emplace_back(file.path, *error);
    }
    for (const auto& item : leftovers) {
        std::optional<std::string> error = unsafe(item.path, false);
        if (!error) {
            auto [to, text] = ports.trash(item.path);
            if (to) {
                out.moved.emplace_back(item.path, *to);
                out.freed += item.bytes;
                continue;
            }
            error = text;
        }
        out.failed.emplace_back(item.path, *error);
    }
    return out;
}

std::optional<std::string> flatpak_uninstall(const std::string& id) {
    if (!valid_id(id))
        return std::string("bad application id");
    auto program = desktop_entry::find_program("flatpak");
    if (!program)
        return std::string("flatpak is not installed");
    QProcess process;
    process.setProgram(QString::fromStdString(*program));
    process.setArguments({"uninstall", "--user", "--noninteractive", "--", QString::fromStdString(id)});
    process.setStandardInputFile(QProcess::nullDevice());
    process.start();
    if (!process.waitForStarted(10'000))
        return std::string("flatpak could not be started");
    if (!process.waitForFinished(10 * 60'000)) {
        process.kill();
        process.waitForFinished(5'000);
        return std::string("flatpak did not finish");
    }
    if (process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
        return std::nullopt;
    QString text = QString::fromUtf8(process.readAllStandardError()).trimmed();
    const qsizetype newline = text.lastIndexOf('\n');
    if (newline >= 0)
        text = text.mid(newline + 1);
    if (text.isEmpty())
        text = QStringLiteral("flatpak ended with status %1").arg(process.exitCode());
    return text.toStdString();
}

Uninstaller::Ports Uninstaller::Ports::with_defaults() const {
    Ports p = *this;
    if (!p.search)
        p.search = uninstall::search;
    if (!p.running)
        p.running = [] {
            std::vector<Running> out;
            for (const auto& r : apps::running_apps())
                out.push_back({r.pid, r.path});
            return out;
        };
    if (!p.quit)
        p.quit = [](std::uint32_t pid) { tl_quit_app(static_cast<std::int32_t>(pid), 0); };
    if (!p.alive)
        p.alive = [](std::uint32_t pid) { return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM; };
    if (!p.move.trash)
        p.move.trash = [](const std::string& path) -> std::pair<std::optional<std::string>, std::string> {
            auto moved = trash::put(path);
            if (!moved)
                return {std::nullopt, moved.error().text};
            return {moved.value(), {}};
        };
    if (!p.move.remove_flatpak)
        p.move.remove_flatpak = flatpak_uninstall;
    if (!p.remember)
        p.remember = [](const Moved& moved) { finder::places::remember_trashed(moved); };
    if (!p.trash_word)
        p.trash_word = finder::menu::trash_word;
    if (!p.notice)
        p.notice = [](const std::string&, const std::string&) {};
    return p;
}

Uninstaller::Uninstaller(std::string entry, Ports ports, QObject* parent)
    : QObject(parent), entry_(std::move(entry)), ports_(ports.with_defaults()) {
    if (auto who = identity(entry_))
        name_ = display_name(who->name);
    else {
        const auto slash = entry_.rfind('/');
        name_ = display_name(QString::fromUtf8(entry_.substr(slash == std::string::npos ? 0 : slash + 1)).toStdString());
    }
    if (auto read = desktop_entry::read(entry_); read.ok())
        icon_ = read->get("Icon").value_or("");
    search_ = ui::spawn(
        this, [search = ports_.search, entry = entry_](const ui::StopFlag&) { return search(entry); },
        [this](Found found) {
            found_ = std::move(found);
            app_size = found_.app_bytes;
            app_files = found_.app_files;
            ticked.clear();
            for (const auto& l : found_.leftovers)
                if (!l.maybe)
                    ticked.insert(l.path);
            leftovers = found_.leftovers;
            Q_EMIT changed();
        });
}

std::string Uninstaller::name() const {
    return name_;
}

std::string Uninstaller::icon() const {
    return icon_;
}

void Uninstaller::toggle(const std::string& path) {
    if (!ticked.erase(path))
        ticked.insert(path);
    Q_EMIT changed();
}

std::optional<std::uint64_t> Uninstaller::total() const {
    if (!app_size || !leftovers)
        return std::nullopt;
    std::uint64_t sum = *app_size;
    for (const auto& l : *leftovers)
        if (ticked.count(l.path))
            sum += l.bytes;
    return sum;
}

std::string Uninstaller::button_text() const {
    return status && status->find("is open") != std::string::npos ? "Quit and Uninstall" : "Move to Trash";
}

void Uninstaller::uninstall() {
    if (!leftovers || working)
        return;
    std::vector<std::uint32_t> pids;
    for (const auto& r : ports_.running()) {
        bool ours = r.path == entry_;
        for (const auto& f : app_files)
            ours = ours || r.path == f.path;
        if (ours)
            pids.push_back(r.pid);
    }
    if (pids.empty()) {
        start_removal();
        return;
    }
    if (!status) {
        status = name_ + " is open: Uninstall quits it first.";
        Q_EMIT changed();
        return;
    }
    working = true;
    Q_EMIT changed();
    QPointer<Uninstaller> self(this);
    ui::background([self, pids, quit = ports_.quit, alive = ports_.alive, wait = ports_.quit_wait] {
        for (auto pid : pids)
            quit(pid);
        const auto until = std::chrono::steady_clock::now() + wait;
        auto any_alive = [&] {
            return std::any_of(pids.begin(), pids.end(), [&](std::uint32_t pid) { return alive(pid); });
        };
        while (any_alive() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const bool gone = !any_alive();
        ui::on_main([self, gone] {
            if (!self)
                return;
            if (!gone) {
                self->working = false;
                self->status = self->name_ + " is still open: quit it, then try again.";
                Q_EMIT self->changed();
                return;
            }
            self->start_removal();
        });
    });
}

void Uninstaller::start_removal() {
    working = true;
    Q_EMIT changed();
    std::vector<Leftover> chosen;
    for (const auto& l : *leftovers)
        if (ticked.count(l.path))
            chosen.push_back(l);
    QPointer<Uninstaller> self(this);
    // Runs to its end whatever happens to the window.
    ui::background([self, found = found_, chosen = std::move(chosen), ports = ports_, name = name_] {
        Removal removal = uninstall::remove(found, chosen, ports.move);
        if (!removal.moved.empty())
            ports.remember(removal.moved);
        const std::string trash = ports.trash_word();
        ui::on_main([self, removal = std::move(removal), ports, name, trash] {
            if (removal.stopped) {
                if (self) {
                    self->working = false;
                    self->status = name + " couldn't be moved to the " + trash + ": " + *removal.stopped;
                    Q_EMIT self->changed();
                }
                return;
            }
            const std::size_t count = removal.moved.size() + (removal.flatpak_removed ? 1 : 0);
            std::string detail = count_detail(count, trash, removal.freed);
            if (!removal.failed.empty()) {
                detail += "; " + items_text(removal.failed.size()) + " couldn't be moved:";
                for (std::size_t i = 0; i < removal.failed.size(); ++i)
                    detail += std::string(i ? ", " : " ") + shown_path(removal.failed[i].first, home()) + " (" +
                              removal.failed[i].second + ")";
            }
            ports.notice("Uninstalled " + name, detail);
            if (self) {
                self->working = false;
                Q_EMIT self->finished();
            }
        });
    });
}

}  // namespace uninstall
