#include "macos/bridge.h"
#include "macos/menu.h"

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

std::optional<int32_t> popup_menu(const std::vector<MenuItem>& items, std::optional<ScreenPoint> at) {
    MenuRecords records(items);
    const intptr_t chosen = at ? tl_popup_menu_at(records.records().data(), records.records().size(), at->x, at->y)
                               : tl_popup_menu(records.records().data(), records.records().size());
    const auto low = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uintptr_t>(chosen)));
    if (low < 0)
        return std::nullopt;
    return low;
}

}  // namespace macos
