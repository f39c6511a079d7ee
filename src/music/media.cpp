#include "music/media.h"

#include <QString>
#include <array>
#include <cmath>
#include <cstdlib>

#include "native/tl_audio.h"
#include "native/tl_devices.h"

namespace media {
namespace {

std::string trimmed_lower(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).trimmed().toLower().toStdString();
}

std::string_view trim(std::string_view s) {
    auto space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    while (!s.empty() && space(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && space(s.back()))
        s.remove_suffix(1);
    return s;
}

bool one_of(std::string_view t, std::span<const std::string_view> words) {
    for (auto w : words)
        if (t == w)
            return true;
    return false;
}

constexpr std::array<std::string_view, 3> kVolumeUp = {"up", "louder", "higher"};
constexpr std::array<std::string_view, 4> kVolumeDown = {"down", "quieter", "lower", "softer"};
constexpr std::array<std::string_view, 3> kBrightUp = {"up", "higher", "brighter"};
constexpr std::array<std::string_view, 4> kBrightDown = {"down", "lower", "dimmer", "darker"};

// A plain decimal number ("35", "35.5", "1e1"); no hex, no inf or nan.
std::optional<float> number(std::string_view s) {
    if (s.empty() || s.size() > 64)
        return std::nullopt;
    for (char c : s)
        if (!((c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-'))
            return std::nullopt;
    const std::string text(s);
    char* end = nullptr;
    const float value = std::strtof(text.c_str(), &end);
    if (end != text.c_str() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

}  // namespace

std::optional<Step> level(std::string_view rest, std::span<const std::string_view> up,
                          std::span<const std::string_view> down) {
    std::string_view r = trim(rest);
    while (r.starts_with("to "))
        r.remove_prefix(3);
    while (r.starts_with("at "))
        r.remove_prefix(3);
    r = trim(r);
    if (r.empty())
        return Step{Step::How::Current, 0};
    if (one_of(r, up))
        return Step{Step::How::Up, 0};
    if (one_of(r, down))
        return Step{Step::How::Down, 0};
    if (r == "0" || r == "0%" || r == "off")
        return Step{Step::How::To, 0.0f};
    if (r == "max" || r == "100" || r == "full" || r == "100%")
        return Step{Step::How::To, 1.0f};
    if (r == "half")
        return Step{Step::How::To, 0.5f};
    while (r.ends_with('%'))
        r.remove_suffix(1);
    r = trim(r);
    const auto n = number(r);
    if (!n || *n < 0 || *n > 100)
        return std::nullopt;
    return Step{Step::How::To, *n / 100.0f};
}

std::optional<Change> parse(std::string_view text) {
    const std::string t = trimmed_lower(text);
    if (t.size() < 3)
        return std::nullopt;
    struct Whole {
        std::string_view phrase;
        Change change;
    };
    static const Whole kWhole[] = {
        {"mute", Change::muting(true)},
        {"silence", Change::muting(true)},
        {"mute sound", Change::muting(true)},
        {"mute volume", Change::muting(true)},
        {"mute the sound", Change::muting(true)},
        {"unmute", Change::muting(false)},
        {"unmute sound", Change::muting(false)},
        {"unmute volume", Change::muting(false)},
        {"unmute the sound", Change::muting(false)},
        {"louder", Change::volume({Step::How::Up, 0})},
        {"turn it up", Change::volume({Step::How::Up, 0})},
        {"softer", Change::volume({Step::How::Down, 0})},
        {"quieter", Change::volume({Step::How::Down, 0})},
        {"turn it down", Change::volume({Step::How::Down, 0})},
        {"brighter", Change::brightness({Step::How::Up, 0})},
        {"dim", Change::brightness({Step::How::Down, 0})},
        {"dimmer", Change::brightness({Step::How::Down, 0})},
        {"darker", Change::brightness({Step::How::Down, 0})},
        {"dim screen", Change::brightness({Step::How::Down, 0})},
        {"dim the screen", Change::brightness({Step::How::Down, 0})},
    };
    for (const auto& w : kWhole)
        if (t == w.phrase)
            return w.change;

    struct Lead {
        std::string_view words;
        bool volume;
    };
    static constexpr Lead kLeads[] = {
        {"set the volume", true},
        {"set volume", true},
        {"volume", true},
        {"vol", true},
        {"set the brightness", false},
        {"set brightness", false},
        {"screen brightness", false},
        {"brightness", false},
    };
    for (const auto& lead : kLeads) {
        if (!t.starts_with(lead.words))
            continue;
        if (t.size() > lead.words.size() && t[lead.words.size()] != ' ')
            continue;
        const std::string_view rest = std::string_view(t).substr(lead.words.size());
        if (lead.volume) {
            if (auto step = level(rest, kVolumeUp, kVolumeDown))
                return Change::volume(*step);
        } else if (auto step = level(rest, kBrightUp, kBrightDown)) {
            return Change::brightness(*step);
        }
        return std::nullopt;
    }
    return std::nullopt;
}

std::string percent(float level) {
    return std::to_string(std::lround(level * 100.0f)) + "%";
}

float stepped(float current, Step step) {
    switch (step.how) {
        case Step::How::To:
            return step.level;
        case Step::How::Up:
            return std::min(current + 0.1f, 1.0f);
        case Step::How::Down:
            return std::max(current - 0.1f, 0.0f);
        case Step::How::Current:
            break;
    }
    return current;
}

Levels Levels::system() {
    return {[](float l) { return tl_volume(l); }, [](std::int32_t r) { return tl_muted(r); },
            [](float l) { return tl_brightness(l); }};
}

Notice apply(const Change& change, const Levels& levels) {
    switch (change.target) {
        case Change::Target::Volume: {
            const float current = levels.volume ? levels.volume(-1) : -1;
            if (!(current >= 0))
                return {"No Sound Output", "There's nothing to set the volume of."};
            const float next = stepped(current, change.step);
            levels.volume(next);
            if (next > 0 && levels.muted)
                levels.muted(0);
            return {"Volume " + percent(next), {}};
        }
        case Change::Target::Mute: {
            const std::int32_t state = levels.muted ? levels.muted(change.mute ? 1 : 0) : -1;
            if (state == -1)
                return {"Can't Mute", "The sound output can't be muted."};
            return {state == 1 ? "Muted" : "Sound On", {}};
        }
        case Change::Target::Brightness: {
            const float current = levels.brightness ? levels.brightness(-1) : -1;
            if (!(current >= 0))
                return {"No Built-In Screen",
                        "Brightness is set here for a laptop's own screen; an external one has its own buttons."};
            const float next = stepped(current, change.step);
            levels.brightness(next);
            return {"Brightness " + percent(next), {}};
        }
    }
    return {};
}

bool press(std::uint8_t key) {
    return (key == 16 || key == 17 || key == 18) && tl_media_key(key) == 1;
}

}  // namespace media
