#pragma once
// media: typed sound and screen phrases ("volume 30%", "louder", "mute",
// "set the brightness to half") as a media::Change, applying one to the
// default audio output or the backlight, and the media keys.
//
// parse and level are pure (any thread); apply and press reach the system
// through the levels given (by default the platform layer's).

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "music/types.h"

namespace media {

// The phrase's change; none when the text is no sound or screen phrase.
std::optional<Change> parse(std::string_view text);

// The level part of a phrase after its lead-in ("to 35%", "up", "half", "").
std::optional<Step> level(std::string_view rest, std::span<const std::string_view> up,
                          std::span<const std::string_view> down);

// "35%": the level times 100, to the nearest whole number, halves away from zero.
std::string percent(float level);

// The level after a step from `current`: To its level, Up +0.1 (at most 1),
// Down -0.1 (at least 0), Current unchanged.
float stepped(float current, Step step);

// The system values apply reads and sets; each takes -1 to only read and
// answers -1 when unavailable (tl_volume, tl_muted, tl_brightness).
struct Levels {
    std::function<float(float)> volume;
    std::function<std::int32_t(std::int32_t)> muted;
    std::function<float(float)> brightness;

    static Levels system();
};

struct Notice {
    std::string title;
    std::string detail;
    bool operator==(const Notice&) const = default;
};

// Applies the change and says what happened.
Notice apply(const Change& change, const Levels& levels);

// Presses a media key (16 play/pause, 17 next, 18 previous) on the media
// player that plays, else the first one; false when no player is open.
bool press(std::uint8_t key);

}  // namespace media
