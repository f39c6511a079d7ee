#include <QTimer>

#include "finder/finder.h"

namespace finder {

Finder::SpringMode Finder::spring_mode(const std::string& target) const {
    if (same_path(target, folder))
        return SpringMode::None;
    if (view != settings::ViewKind::Columns || searching)
        return SpringMode::Navigate;
    if (place)
        return SpringMode::Navigate;
    // Open already: a column of the chain, or the extra column of the one
    // selected folder.
    if (at_or_below(folder, target) && at_or_below(target, column_root))
        return SpringMode::None;
    if (selection.size() == 1 && cursor && *cursor < items.size() && same_path(items[*cursor].path, target))
        return SpringMode::None;
    return SpringMode::Column;
}

void Finder::spring_over(const std::string& target, bool inside) {
    if (spring && same_path(spring->folder, target)) {
        if (!inside)
            spring.reset();
        return;
    }
    if (!inside)
        return;
    const SpringMode mode = spring_mode(target);
    if (mode == SpringMode::None)
        return;
    const auto since = std::chrono::steady_clock::now();
    spring = Spring{target, since, mode};
    QTimer::singleShot(kSpringTime, this, [this, target, since] { spring_fired(target, since); });
}

void Finder::spring_fired(const std::string& target, std::chrono::steady_clock::time_point since) {
    if (!spring || spring->since != since || !same_path(spring->folder, target))
        return;
    const SpringMode mode = spring->mode;
    spring.reset();
    auto parent = parent_of(target);
    if (mode == SpringMode::Column && parent && at_or_below(target, column_root) && !same_path(target, column_root))
        column_into(*parent, target);
    else
        navigate(target);
}

}  // namespace finder
