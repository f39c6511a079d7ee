#pragma once
// The values the launcher's sound, screen and music commands carry:
// media::Change (volume, mute, brightness) and music::Player with music::Do.
// Plain values; commands::Run holds them.

#include <cstdint>
#include <string>
#include <variant>

namespace media {

// How to move a level (a fraction 0..1).
struct Step {
    enum class How : std::uint32_t { To = 0, Up = 1, Down = 2, Current = 3 };
    How how = How::Current;
    float level = 0;  // for To

    bool operator==(const Step&) const = default;
};

struct Change {
    enum class Target : std::uint8_t { Volume = 0, Mute = 1, Brightness = 2 };
    Target target = Target::Volume;
    Step step;          // Volume and Brightness
    bool mute = false;  // Mute: true mutes, false unmutes

    static Change volume(Step s) { return {Target::Volume, s, false}; }
    static Change muting(bool on) { return {Target::Mute, {}, on}; }
    static Change brightness(Step s) { return {Target::Brightness, s, false}; }

    bool operator==(const Change&) const = default;
};

}  // namespace media

namespace music {

// The players the launcher tells apart: Spotify, and any other media player
// (shown as "Music").
enum class Player : std::uint8_t { Music = 0, Spotify = 1 };

struct Do {
    struct PlayPause {
        bool operator==(const PlayPause&) const = default;
    };
    struct Play {
        bool operator==(const Play&) const = default;
    };
    struct Next {
        bool operator==(const Next&) const = default;
    };
    struct Previous {
        bool operator==(const Previous&) const = default;
    };
    struct Love {
        bool operator==(const Love&) const = default;
    };
    struct PlayNamed {
        std::string text;
        bool operator==(const PlayNamed&) const = default;
    };
    using Value = std::variant<PlayPause, Play, Next, Previous, Love, PlayNamed>;
    Value value;

    bool operator==(const Do&) const = default;
};

}  // namespace music
