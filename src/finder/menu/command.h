#pragma once
// Every file command a menu item or a tab action can start, as one value of
// finder::menu::Command, which the tab carries out with finder::Finder::run.
// A command owns its payload (paths, entries, texts); running it consumes it.
// The variant's index is the command's number (0..43), one byte.
//
// Ports: the few effects outside the tab model (the clipboard, the Get Info
// window, the other pane, terminals and editors, the sidebar list, the system
// file viewer, quick actions) go through menu::Ports, installed once by the
// application. A port that is not installed does nothing, so model tests run
// without a display.
//
// Plain values; no I/O here. Main thread for the ports.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "finder/places.h"
#include "finder/undo.h"
#include "listing/entry.h"
#include "listing/sort_key.h"
#include "settings/enums.h"

namespace finder {
class Finder;
}

namespace finder::menu {

using Paths = std::vector<std::string>;
using Entries = std::vector<listing::Entry>;

struct Command {
    struct Open { Entries entries; };                                          // 0
    struct SetDesktopPicture { std::string path; };                            // 1
    struct OpenInNewTab { std::string path; };                                 // 2
    struct OpenWith { Paths paths; std::string application; };                 // 3
    struct OpenInTool { std::uint8_t kind = 0; Paths paths; };                 // 4: 0 terminal, 1 editor
    struct MoveToTrash { Paths paths; };                                       // 5
    struct DeleteImmediately { Paths paths; };                                 // 6
    struct PutBack { Paths paths; };                                           // 7
    struct EmptyTrash {};                                                      // 8
    struct GetInfo { Entries entries; };                                       // 9
    struct Rename { std::string path; };                                       // 10
    struct RenameItems { Paths paths; };                                       // 11
    struct Compress { Paths paths; };                                          // 12
    struct OpenInOtherPane { std::string path; };                              // 13
    struct Uninstall { std::string application; };                             // 14
    struct Extract { std::optional<std::string> destination; Paths paths; };   // 15
    struct Duplicate { Paths paths; };                                         // 16
    struct MakeAlias { Paths paths; };                                         // 17
    struct QuickLook {};                                                       // 18
    struct Copy { Paths paths; };                                              // 19
    struct CopyPathnames { Paths paths; };                                     // 20
    struct SetTag { std::string tag; bool add = true; Paths paths; };          // 21
    struct QuickAction { std::uint8_t action = 0; Paths paths; };              // 22: 11 is Copy Text
    struct RunShortcut { std::string shortcut; Paths paths; };                 // 23
    struct DownloadNow { Paths paths; };                                       // 24
    struct RemoveDownload { Paths paths; };                                    // 25
    struct ShowOriginal { std::string path; };                                 // 26
    struct ShowInEnclosingFolder { std::string path; };                        // 27
    struct ShowInFinder { std::string path; };                                 // 28
    struct Eject { std::string path; };                                        // 29
    struct AddToSidebar { Paths paths; };                                      // 30
    struct RemoveFromSidebar { std::size_t index = 0; };                       // 31
    struct OpenPlace { Loc place; };                                           // 32
    struct NewFolder {};                                                       // 33
    struct NewFolderWithSelection { Paths paths; };                            // 34
    struct Paste {};                                                           // 35
    struct MoveHere {};                                                        // 36
    struct SetView { settings::ViewKind view = settings::ViewKind::List; };    // 37
    struct SortBy { listing::SortKey key = listing::SortKey::Name; };          // 38
    struct GroupBy { settings::GroupBy group = settings::GroupBy::None; };     // 39
    struct ShowViewOptions {};                                                 // 40
    struct ToggleHidden {};                                                    // 41
    struct TidyUp {};                                                          // 42
    struct Cut { Paths paths; };                                               // 43

    using Value = std::variant<Open, SetDesktopPicture, OpenInNewTab, OpenWith, OpenInTool, MoveToTrash,
                               DeleteImmediately, PutBack, EmptyTrash, GetInfo, Rename, RenameItems, Compress,
                               OpenInOtherPane, Uninstall, Extract, Duplicate, MakeAlias, QuickLook, Copy,
                               CopyPathnames, SetTag, QuickAction, RunShortcut, DownloadNow, RemoveDownload,
                               ShowOriginal, ShowInEnclosingFolder, ShowInFinder, Eject, AddToSidebar,
                               RemoveFromSidebar, OpenPlace, NewFolder, NewFolderWithSelection, Paste, MoveHere,
                               SetView, SortBy, GroupBy, ShowViewOptions, ToggleHidden, TidyUp, Cut>;
    Value value;

    template <typename T>
        requires std::is_constructible_v<Value, T&&>
    Command(T&& v) : value(std::forward<T>(v)) {}  // NOLINT: implicit on purpose, Command c = Command::Open{..}

    // The command's number (0..43).
    std::uint8_t tag() const { return static_cast<std::uint8_t>(value.index()); }
};

static_assert(std::variant_size_v<Command::Value> == 44);

// The parent folder of each path, in order, duplicates kept; a path without
// one ("/", "") adds nothing.
Paths parents(Paths paths);

// What a background file operation did: the undo record of what is done (also
// when it stopped half-way) and the error that stopped it, if one did.
struct Outcome {
    undo::Op op;
    std::optional<std::string> error;
};

// The effects outside the tab model, installed by the application.
struct Ports {
    std::function<void(const Entries&)> get_info;
    // Opens the paths in the chosen terminal (kind 0) or code editor (1);
    // the notice to show when no such tool is installed.
    std::function<std::optional<std::string>(std::uint8_t kind, const Paths&)> open_in_tool;
    std::function<void(const std::string& application)> uninstall;
    std::function<void(const Paths&)> copy_files;
    std::function<void(const std::string& text)> copy_text;
    std::function<Paths()> pasted_files;
    // Puts the paths on the clipboard as cut; pasting them moves them.
    std::function<void(const Paths&)> cut_files;
    // The files on the clipboard were cut.
    std::function<bool()> pasted_cut;
    std::function<void(const std::string& path)> show_in_file_viewer;
    std::function<void(Finder& tab, const std::string& folder)> show_in_other_pane;
    std::function<void(const Paths& folders)> add_to_sidebar;
    std::function<void(std::size_t index)> remove_from_sidebar;
    // A quick action other than Copy Text, on a background thread: the paths
    // it made, or the error text. Setting `stop` ends it ("Stopped."), its
    // tools and unfinished files with it.
    std::function<Outcome(std::uint8_t action, const Paths&, const std::atomic<bool>& stop)> quick_action;
    std::function<void(const Paths&)> copy_item_text;
    // Opens a URL or a file with the desktop's default handler.
    std::function<void(const std::string& target)> open_default;
    // Opens a file in the desktop's text editor, whatever its type.
    std::function<void(const std::string& path)> open_as_text;
    // Asks the user a yes/no question (modal); false without an answer.
    std::function<bool(const std::string& question)> confirm;
    // Starts a program file or a desktop entry the user agreed to run.
    std::function<void(const std::string& path)> run_program;
};

void set_ports(Ports ports);
const Ports& ports();

// The items last cut to the clipboard, drawn dimmed until they are pasted or
// the clipboard holds something else. Main thread.
void set_cut_items(Paths paths);
// After a paste of the cut items `cut` has ended: those that moved leave the
// clipboard, those still in their place stay cut there (nothing changes
// while the clipboard holds something else).
void leave_clipboard_once_moved(const Paths& cut);
bool is_cut(const std::string& path);

}  // namespace finder::menu
