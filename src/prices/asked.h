#pragma once
// prices::Asked: what a price question names. Header only, so the
// launcher's row types can carry it.

#include <string>
#include <variant>

namespace prices {

struct Asked {
    struct Coin {  // a built-in coin
        std::string id;    // its id on the crypto price service
        std::string name;  // its display name
        double amount = 1;
        bool operator==(const Coin&) const = default;
    };
    struct Stock {  // a ticker or company words
        std::string text;
        bool operator==(const Stock&) const = default;
    };
    struct Named {  // a name still to look up (a coin by search, or a stock)
        std::string text;
        bool operator==(const Named&) const = default;
    };
    std::variant<Coin, Stock, Named> value = Named{};
    bool operator==(const Asked&) const = default;
};

}  // namespace prices
