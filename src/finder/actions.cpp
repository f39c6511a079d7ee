#include "finder/actions.h"

namespace finder::actions {

namespace {

constexpr std::array<std::string_view, kCount> kNames = {
#define TOLVANE_FINDER_ACTION_NAME(T) T::name(),
    TOLVANE_FINDER_ACTIONS(TOLVANE_FINDER_ACTION_NAME)
#undef TOLVANE_FINDER_ACTION_NAME
};

template <Id I>
ui::Action build_unit(const nlohmann::json&) {
    return make(I);
}

// Registers the names before main; register_actions() is idempotent.
[[maybe_unused]] const bool kRegistered = (register_actions(), true);

}  // namespace

std::string_view name_of(Id id) {
    return kNames[static_cast<std::size_t>(id)];
}

std::optional<Id> id_of(std::string_view name) {
    for (std::size_t i = 0; i < kCount; ++i)
        if (kNames[i] == name)
            return static_cast<Id>(i);
    return std::nullopt;
}

std::optional<Id> id_of(const ui::Action& action) {
    return id_of(std::string_view(action.name));
}

ui::Action make(Id id) {
    return ui::Action{std::string(name_of(id)), nullptr};
}

const std::array<Record, kCount>& records() {
    static const std::array<Record, kCount> all = {
#define TOLVANE_FINDER_ACTION_RECORD(T) \
    Record{T::name(), Id::T, &build_unit<Id::T>, std::nullopt, {}, std::nullopt, std::nullopt},
        TOLVANE_FINDER_ACTIONS(TOLVANE_FINDER_ACTION_RECORD)
#undef TOLVANE_FINDER_ACTION_RECORD
    };
    return all;
}

void register_actions() {
    static bool done = false;
    if (done)
        return;
    done = true;
    auto& registry = ui::ActionRegistry::instance();
    for (const Record& r : records()) {
        auto build = r.build;
        registry.add({std::string(r.name),
                      [build](const nlohmann::json& input) { return std::optional<ui::Action>(build(input)); },
                      {},
                      {},
                      {}});
    }
}

bool same_action(const ui::Action& a, const ui::Action& b) {
    auto ia = id_of(a);
    auto ib = id_of(b);
    if (ia || ib)
        return ia == ib;
    return a == b;
}

ui::Action clone(const ui::Action& action) {
    if (auto id = id_of(action))
        return make(*id);
    return action;
}

}  // namespace finder::actions
