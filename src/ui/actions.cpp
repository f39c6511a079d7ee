#include "ui/actions.h"

#include <algorithm>

namespace ui {

ActionRegistry& ActionRegistry::instance() {
    static ActionRegistry registry;
    return registry;
}

void ActionRegistry::add(ActionType type) {
    auto it = std::find_if(types_.begin(), types_.end(), [&](const ActionType& t) { return t.name == type.name; });
    if (it != types_.end())
        *it = std::move(type);
    else
        types_.push_back(std::move(type));
}

const ActionType* ActionRegistry::find(std::string_view name) const {
    for (const auto& t : types_) {
        if (t.name == name)
            return &t;
        for (const auto& alias : t.deprecated_aliases)
            if (alias == name)
                return &t;
    }
    return nullptr;
}

std::optional<Action> ActionRegistry::build(std::string_view name, const nlohmann::json& value) const {
    const ActionType* type = find(name);
    if (!type || !type->build)
        return std::nullopt;
    return type->build(value);
}

std::vector<std::string> ActionRegistry::names() const {
    std::vector<std::string> out;
    for (const auto& t : types_)
        out.push_back(t.name);
    return out;
}

RegisterAction::RegisterAction(std::string name) {
    const std::string copy = name;
    ActionRegistry::instance().add({std::move(name),
                                    [copy](const nlohmann::json&) {
                                        return std::optional<Action>(Action{copy, nullptr});
                                    },
                                    {},
                                    {},
                                    {}});
}

RegisterAction::RegisterAction(std::string name, std::function<std::optional<Action>(const nlohmann::json&)> build) {
    ActionRegistry::instance().add({std::move(name), std::move(build), {}, {}, {}});
}

}  // namespace ui
