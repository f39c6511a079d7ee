#include "ui/globals.h"

namespace ui::globals_internal {

std::map<std::type_index, Slot>& slots() {
    static std::map<std::type_index, Slot> all;
    return all;
}

void notify(Slot& slot) {
    // Observers may register more observers; run the ones present now.
    const auto observers = slot.observers;
    for (const auto& observer : observers)
        observer();
}

}  // namespace ui::globals_internal
