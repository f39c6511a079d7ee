// Tidy Up and the desktop watcher (see tidy_cmd.h).
#include "finder/tidy_cmd.h"

#include <sys/stat.h>

#include <QTimer>
#include <cerrno>
#include <cstdlib>
#include <set>

#include "fileops/fileops.h"
#include "finder/finder.h"
#include "native/user_dirs.h"
#include "settings/global.h"
#include "tidy/tidy.h"
#include "ui/executor.h"

namespace finder::tidy_cmd {

namespace {

std::string counted(std::size_t n, const char* word) {
    return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}

// Moves without replacing; a taken destination moves on to the next free
// name built from the source's own name. The path used, or the error.
kestrin::Result<std::string> move_free(const std::string& from, const std::string& to) {
    fileops::Progress progress;
    auto moved = fileops::move_tracked(from, to, progress);
    if (moved.ok())
        return to;
    if (!fileops::is_taken(moved.error()))
        return moved.error();
    auto dir = fileops::parent(to);
    if (!dir.ok())
        return dir.error();
    auto [stem, ext] = fileops::split(from);
    std::optional<kestrin::Error> other;
    auto placed = fileops::claim_free_name(*dir, stem, ext, [&](const std::string& candidate) {
        fileops::Progress p;
        auto r = fileops::move_tracked(from, candidate, p);
        if (r.ok())
            return 0;
        if (fileops::is_taken(r.error()))
            return EEXIST;
        other = r.error();
        return r.error().sys_errno ? r.error().sys_errno : EIO;
    });
    if (!placed.ok())
        return other.value_or(placed.error());
    return *placed;
}

}  // namespace

Applied apply(const std::string& folder) {
    Applied out;
    for (const auto& [from, to] : tidy::plan(folder)) {
        auto dir = fileops::parent(to);
        if (!dir.ok()) {
            out.error = dir.error().text;
            return out;
        }
        struct stat st {};
        if (::stat(dir->c_str(), &st) != 0) {
            if (::mkdir(dir->c_str(), 0777) != 0) {
                out.error = fileops::sys_error(errno).text;
                return out;
            }
            out.made.push_back(*dir);
        }
        auto placed = move_free(from, to);
        if (!placed.ok()) {
            out.error = placed.error().text;
            return out;
        }
        out.moves.emplace_back(from, *placed);
    }
    return out;
}

std::string done_text(const std::vector<std::pair<std::string, std::string>>& moves) {
    std::set<std::string> folders;
    for (const auto& m : moves) {
        auto dir = fileops::parent(m.second);
        folders.insert(dir.ok() ? *dir : std::string());
    }
    return "Tidied " + counted(moves.size(), "item") + " into " + counted(folders.size(), "folder") +
           ". Ctrl+Z puts them back.";
}

std::string failed_text(const std::string& error) {
    return "Couldn't tidy up: " + error;
}

std::vector<std::pair<std::string, std::string>> watch_pass(const std::string& desktop, const WallClock& now) {
    std::vector<std::pair<std::string, std::string>> done;
    const std::string shots = desktop + "/Screenshots";
    for (const auto& [from, to] : tidy::plan(desktop)) {
        auto dir = fileops::parent(to);
        if (!dir.ok() || last_component(*dir) != "Screenshots")
            continue;
        struct stat st {};
        if (::lstat(from.c_str(), &st) != 0)
            continue;
        const std::int64_t mtime_ns = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
        const std::int64_t age_ns = now() - mtime_ns;
        if (age_ns < 3'000'000'000)
            continue;  // too young, or from the future
        ::mkdir(desktop.c_str(), 0777);
        ::mkdir(shots.c_str(), 0777);
        auto placed = move_free(from, to);
        if (placed.ok())
            done.emplace_back(from, *placed);
    }
    return done;
}

std::string desktop_folder() {
    return user_dirs::folder("DESKTOP", "Desktop");
}

namespace {

bool tidy_on() {
    return settings::installed() && settings::current().shots.tidy_desktop;
}

bool ticking = false;  // a pass is due or running

// Passes follow each other while the switch is on; off, nothing wakes until
// the settings observer starts them again.
void schedule_tick() {
    ticking = true;
    QTimer::singleShot(std::chrono::seconds(5), QCoreApplication::instance(), [] {
        if (!tidy_on()) {
            ticking = false;
            return;
        }
        ui::background([desktop = desktop_folder()] {
            watch_pass(desktop, [] {
                return static_cast<std::int64_t>(
                    std::chrono::duration_cast<std::chrono::nanoseconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count());
            });
            ui::on_main([] { schedule_tick(); });
        });
    });
}

}  // namespace

void watch_desktop() {
    settings::observe([] {
        if (!ticking && tidy_on())
            schedule_tick();
    });
    if (tidy_on())
        schedule_tick();
}

}  // namespace finder::tidy_cmd

namespace finder {

void Finder::tidy_up() {
    auto here = drop_folder();
    if (!here) {
        show_notice(tidy_cmd::only_folder_text);
        return;
    }
    ui::Task task = ui::spawn(
        this, [dir = *here](const ui::StopFlag&) { return tidy_cmd::apply(dir); },
        [this, dir = *here](tidy_cmd::Applied done) {
            if (done.moves.empty() && !done.error) {
                show_notice(tidy_cmd::nothing_text);
                return;
            }
            const std::string text =
                done.error ? tidy_cmd::failed_text(*done.error) : tidy_cmd::done_text(done.moves);
            record(undo::Op::of(done.moves, done.made).named("Tidy Up"));
            reload_folders({dir});
            show_notice(text);
        });
    task.detach();
}

}  // namespace finder
