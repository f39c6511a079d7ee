#include "hotkeys/slots.h"

#include <atomic>

#include "hotkeys/hotkeys.h"
#include "kestrin/log.h"

namespace hotkeys {

namespace {

template <typename Shots>
auto& shot_member(Shots& shots, int action) {
    switch (action) {
        case 0:
            return shots.area;
        case 1:
            return shots.window;
        case 2:
            return shots.screen;
        case 3:
            return shots.text;
        case 4:
            return shots.color;
        case 5:
            return shots.qr;
        case 6:
            return shots.record_screen;
        default:
            return shots.record_area;
    }
}

}  // namespace

std::optional<std::string>& shot_slot(settings::Shots& shots, int action) {
    return shot_member(shots, action);
}
const std::optional<std::string>& shot_slot(const settings::Shots& shots, int action) {
    return shot_member(shots, action);
}

std::optional<std::string> launcher_spec(const settings::Settings& s, uint32_t id) {
    std::optional<std::string> spec;
    switch (id) {
        case kQuickOpen:
            spec = s.quick_open_shortcut;
            break;
        case kClipboardHistory:
            spec = s.clipboard_shortcut;
            break;
        case kEmoji:
            spec = s.emoji_shortcut;
            break;
        case kSelectedText:
            spec = s.selection_shortcut;
            break;
        default:
            break;
    }
    if (spec && (spec->empty() || *spec == "off"))
        spec.reset();
    return spec;
}

std::optional<std::string> place_spec(const settings::Settings& s, int place) {
    auto it = s.window_shortcuts.find(std::string(kPlaceKeys[static_cast<size_t>(place)]));
    if (it == s.window_shortcuts.end() || it->second.empty())
        return std::nullopt;
    return it->second;
}

namespace {
std::array<std::atomic<bool>, 128> g_taken{};
}  // namespace

bool taken(uint32_t id) {
    return id < g_taken.size() && g_taken[id].load(std::memory_order_relaxed);
}

bool quick_open_taken() {
    return taken(kQuickOpen);
}

void release_moved(const settings::Settings& s) {
    auto release = [](uint32_t id, const std::optional<std::string>& spec) {
        const std::optional<Combo> now = held(id);
        if (now && (!spec || parse(*spec) != now))
            set(id, std::nullopt);
    };
    for (uint32_t id = kQuickOpen; id <= kSelectedText; ++id)
        release(id, launcher_spec(s, id));
    for (int n = 0; n < kCaptureCount; ++n)
        release(kFirstCapture + static_cast<uint32_t>(n), shot_slot(s.shots, n));
    for (int n = 0; n < kPlaceCount; ++n)
        release(kFirstPlace + static_cast<uint32_t>(n), place_spec(s, n));
}

void Registrations::apply(uint32_t id, const std::optional<std::string>& spec, std::string_view what) {
    if (applied_[id] && *applied_[id] == spec)
        return;
    applied_[id] = spec;
    const bool refused = !set(id, spec);
    if (refused)
        kestrin::log_line(std::string(what) + "'s shortcut " + *spec + " is taken by another app");
    g_taken[id].store(refused, std::memory_order_relaxed);
}

void Registrations::launcher(const settings::Settings& s) {
    for (uint32_t id = kQuickOpen; id <= kSelectedText; ++id)
        apply(id, launcher_spec(s, id), kLauncherTitles[id - kQuickOpen]);
}

void Registrations::shots(const settings::Settings& s) {
    for (int n = 0; n < kCaptureCount; ++n)
        apply(kFirstCapture + static_cast<uint32_t>(n), shot_slot(s.shots, n), kShotTitles[static_cast<size_t>(n)]);
}

void Registrations::places(const settings::Settings& s) {
    for (int n = 0; n < kPlaceCount; ++n)
        apply(kFirstPlace + static_cast<uint32_t>(n), place_spec(s, n),
              "window place " + std::string(kPlaceKeys[static_cast<size_t>(n)]));
}

}  // namespace hotkeys
