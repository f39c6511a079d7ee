#pragma once
// quick_panel::Fetch: the data request of a row still waiting for fetched
// data (Item::Pending). Resolving it into the rows that replace the waiting
// row may take the network or a slow probe, so it never runs on the UI thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "prices/asked.h"

namespace quick_panel {

struct Fetch {
    struct Price {
        std::string query;                         // the trimmed query text
        std::optional<std::string_view> currency;  // static ISO code
        prices::Asked asked;                       // what is priced (a coin carries its amount)
        bool operator==(const Price&) const = default;
    };
    struct Air {
        std::optional<std::string> place;  // none: the user's own place
        bool uv = false;                   // the UV index instead of air quality
        bool operator==(const Air&) const = default;
    };
    struct Holidays {
        std::string country;  // ISO country code
        bool operator==(const Holidays&) const = default;
    };
    struct PublicIp {
        bool operator==(const PublicIp&) const = default;
    };
    struct Busy {
        bool operator==(const Busy&) const = default;
    };
    struct Online {
        bool operator==(const Online&) const = default;
    };
    struct NowPlaying {
        bool operator==(const NowPlaying&) const = default;
    };

    struct Agenda {  // the calendar's events today and tomorrow
        bool operator==(const Agenda&) const = default;
    };

    struct Todo {  // the reminders due today, overdue or without a date
        bool operator==(const Todo&) const = default;
    };
    struct Wifi {  // the joined and saved Wi-Fi networks, with the passwords known so far
        bool operator==(const Wifi&) const = default;
    };
    struct WifiInRange {  // the Wi-Fi networks in range, to join
        bool operator==(const WifiInRange&) const = default;
    };

    struct Reach {  // a contact by name in the address book, or the clipboard's phone number
        std::uint8_t way = 0;  // people::Way
        std::string name;
        bool clipboard = false;
        bool operator==(const Reach&) const = default;
    };

    // The dictionary and spelling answers (quick_panel/word_cards.h).
    struct Define {
        std::string word;
        bool operator==(const Define&) const = default;
    };
    struct Spell {
        std::string word;
        bool operator==(const Spell&) const = default;
    };

    using Value = std::variant<Price, Air, Holidays, PublicIp, Busy, Online, NowPlaying, Define, Spell,
                               Agenda, Reach, Todo, Wifi, WifiInRange>;
    Value value;

    bool operator==(const Fetch&) const = default;
};

}  // namespace quick_panel
