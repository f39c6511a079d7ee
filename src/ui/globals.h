#pragma once
// Application-wide values, one per type (the browser registry, the shared
// search handle, ...), installed during start-up and read anywhere on the main
// thread. Observers of a type run after every set_global/update_global of it.
//
//   ui::set_global(browser::Shared{search});
//   auto& shared = ui::global<browser::Shared>();
//
// Main thread only.

#include <any>
#include <functional>
#include <map>
#include <typeindex>
#include <utility>
#include <vector>

namespace ui {

namespace globals_internal {
struct Slot {
    std::any value;
    std::vector<std::function<void()>> observers;
};
std::map<std::type_index, Slot>& slots();
void notify(Slot& slot);
}  // namespace globals_internal

template <typename T>
void set_global(T value) {
    auto& slot = globals_internal::slots()[typeid(T)];
    slot.value = std::move(value);
    globals_internal::notify(slot);
}

template <typename T>
bool has_global() {
    auto& s = globals_internal::slots();
    auto it = s.find(typeid(T));
    return it != s.end() && it->second.value.has_value();
}

// The installed value; the type must have been installed.
template <typename T>
T& global() {
    return std::any_cast<T&>(globals_internal::slots().at(typeid(T)).value);
}

template <typename T>
void update_global(const std::function<void(T&)>& change) {
    auto& slot = globals_internal::slots().at(typeid(T));
    change(std::any_cast<T&>(slot.value));
    globals_internal::notify(slot);
}

template <typename T>
void observe_global(std::function<void()> observer) {
    globals_internal::slots()[typeid(T)].observers.push_back(std::move(observer));
}

}  // namespace ui
