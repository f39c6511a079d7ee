#pragma once
// The state of one uninstaller window and the removal it runs.
//
// The window opens with the search for what the application takes and leaves
// running in the background; when it hands back, every leftover found by its
// identifier is ticked and those found by name only are listed unticked. The
// Move to Trash button then:
//   - warns first when the application is running, and on the next click
//     asks it to quit and waits (off the main thread) until it has gone;
//   - removes a --user Flatpak with `flatpak uninstall`, else moves the
//     desktop entry (and the AppImage it starts) to the Trash; when that
//     fails nothing else moves and the window says why;
//   - moves the ticked leftovers, records every move for Put Back and tells
//     the user what moved, what it freed and what could not be moved.
// Every path is checked again just before it moves: it must still lie in
// the home folder and outside the system's folders.
//
// The removal runs to its end even when the window closes meanwhile.
// Main thread, apart from the work it hands to the worker pool.

#include <QObject>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ui/executor.h"
#include "uninstall/uninstall.h"

namespace uninstall {

using Moved = std::vector<std::pair<std::string, std::string>>;  // (former path, path in the Trash)

struct Removal {
    Moved moved;
    std::vector<std::pair<std::string, std::string>> failed;  // (path, error text)
    bool flatpak_removed = false;
    std::uint64_t freed = 0;            // what actually went
    std::optional<std::string> stopped;  // the application could not be removed: nothing moved
};

struct MovePorts {
    // Moves to the Trash: the new path, or none and the error text.
    std::function<std::pair<std::optional<std::string>, std::string>(const std::string&)> trash;
    // Runs `flatpak uninstall --user`; none or the error text.
    std::function<std::optional<std::string>(const std::string& id)> remove_flatpak;
};

// Removes the application (its files, or its Flatpak) and then the given
// leftovers. Blocking; a worker thread.
Removal remove(const Found& app, const std::vector<Leftover>& leftovers, const MovePorts& ports);

// Runs `flatpak uninstall --user --noninteractive <id>` (argument vector, no
// shell) and waits; none or the error text.
std::optional<std::string> flatpak_uninstall(const std::string& id);

// The Debian package that installed a file, asked of `dpkg-query -S` (an
// argument vector, no shell); none when dpkg knows no owner. Blocks briefly.
std::optional<std::string> owning_package(const std::string& path);

// Why the application may not be uninstalled, naming the package to remove
// where the system's package manager installed it; none when it may.
std::optional<std::string> refusal(const std::string& entry);

// "~/" and the path below the home folder, or the whole path.
std::string shown_path(const std::string& path, const std::string& home);

// "1 item", "3 items".
std::string items_text(std::size_t count);

class Uninstaller : public QObject {
    Q_OBJECT
public:
    struct Running {
        std::uint32_t pid = 0;
        std::string path;  // the desktop entry, or the executable
    };
    struct Ports {
        std::function<Found(const std::string& entry)> search;
        std::function<std::vector<Running>()> running;
        std::function<void(std::uint32_t pid)> quit;
        std::function<bool(std::uint32_t pid)> alive;
        MovePorts move;
        std::function<void(const Moved&)> remember;
        std::function<std::string()> trash_word;
        std::function<void(const std::string& title, const std::string& detail)> notice;
        std::chrono::milliseconds quit_wait{10'000};
        // The system's answers for every port left unset.
        Ports with_defaults() const;
    };

    Uninstaller(std::string entry, Ports ports, QObject* parent = nullptr);

    const std::string& entry() const { return entry_; }
    // The application's name for titles and messages.
    std::string name() const;
    // The entry's Icon key, empty when it has none.
    std::string icon() const;

    // Set when the search hands back.
    std::optional<std::uint64_t> app_size;
    std::optional<std::vector<Leftover>> leftovers;
    std::vector<Leftover> app_files;
    std::set<std::string> ticked;
    std::optional<std::string> status;
    bool working = false;  // a quit or removal runs

    // Ticks or unticks a leftover's path.
    void toggle(const std::string& path);
    // The application plus the ticked leftovers; none before the search ends.
    std::optional<std::uint64_t> total() const;
    // The button's text.
    std::string button_text() const;
    // The Move to Trash button.
    void uninstall();

Q_SIGNALS:
    void changed();
    void finished();  // the application went: the window closes

private:
    void start_removal();

    std::string entry_;
    std::string name_;
    std::string icon_;
    Ports ports_;
    Found found_;
    ui::Task search_;
};

}  // namespace uninstall
