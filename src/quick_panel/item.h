#pragma once
// quick_panel::Item: one launcher row, one of ten kinds; the section headers
// that title runs of rows; the panel modes.
//
// Every producer (the result producer, card and fetched-row builders) makes
// rows of these kinds; the panel controller chooses, moves over, skips and
// removes them by kind. Rows are values that own their data (an Emoji row
// points into the static emoji table).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "clips/clip.h"
#include "commands/command.h"
#include "dev/repo.h"
#include "emoji/emoji.h"
#include "listing/entry.h"
#include "listing/shared_text.h"
#include "quick_panel/card.h"
#include "quick_panel/fetch.h"

namespace quick_panel {

// What the panel lists: normal search, clipboard history, emoji and symbols,
// screenshots. Stored as one byte (commands::Run::ShowMode carries it).
enum class Mode : std::uint8_t { Normal = 0, Clipboard = 1, Emoji = 2, Screenshots = 3 };

// The mode of a stored byte; anything above 3 reads as Normal.
Mode mode_from(std::uint8_t value);

struct Item {
    // A short answer; choosing it copies `copy`.
    struct Answer {
        std::string title;
        std::string copy;         // the text Enter copies
        std::string detail;       // the second line
        std::string_view kind;    // static kind label at the right, e.g. "Daylight"
        std::string_view symbol;  // static symbol name, e.g. "sun.max.fill"
        std::uint32_t tint = 0;   // 0xRRGGBB of the symbol
        bool operator==(const Answer&) const = default;
    };
    // A large answer card.
    struct Card {
        quick_panel::Card card;
        bool operator==(const Card&) const = default;
    };
    struct Command {
        commands::Command command;
        bool operator==(const Command&) const = default;
    };
    // An application. On Linux `entry.path` is its desktop entry file and
    // `entry.name` the shown name.
    struct App {
        listing::Entry entry;
    };
    // Any other file or folder.
    struct File {
        listing::Entry entry;
    };
    struct Clip {
        clips::Clip clip;
        bool operator==(const Clip&) const = default;
    };
    struct Emoji {
        const emoji::Emoji* emoji = nullptr;  // an entry of the static table; never null in a row
        bool operator==(const Emoji&) const = default;
    };
    struct Repo {
        dev::Repo repo;
        bool operator==(const Repo&) const = default;
    };
    // A row that only informs: the hint of a half-typed question, or a
    // conversion with no rates to answer it. Not selectable; moving the
    // selection skips it and Enter does nothing.
    struct Unfinished {
        std::string typed;  // the query typed so far, trimmed
        std::string hint;   // what to type, with an example, or why there is no answer
        std::string topic;  // e.g. "Calculator"
        std::string_view symbol;
        std::uint32_t tint = 0;
        bool operator==(const Unfinished&) const = default;
    };
    // A row still waiting for fetched data; the rows of `fetch` replace it.
    // Selectable, but Enter does nothing.
    struct Pending {
        std::string title;  // shown while loading
        Fetch fetch;
        std::string_view kind;
        std::string_view symbol;
        std::uint32_t tint = 0;
        bool operator==(const Pending&) const = default;
    };

    // In this order; Kind numbers the alternatives.
    using Value = std::variant<Answer, Card, Command, App, File, Clip, Emoji, Repo, Unfinished, Pending>;
    enum class Kind : std::uint8_t { Answer, Card, Command, App, File, Clip, Emoji, Repo, Unfinished, Pending };

    Value value;

    template <typename T>
    requires std::is_constructible_v<Value, T&&> &&(!std::is_same_v<std::remove_cvref_t<T>, Item>)Item(T&& v)
        : value(std::forward<T>(v)) {}  // NOLINT: implicit on purpose, Item i = Item::Answer{..}

    Kind kind() const { return static_cast<Kind>(value.index()); }
    template <typename T>
    bool is() const {
        return std::holds_alternative<T>(value);
    }
    template <typename T>
    const T* as() const {
        return std::get_if<T>(&value);
    }
    template <typename T>
    T* as() {
        return std::get_if<T>(&value);
    }
};

static_assert(std::variant_size_v<Item::Value> == 10);

// A section header: the title belongs before the row at `start`. Headers are
// kept apart from the rows and never hold rows themselves.
struct Section {
    std::size_t start = 0;
    listing::SharedText title;
    bool operator==(const Section&) const = default;
};

using Items = std::vector<Item>;
using Sections = std::vector<Section>;

// One laid-out line of the panel's list, with the height scrolling counts.
struct Line {
    struct Header {  // 30
        listing::SharedText title;
        bool operator==(const Header&) const = default;
    };
    struct Row {  // 40
        std::size_t index = 0;
        bool operator==(const Row&) const = default;
    };
    struct Sized {  // a row of its own height (an answer card)
        std::size_t index = 0;
        float height = 0;
        bool operator==(const Sized&) const = default;
    };
    struct Grid {  // 58: emoji rows [start, end)
        std::size_t start = 0;
        std::size_t end = 0;
        bool operator==(const Grid&) const = default;
    };
    using Value = std::variant<Header, Row, Sized, Grid>;
    Value value;

    template <typename T>
    requires std::is_constructible_v<Value, T&&> &&(!std::is_same_v<std::remove_cvref_t<T>, Line>)Line(T&& v)
        : value(std::forward<T>(v)) {}  // NOLINT: implicit on purpose

    float height() const;
    // Whether this line shows row `row` (a row, sized row or grid holding it).
    bool shows(std::size_t row) const;

    bool operator==(const Line&) const = default;
};

using Lines = std::vector<Line>;

}  // namespace quick_panel
