#pragma once
// The command vocabulary of a file-manager tab: 82 unit actions, each known
// to the action registry as "finder::" + its type name ("finder::GoUp").
// Key bindings (bindings.h), the menu bar and the tab's handlers refer to
// them by type here and by name at run time.
//
// Every action is a unit type: no fields, no input. Building one from its
// name ignores the input value and never fails; two actions are equal exactly
// when they are of the same type; a clone is another value of the same type.
// Names are case-sensitive and only "finder::" + type name is registered
// ("finder::actions::GoUp" is not).
//
// Registration: register_actions() adds the 82 records to the application's
// registry (ui::ActionRegistry); it runs before main from this module's own
// initialiser and again, harmlessly, from bind_keys, so a program that links
// the table always has the names. Registry access is main-thread only after
// start-up; everything else here is constant data, any thread.

#include <array>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>
#include <vector>

#include "ui/actions.h"

// The list of all tab actions, in one place; X(Type) per action.
#define TOLVANE_FINDER_ACTIONS(X) \
    X(GoBack)                     \
    X(GoForward)                  \
    X(GoUp)                       \
    X(GoHome)                     \
    X(GoDesktop)                  \
    X(GoDocuments)                \
    X(GoDownloads)                \
    X(GoApplications)             \
    X(GoUtilities)                \
    X(GoLibrary)                  \
    X(GoComputer)                 \
    X(GoICloud)                   \
    X(GoRecents)                  \
    X(GoNetwork)                  \
    X(GoAirDrop)                  \
    X(GoTrash)                    \
    X(GoToFolder)                 \
    X(ConnectToServer)            \
    X(OpenSelected)               \
    X(RevealSelected)             \
    X(OpenInTerminal)             \
    X(OpenInEditor)               \
    X(QuickOpen)                  \
    X(SelectNext)                 \
    X(SelectPrev)                 \
    X(SelectLeft)                 \
    X(SelectRight)                \
    X(SelectFirst)                \
    X(SelectLast)                 \
    X(PageUp)                     \
    X(PageDown)                   \
    X(ExtendNext)                 \
    X(ExtendPrev)                 \
    X(SelectAll)                  \
    X(ExpandAll)                  \
    X(CollapseAll)                \
    X(ViewAsIcons)                \
    X(ViewAsList)                 \
    X(ViewAsColumns)              \
    X(ViewAsGallery)              \
    X(ToggleHidden)               \
    X(TogglePreview)              \
    X(TogglePreviewPane)          \
    X(TogglePathBar)              \
    X(ToggleStatusBar)            \
    X(ToggleSidebar)              \
    X(ShowViewOptions)            \
    X(CustomizeToolbar)           \
    X(TidyUp)                     \
    X(RenameSelected)             \
    X(MoveToTrash)                \
    X(DeleteImmediately)          \
    X(EmptyTrash)                 \
    X(Duplicate)                  \
    X(CopyItem)                   \
    X(CutItem)                    \
    X(CopyPathname)               \
    X(PasteItems)                 \
    X(MoveItemsHere)              \
    X(NewFolder)                  \
    X(NewFolderWithSelection)     \
    X(AddToSidebar)               \
    X(Eject)                      \
    X(GetInfo)                    \
    X(ShowInspector)              \
    X(Tag1)                       \
    X(Tag2)                       \
    X(Tag3)                       \
    X(Tag4)                       \
    X(Tag5)                       \
    X(Tag6)                       \
    X(Tag7)                       \
    X(ClearTags)                  \
    X(FocusSearch)                \
    X(ClearSearch)                \
    X(SearchTips)                 \
    X(Undo)                       \
    X(Redo)                       \
    X(OpenSettings)               \
    X(ZoomIn)                     \
    X(ZoomOut)                    \
    X(ResetZoom)

namespace finder::actions {

// The identity of an action type (its position in the list above).
enum class Id : std::uint8_t {
#define TOLVANE_FINDER_ACTION_ID(T) T,
    TOLVANE_FINDER_ACTIONS(TOLVANE_FINDER_ACTION_ID)
#undef TOLVANE_FINDER_ACTION_ID
};

inline constexpr std::size_t kCount = 0
#define TOLVANE_FINDER_ACTION_COUNT(T) +1
    TOLVANE_FINDER_ACTIONS(TOLVANE_FINDER_ACTION_COUNT)
#undef TOLVANE_FINDER_ACTION_COUNT
    ;

// One unit type per action: `Type::id`, `Type::name()` ("finder::Type").
#define TOLVANE_FINDER_ACTION_TYPE(T)                                      \
    struct T {                                                             \
        static constexpr Id id = Id::T;                                    \
        static constexpr std::string_view name() { return "finder::" #T; } \
        bool operator==(const T&) const { return true; }                   \
    };
TOLVANE_FINDER_ACTIONS(TOLVANE_FINDER_ACTION_TYPE)
#undef TOLVANE_FINDER_ACTION_TYPE

// The registered name of an action type.
std::string_view name_of(Id id);
// The type of a registered name; none for other names (exact, case-sensitive).
std::optional<Id> id_of(std::string_view name);
// The type of an action value; none when it is no tab action.
std::optional<Id> id_of(const ui::Action& action);

// A value of the action type, as the dispatcher carries it.
ui::Action make(Id id);
template <class T>
ui::Action make() {
    return make(T::id);
}

// The registration record of one action type.
struct Record {
    std::string_view name;
    Id id;
    // Builds a value from an input, which is ignored; never fails.
    ui::Action (*build)(const nlohmann::json& input);
    std::optional<nlohmann::json> input_schema;      // always none
    std::vector<std::string_view> deprecated_names;  // always empty
    std::optional<std::string_view> deprecation;     // always none
    std::optional<std::string_view> documentation;   // always none
};

// The 79 records, in the order of the list above.
const std::array<Record, kCount>& records();

// Adds every record to the application's action registry (once; later calls
// do nothing).
void register_actions();

// Equality of action values by type: true exactly when both are the same tab
// action (any input they were built from is irrelevant). A tab action never
// equals an action of another namespace.
bool same_action(const ui::Action& a, const ui::Action& b);

// A new, independent value of the same action.
ui::Action clone(const ui::Action& action);

}  // namespace finder::actions
