#include "finder/bindings.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <tuple>
#include <vector>

namespace finder::actions {

const std::array<KeyRow, kKeyRows>& key_table() {
    constexpr std::string_view F = "Finder";
    static const std::array<KeyRow, kKeyRows> table = {{
        {"cmd-[", Id::GoBack, F},
        {"cmd-]", Id::GoForward, F},
        {"cmd-up", Id::GoUp, F},
        {"cmd-down", Id::OpenSelected, F},
        {"cmd-o", Id::OpenSelected, F},
        {"cmd-p", Id::QuickOpen, F},
        {"cmd-alt-t", Id::OpenInTerminal, F},
        {"cmd-alt-e", Id::OpenInEditor, F},
        {"enter", Id::RenameSelected, F},
        {"cmd-r", Id::RevealSelected, F},
        {"down", Id::SelectNext, F},
        {"up", Id::SelectPrev, F},
        {"left", Id::SelectLeft, F},
        {"right", Id::SelectRight, F},
        {"home", Id::SelectFirst, F},
        {"end", Id::SelectLast, F},
        {"alt-up", Id::SelectFirst, F},
        {"alt-down", Id::SelectLast, F},
        {"pageup", Id::PageUp, F},
        {"pagedown", Id::PageDown, F},
        {"alt-right", Id::ExpandAll, F},
        {"alt-left", Id::CollapseAll, F},
        {"shift-down", Id::ExtendNext, F},
        {"shift-up", Id::ExtendPrev, F},
        {"cmd-a", Id::SelectAll, F},
        {"cmd-z", Id::Undo, F},
        {"cmd-shift-z", Id::Redo, F},
        {"cmd-alt-v", Id::MoveItemsHere, F},
        {"cmd-y", Id::TogglePreview, F},
        {"cmd-1", Id::ViewAsIcons, F},
        {"cmd-2", Id::ViewAsList, F},
        {"cmd-3", Id::ViewAsColumns, F},
        {"cmd-4", Id::ViewAsGallery, F},
        {"cmd-f", Id::FocusSearch, F},
        {"escape", Id::ClearSearch, F},
        {"cmd->", Id::ToggleHidden, F},
        {"cmd-backspace", Id::MoveToTrash, F},
        {"cmd-alt-backspace", Id::DeleteImmediately, F},
        {"cmd-shift-backspace", Id::EmptyTrash, F},
        {"cmd-d", Id::Duplicate, F},
        {"cmd-i", Id::GetInfo, F},
        {"cmd-alt-i", Id::ShowInspector, F},
        {"cmd-c", Id::CopyItem, F},
        {"cmd-x", Id::CutItem, F},
        {"cmd-alt-c", Id::CopyPathname, F},
        {"cmd-v", Id::PasteItems, F},
        {"cmd-shift-n", Id::NewFolder, F},
        {"ctrl-cmd-n", Id::NewFolderWithSelection, F},
        {"ctrl-cmd-t", Id::AddToSidebar, F},
        {"cmd-e", Id::Eject, F},
        {"cmd-,", Id::OpenSettings, {}},
        {"cmd-alt-p", Id::TogglePathBar, F},
        {"cmd-/", Id::ToggleStatusBar, F},
        {"cmd-shift-p", Id::TogglePreviewPane, F},
        {"ctrl-cmd-s", Id::ToggleSidebar, F},
        {"cmd-j", Id::ShowViewOptions, F},
        {"cmd-shift-f", Id::GoRecents, F},
        {"cmd-shift-c", Id::GoComputer, F},
        {"cmd-shift-r", Id::GoAirDrop, F},
        {"cmd-shift-k", Id::GoNetwork, F},
        {"cmd-shift-i", Id::GoICloud, F},
        {"cmd-shift-u", Id::GoUtilities, F},
        {"cmd-shift-l", Id::GoLibrary, F},
        {"cmd-shift-g", Id::GoToFolder, F},
        {"cmd-k", Id::ConnectToServer, F},
        {"cmd-shift-h", Id::GoHome, F},
        {"cmd-shift-d", Id::GoDesktop, F},
        {"cmd-shift-o", Id::GoDocuments, F},
        {"cmd-alt-l", Id::GoDownloads, F},
        {"cmd-shift-a", Id::GoApplications, F},
        {"ctrl-1", Id::Tag1, F},
        {"ctrl-2", Id::Tag2, F},
        {"ctrl-3", Id::Tag3, F},
        {"ctrl-4", Id::Tag4, F},
        {"ctrl-5", Id::Tag5, F},
        {"ctrl-6", Id::Tag6, F},
        {"ctrl-7", Id::Tag7, F},
        {"ctrl-0", Id::ClearTags, F},
        {"cmd-+", Id::ZoomIn, F},
        {"cmd-=", Id::ZoomIn, F},
        {"cmd--", Id::ZoomOut, F},
        {"cmd-0", Id::ResetZoom, F},
    }};
    return table;
}

void bind_keys(ui::Keymap& keymap) {
    register_actions();
    std::vector<ui::Binding> batch;
    batch.reserve(kKeyRows);
    for (const KeyRow& row : key_table()) {
        auto binding = ui::make_binding(row.keystroke, name_of(row.action), row.context);
        if (!binding) {
            std::fprintf(stderr, "the tab key \"%.*s\" doesn't parse\n", static_cast<int>(row.keystroke.size()),
                         row.keystroke.data());
            std::abort();
        }
        batch.push_back(std::move(*binding));
    }
    for (auto& b : batch)
        keymap.add(std::move(b));
}

}  // namespace finder::actions
