#pragma once
// Actions by name: the registry that key bindings, menus and the launcher use
// to make an action from its name (and, for actions that carry data, a JSON
// value), filled by registration objects before main runs.
//
//   // in a .cpp that is linked in (one that also holds the action's handler):
//   static const ui::RegisterAction new_tab{"browser::NewTab"};
//
// An action is a value: its name and its data (null for unit actions); two
// actions are equal when both match. Main thread only after start-up; the
// registry itself is filled during static initialisation.

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

struct Action {
    std::string name;
    nlohmann::json data;  // null for unit actions

    bool operator==(const Action& other) const { return name == other.name && data == other.data; }
};

struct ActionType {
    std::string name;
    // Makes an action from a JSON value; none when the value doesn't fit.
    // Unit actions ignore the value and always succeed.
    std::function<std::optional<Action>(const nlohmann::json&)> build;
    std::vector<std::string> deprecated_aliases;
    std::string deprecation_message;
    std::string documentation;
};

class ActionRegistry {
public:
    static ActionRegistry& instance();
    // A later registration of the same name replaces the earlier one.
    void add(ActionType type);
    const ActionType* find(std::string_view name) const;  // also by alias
    std::optional<Action> build(std::string_view name, const nlohmann::json& value = nullptr) const;
    std::vector<std::string> names() const;

private:
    std::vector<ActionType> types_;
};

// Registers a unit action (no data) under `name` at construction.
struct RegisterAction {
    explicit RegisterAction(std::string name);
    RegisterAction(std::string name, std::function<std::optional<Action>(const nlohmann::json&)> build);
};

}  // namespace ui
