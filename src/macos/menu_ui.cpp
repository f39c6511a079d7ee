#include "macos/bridge.h"
#include "macos/menu.h"

#include <QCursor>
#include <QMenu>

namespace macos {

MenuRecords::MenuRecords(const std::vector<MenuItem>& items) {
    auto keep = [this](std::string text) {
        strings_.push_back(std::make_unique<std::string>(std::move(text)));
        return strings_.back()->c_str();
    };
    auto path_or_null = [&](const std::optional<std::filesystem::path>& p) -> const char* {
        if (!p || p->native().find('\0') != std::string::npos)
            return nullptr;
        return keep(p->native());
    };
    for (const auto& item : items) {
        tl_menu_item r{};
        if (item.title)
            r.title = keep(item.title->find('\0') == std::string::npos ? *item.title : std::string());
        r.icon = path_or_null(item.icon);
        if (!item.share.empty()) {
            auto list = joined(item.share);
            r.share = list ? keep(list->get()) : nullptr;
        }
        r.key = keep(item.key.find('\0') == std::string::npos ? item.key : std::string());
        r.modifiers = item.modifiers;
        r.tag = item.tag;
        r.in_submenu = item.in_submenu;
        r.enabled = item.enabled;
        r.checked = item.checked;
        r.alternate = item.alternate;
        r.tag_color = item.tag_color;
        r.import_folder = path_or_null(item.import_folder);
        records_.push_back(r);
    }
}

namespace {

std::optional<int32_t> tag_of(intptr_t chosen) {
    const auto low = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uintptr_t>(chosen)));
    if (low < 0)
        return std::nullopt;
    return low;
}

}  // namespace

std::optional<int32_t> popup_menu(const std::vector<MenuItem>& items, std::optional<ScreenPoint> at) {
    MenuRecords records(items);
    return tag_of(at ? tl_popup_menu_at(records.records().data(), records.records().size(), at->x, at->y)
                     : tl_popup_menu(records.records().data(), records.records().size()));
}

PopupMenu::PopupMenu(const std::vector<MenuItem>& items) {
    MenuRecords records(items);
    menu_.reset(tl_native::build_popup_menu(records.records().data(), records.records().size()));
}

PopupMenu::~PopupMenu() = default;

std::optional<int32_t> PopupMenu::exec(std::optional<ScreenPoint> at) {
    if (menu_->actions().isEmpty())
        return std::nullopt;
    return tag_of(tl_native::exec_popup_menu(menu_.get(), at ? QPoint(at->x, at->y) : QCursor::pos()));
}

void PopupMenu::fill(int32_t header, const std::vector<MenuItem>& rows) {
    MenuRecords records(rows);
    tl_native::fill_popup_submenu(menu_.get(), header, records.records().data(), records.records().size());
}

void PopupMenu::refill(const std::vector<MenuItem>& items) {
    MenuRecords records(items);
    tl_native::refill_popup_menu(menu_.get(), records.records().data(), records.records().size());
}

}  // namespace macos
