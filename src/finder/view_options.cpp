#include "finder/view_options.h"

#include <algorithm>

#include "finder/finder.h"
#include "settings/global.h"

namespace finder::view_options {

Sizes stepped(Sizes sizes, bool icon, bool up) {
    const float sign = up ? 1.0f : -1.0f;
    if (icon)
        sizes.icon += sign * kIconStep;
    else
        sizes.text += sign * kTextStep;
    sizes.icon = std::clamp(sizes.icon, kIconMin, kIconMax);
    sizes.text = std::clamp(sizes.text, kTextMin, kTextMax);
    return sizes;
}

Sizes zoomed(Sizes sizes, settings::ViewKind view, int step, Sizes defaults) {
    const bool icon = view == settings::ViewKind::Icons;
    if (step != 0)
        return stepped(sizes, icon, step > 0);
    if (icon)
        sizes.icon = std::clamp(defaults.icon, kIconMin, kIconMax);
    else
        sizes.text = std::clamp(defaults.text, kTextMin, kTextMax);
    return sizes;
}

float column_width(settings::Column column) {
    switch (column) {
        case settings::Column::Size:
            return 80;
        case settings::Column::Kind:
            return 150;
        case settings::Column::Tags:
            return 110;
        default:
            return 170;  // the four date columns
    }
}

std::vector<settings::Tool> toggled_tool(std::vector<settings::Tool> toolbar, settings::Tool tool) {
    if (std::find(toolbar.begin(), toolbar.end(), tool) != toolbar.end()) {
        std::erase(toolbar, tool);
        return toolbar;
    }
    toolbar.push_back(tool);
    std::stable_sort(toolbar.begin(), toolbar.end());
    return toolbar;
}

}  // namespace finder::view_options

namespace finder {

void Finder::step_size(bool icon, bool up) {
    const auto sizes = view_options::stepped({icon_size, text_size}, icon, up);
    set_sizes(sizes.icon, sizes.text);
}

void Finder::zoom(int step) {
    const settings::FolderView defaults =
        settings::installed() ? settings::current().default_view : settings::FolderView{};
    const auto sizes =
        view_options::zoomed({icon_size, text_size}, view, step, {defaults.icon_size, defaults.text_size});
    if (sizes != view_options::Sizes{icon_size, text_size})
        set_sizes(sizes.icon, sizes.text);
}

void Finder::set_sizes(float icon, float text) {
    icon_size = icon;
    text_size = text;
    save_folder_view();
    Q_EMIT changed();
    changed_all_items();
}

void Finder::toggle_column(settings::Column column) {
    if (settings::installed()) {
        settings::update([column](settings::Settings& s) {
            const auto before = s.columns.size();
            std::erase_if(s.columns, [column](const settings::ColumnWidth& c) { return c.column == column; });
            if (s.columns.size() == before)
                s.columns.push_back({column, view_options::column_width(column)});
        });
    }
    if (column != settings::Column::DateLastOpened || searching || place)
        return;
    // Last-opened dates are read with a listing: list again when none are known.
    const bool known = std::any_of(entries.begin(), entries.end(), [](const auto& e) { return e.last_opened != 0; });
    if (!known)
        load(cursor_path());
}

void Finder::flip_calculate_sizes() {
    if (!settings::installed())
        return;
    settings::update([](settings::Settings& s) { s.calculate_sizes = !s.calculate_sizes; });
    if (settings::current().calculate_sizes)
        work_out_sizes();
    Q_EMIT changed();
}

void Finder::use_as_defaults() {
    if (settings::installed()) {
        const settings::FolderView record{view, sort, ascending, group, icon_size, text_size};
        settings::update([record](settings::Settings& s) {
            s.default_view = record;
            s.folder_views.clear();
        });
    }
    show_notice("This view is now the default for folders.");
}

}  // namespace finder
