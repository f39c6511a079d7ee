#include "main/menus.h"

#include <cctype>

#include "ui/mnemonics.h"

namespace menus {

namespace {

Item sep() {
    return Item{};
}

Item act(std::string title, std::string action, std::vector<std::string> keys = {}, std::string context = {},
         Role role = Role::None) {
    return Item{Item::Kind::Action, std::move(title), std::move(action), role, std::move(keys), std::move(context)};
}

Item finder(std::string title, std::string action, std::vector<std::string> keys = {}, Role role = Role::None) {
    std::string context = keys.empty() ? std::string() : std::string("Finder");
    return act(std::move(title), std::move(action), std::move(keys), std::move(context), role);
}

}  // namespace

std::vector<Menu> menu_bar(std::string_view trash_word, const Offers& offers) {
    const std::string product(kProduct), trash(trash_word);
    std::vector<Menu> bar;
    std::vector<Item> app_menu = {act("About " + product, "about::About")};
    if (offers.updater)
        app_menu.push_back(act("Check for Updates\u2026", "about::CheckForUpdates"));
    bar.push_back({product,
                   {
                       sep(),
                       act("Welcome to " + product + "\u2026", "tolvane::ShowWelcome"),
                       sep(),
                       act("Settings\u2026", "finder::OpenSettings", {"cmd-,"}),
                       finder("Empty " + trash, "finder::EmptyTrash", {"cmd-shift-backspace"}),
                       sep(),
                       Item{Item::Kind::Services, "Services", {}, Role::None, {}, {}},
                       sep(),
                       act("Hide " + product, "menus::HideApp", {"cmd-h"}),
                       act("Hide Others", "menus::HideOthers", {"cmd-alt-h"}),
                       act("Show All", "menus::ShowAll"),
                       sep(),
                       act("Close All Windows", "tolvane::CloseAllWindows"),
                       act("Quit " + product, "tolvane::Quit", {"cmd-q"}),
                   }});
    bar.back().items.insert(bar.back().items.begin(), app_menu.begin(), app_menu.end());
    bar.push_back({"File",
                   {
                       act("New Window", "browser::NewWindow", {"cmd-n"}),
                       finder("New Folder", "finder::NewFolder", {"cmd-shift-n"}),
                       finder("New Folder with Selection", "finder::NewFolderWithSelection", {"ctrl-cmd-n"}),
                       act("New Tab", "browser::NewTab", {"cmd-t"}, "Browser"),
                       finder("Open", "finder::OpenSelected", {"cmd-o", "cmd-down"}),
                       finder("Open in Terminal", "finder::OpenInTerminal", {"cmd-alt-t"}),
                       finder("Open in Editor", "finder::OpenInEditor", {"cmd-alt-e"}),
                       act("Close Window", "browser::CloseTab", {"cmd-w"}, "Browser"),
                       sep(),
                       finder("Get Info", "finder::GetInfo", {"cmd-i"}),
                       finder("Show Inspector", "finder::ShowInspector", {"cmd-alt-i"}),
                       finder("Rename", "finder::RenameSelected", {"enter"}),
                       sep(),
                       finder("Duplicate", "finder::Duplicate", {"cmd-d"}),
                       act("Copy to Other Pane", "browser::CopyToOtherPane", {"f5"}, "split"),
                       act("Move to Other Pane", "browser::MoveToOtherPane", {"f6"}, "split"),
                       finder("Quick Look", "finder::TogglePreview", {"cmd-y"}),
                       finder("Show Original", "finder::RevealSelected", {"cmd-r"}),
                       finder("Add to Sidebar", "finder::AddToSidebar", {"ctrl-cmd-t"}),
                       sep(),
                       finder("Move to " + trash, "finder::MoveToTrash", {"cmd-backspace"}),
                       finder("Delete Immediately\u2026", "finder::DeleteImmediately", {"cmd-alt-backspace"}),
                       finder("Eject", "finder::Eject", {"cmd-e"}),
                       sep(),
                       finder("Find", "finder::FocusSearch", {"cmd-f"}),
                       finder("Quick Open\u2026", "finder::QuickOpen", {"cmd-p"}),
                   }});
    bar.push_back({"Edit",
                   {
                       finder("Undo", "finder::Undo", {"cmd-z"}, Role::Undo),
                       finder("Redo", "finder::Redo", {"cmd-shift-z"}, Role::Redo),
                       sep(),
                       finder("Cut", "finder::CutItem", {"cmd-x"}, Role::Cut),
                       finder("Copy", "finder::CopyItem", {"cmd-c"}, Role::Copy),
                       finder("Paste", "finder::PasteItems", {"cmd-v"}, Role::Paste),
                       finder("Move Item Here", "finder::MoveItemsHere", {"cmd-alt-v"}),
                       finder("Copy as Pathname", "finder::CopyPathname", {"cmd-alt-c"}),
                       finder("Select All", "finder::SelectAll", {"cmd-a"}, Role::SelectAll),
                   }});
    bar.push_back({"View",
                   {
                       finder("as Icons", "finder::ViewAsIcons", {"cmd-1"}),
                       finder("as List", "finder::ViewAsList", {"cmd-2"}),
                       finder("as Columns", "finder::ViewAsColumns", {"cmd-3"}),
                       finder("as Gallery", "finder::ViewAsGallery", {"cmd-4"}),
                       sep(),
                       sep(),
                       finder("Show or Hide Sidebar", "finder::ToggleSidebar", {"ctrl-cmd-s"}),
                       act("Show or Hide Dual Pane", "browser::ToggleDualPane", {"cmd-alt-s"}, "Browser"),
                       act("Switch to Other Pane", "browser::SwitchPane", {"tab"}, "split"),
                       act("Swap Panes", "browser::SwapPanes", {"cmd-alt-u"}, "split"),
                       act("Open in Other Pane", "browser::OpenInOtherPane", {"cmd-alt-o"}, "Browser"),
                       finder("Show or Hide Path Bar", "finder::TogglePathBar", {"cmd-alt-p"}),
                       finder("Show or Hide Status Bar", "finder::ToggleStatusBar", {"cmd-/"}),
                       finder("Show or Hide Preview", "finder::TogglePreviewPane", {"cmd-shift-p"}),
                       sep(),
                       finder("Show or Hide Hidden Files", "finder::ToggleHidden", {"cmd->"}),
                       finder("Customize Toolbar\u2026", "finder::CustomizeToolbar"),
                       finder("Tidy Up", "finder::TidyUp"),
                       finder("Show View Options", "finder::ShowViewOptions", {"cmd-j"}),
                       sep(),
                       finder("Zoom In", "finder::ZoomIn", {"cmd-+", "cmd-="}),
                       finder("Zoom Out", "finder::ZoomOut", {"cmd--"}),
                       finder("Reset Zoom", "finder::ResetZoom", {"cmd-0"}),
                   }});
    bar.push_back({"Go",
                   {
                       finder("Back", "finder::GoBack", {"cmd-["}),
                       finder("Forward", "finder::GoForward", {"cmd-]"}),
                       finder("Enclosing Folder", "finder::GoUp", {"cmd-up"}),
                       sep(),
                       finder("Recents", "finder::GoRecents", {"cmd-shift-f"}),
                       finder("Documents", "finder::GoDocuments", {"cmd-shift-o"}),
                       finder("Desktop", "finder::GoDesktop", {"cmd-shift-d"}),
                       finder("Downloads", "finder::GoDownloads", {"cmd-alt-l"}),
                       finder("Home", "finder::GoHome", {"cmd-shift-h"}),
                       finder("Computer", "finder::GoComputer", {"cmd-shift-c"}),
                   }});
    if (offers.sending)
        bar.back().items.push_back(finder("AirDrop", "finder::GoAirDrop", {"cmd-shift-r"}));
    if (offers.network)
        bar.back().items.push_back(finder("Network", "finder::GoNetwork", {"cmd-shift-k"}));
    for (Item& item : std::vector<Item>{
             finder("Applications", "finder::GoApplications", {"cmd-shift-a"}),
             finder(trash, "finder::GoTrash"),
             sep(),
             finder("Go to Folder\u2026", "finder::GoToFolder", {"cmd-shift-g"}),
             finder("Connect to Server\u2026", "finder::ConnectToServer", {"cmd-k"}),
         })
        bar.back().items.push_back(std::move(item));
    bar.push_back({"Window",
                   {
                       act("Minimize", "menus::Minimize", {"cmd-m"}),
                       act("Zoom", "menus::Zoom"),
                       sep(),
                       act("Disk Usage", "tolvane::OpenDiskUsage"),
                       sep(),
                       act("Show Previous Tab", "browser::PrevTab", {"ctrl-shift-tab", "cmd-shift-["}, "Browser"),
                       act("Show Next Tab", "browser::NextTab", {"ctrl-tab", "cmd-shift-]"}, "Browser"),
                   }});
    bar.push_back({"Help",
                   {
                       finder("Search Tips", "finder::SearchTips"),
                       act("Welcome to " + product + "\u2026", "tolvane::ShowWelcome"),
                       sep(),
                       act("Acknowledgements", "about::Acknowledgements"),
                       act("Show Log File", "about::ShowLog"),
                   }});
    return bar;
}

std::vector<std::string> mnemonic_titles(const std::vector<Menu>& bar, const std::function<bool(char)>& taken) {
    std::vector<std::string> out;
    std::string used;
    for (const auto& menu : bar) {
        std::string title;
        bool marked = false;
        for (char c : menu.title) {
            const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            const bool letter = std::isalpha(static_cast<unsigned char>(c)) != 0;
            if (!marked && letter && used.find(lower) == std::string::npos && !(taken && taken(lower))) {
                title += '&';
                used += lower;
                marked = true;
            } else if (c == '&') {
                title += '&';
            }
            title += c;
        }
        out.push_back(std::move(title));
    }
    return out;
}

std::vector<char> row_mnemonics(const Menu& menu) {
    std::vector<std::string> titles;
    for (const Item& item : menu.items)
        titles.push_back(item.kind == Item::Kind::Action ? item.title : std::string());
    return ui::mnemonic_letters(titles);
}

std::string marked(std::string_view title, char letter) {
    return ui::with_mnemonic(title, letter);
}

std::vector<KeyRow> menu_keys() {
    return {{"cmd-m", "menus::Minimize", ""},
            {"cmd-h", "menus::HideApp", ""},
            {"cmd-alt-h", "menus::HideOthers", ""},
            {"f10", "menus::OpenMenuBar", ""}};
}

std::vector<KeyRow> application_keys() {
    return {{"cmd-q", "tolvane::Quit", ""}, {"cmd-w", "tolvane::CloseWindow", "Utility"}};
}

}  // namespace menus
