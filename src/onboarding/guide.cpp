#include "onboarding/guide.h"

#include <algorithm>
#include <array>
#include <iterator>

#include "hotkeys/hotkeys.h"
#include "settings/global.h"
#include "windows/place.h"

namespace onboarding {

namespace {

constexpr std::array<std::string_view, kSteps> kHeadings = {
    "Your files, made fast.",
    "A few permissions.",
    "Your day, in Quick Open.",
    "Keys that work anywhere.",
    "Give your old file manager a rest.",
};

constexpr std::array<std::string_view, 5> kQuickOpenChoices = {
    "cmd-space", "alt-space", "ctrl-alt-space", "shift-cmd-space", "off",
};

std::optional<std::string_view> preset_shortcut(Preset preset, windows::Place place) {
    const auto& info = windows::info(place);
    return preset == Preset::Rectangle ? info.rectangle : info.spectacle;
}

bool matches(const std::map<std::string, std::string>& shortcuts, Preset preset) {
    for (auto place : windows::all_places()) {
        const auto want = preset_shortcut(preset, place);
        const auto it = shortcuts.find(std::string(windows::info(place).key));
        if (it == shortcuts.end() ? want.has_value() : (!want || it->second != *want))
            return false;
    }
    return true;
}

}  // namespace

bool Nav::change(uint64_t target) {
    target = std::min(target, kLastStep);
    if (target == step)
        return false;
    previous_step = step;
    step = target;
    return true;
}

bool Nav::back() {
    return step > 0 && change(std::min(step, kLastStep) - 1);
}

bool Nav::next() {
    return step < kLastStep && change(step + 1);
}

std::string_view heading(uint64_t step) {
    return kHeadings[std::min(step, kLastStep)];
}

std::string_view next_label(uint64_t step) {
    if (step == 0)
        return "Get Started";
    if (step >= kLastStep)
        return "Start Using Tolvane";
    return "Continue";
}

std::vector<std::string> key_caps(std::string_view spec) {
    if (spec.empty())
        return {};
    // Linux key names, but the key itself keeps the glyph its cap shows.
    auto caps = hotkeys::linux_keys(spec);
    caps.back() = hotkeys::key_symbol(spec);
    return caps;
}

std::string key_label(std::string_view spec) {
    return hotkeys::join_keys(key_caps(spec));
}

std::span<const std::string_view> quick_open_choices() {
    return kQuickOpenChoices;
}

std::string choice_label(std::string_view spec) {
    return spec == "off" ? std::string("Off") : key_label(spec);
}

bool quick_open_set(const settings::Settings& s) {
    return !s.quick_open_shortcut.empty() && s.quick_open_shortcut != "off";
}

void choose_quick_open(const std::string& spec) {
    settings::update([&](settings::Settings& s) { s.quick_open_shortcut = spec; });
}

std::map<std::string, std::string> preset_shortcuts(Preset preset) {
    std::map<std::string, std::string> out;
    for (auto place : windows::all_places())
        if (auto shortcut = preset_shortcut(preset, place))
            out.emplace(windows::info(place).key, *shortcut);
    return out;
}

InForce preset_in_force(const std::map<std::string, std::string>& shortcuts) {
    if (matches(shortcuts, Preset::Rectangle))
        return InForce::Rectangle;
    if (matches(shortcuts, Preset::Spectacle))
        return InForce::Spectacle;
    return shortcuts.empty() ? InForce::None : InForce::Own;
}

std::string_view in_force_name(InForce in_force) {
    switch (in_force) {
        case InForce::Rectangle:
            return "Rectangle's";
        case InForce::Spectacle:
            return "Spectacle's";
        case InForce::Own:
            return "Your own";
        case InForce::None:
            break;
    }
    return {};
}

void apply_preset(std::optional<Preset> preset) {
    settings::update([&](settings::Settings& s) {
        s.window_shortcuts.clear();
        if (preset)
            s.window_shortcuts = preset_shortcuts(*preset);
    });
}

std::vector<std::string> screenshot_labels(const settings::Shots& shots) {
    const std::pair<const std::optional<std::string>*, std::string_view> actions[] = {
        {&shots.area, "an area"},
        {&shots.screen, "the screen"},
        {&shots.text, "the text in an area"},
    };
    std::vector<std::string> out;
    for (const auto& [shortcut, words] : actions)
        if (*shortcut && !shortcut->value().empty())
            out.push_back(key_label(**shortcut) + " " + std::string(words));
    return out;
}

std::string allowed_line(int allowed, int total) {
    if (allowed >= total)
        return "All set: every part of Tolvane can work.";
    return std::to_string(allowed) + " of " + std::to_string(total) + " allowed. This updates as you allow them.";
}

}  // namespace onboarding
