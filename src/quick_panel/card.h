#pragma once
// quick_panel::Card: the large form of a launcher answer (forecasts,
// translations, definitions, QR codes), and quick_panel::Pending, the slow
// work a card may still wait for.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace quick_panel {

// An entry of the built-in language table: code ("en") and display name.
struct Language {
    std::string_view code;
    std::string_view name;
    bool operator==(const Language&) const = default;
};

// Work an answer card still waits for.
struct Pending {
    struct Translate {
        std::string text;
        Language from;
        Language to;
        bool operator==(const Translate&) const = default;
    };
    struct Weather {
        std::string place;  // the shown place label
        float lat = 0;      // degrees
        float lon = 0;
        bool operator==(const Weather&) const = default;
    };
    using Value = std::variant<Translate, Weather>;
    Value value;

    bool operator==(const Pending&) const = default;
};

struct Card {
    std::string heading;               // small line above the title; empty: none
    std::string title;                 // may hold line breaks; a waiting text while pending
    std::string subtitle;              // beside the title; empty: none
    std::string under;                 // one paragraph per line; empty: none
    std::optional<std::string> copy;   // what the copy action copies
    std::string_view copy_label;       // static: "Copy", "Copy QR Code", ...
    std::optional<std::string> link;   // what the open action opens
    std::string_view link_label;       // static: "Open Weather", ...
    std::optional<std::string> image;  // picture file shown instead of the tile (and copied)
    std::optional<Pending> pending;    // work still to run; none for a finished card
    std::string_view kind;             // static kind label at the top right
    std::string_view symbol;           // static symbol name of the tile
    std::uint32_t tint = 0;            // 0xRRGGBB
    bool link_first = false;           // the open action is the main one
    bool secret = false;               // copy as a concealed, self-clearing text

    bool operator==(const Card&) const = default;

    // Layout measures shared by the row layout and the drawing (card.cpp).
    // Display lines of `text` at `width` characters per line.
    static std::size_t lines(std::string_view text, std::size_t width);
    // The paragraphs of `under` a card shows, each with its display lines.
    static std::vector<std::pair<std::string, std::size_t>> under_lines(std::string_view under);
    // The card's height in the list, its row padding included.
    static float height(const Card& card);
};

}  // namespace quick_panel
