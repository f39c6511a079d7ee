#include "flights/flights.h"

#include <algorithm>
#include <vector>

namespace flights {
namespace {

struct Airline {
    std::string_view code, name;
};

constexpr Airline kAirlines[] = {
    {"AA", "American Airlines"}, {"AC", "Air Canada"},      {"AF", "Air France"},       {"AI", "Air India"},
    {"AK", "AirAsia"},           {"AS", "Alaska Airlines"}, {"AV", "Avianca"},          {"AY", "Finnair"},
    {"AZ", "ITA Airways"},       {"B6", "JetBlue"},         {"BA", "British Airways"},  {"BR", "EVA Air"},
    {"BX", "Air Busan"},         {"CA", "Air China"},       {"CI", "China Airlines"},   {"CM", "Copa Airlines"},
    {"CX", "Cathay Pacific"},    {"CZ", "China Southern"},  {"DL", "Delta"},            {"DY", "Norwegian"},
    {"EI", "Aer Lingus"},        {"EK", "Emirates"},        {"ET", "Ethiopian Airlines"}, {"EY", "Etihad"},
    {"F9", "Frontier"},          {"FI", "Icelandair"},      {"FR", "Ryanair"},          {"GA", "Garuda Indonesia"},
    {"GK", "Jetstar Japan"},     {"HA", "Hawaiian Airlines"}, {"HX", "Hong Kong Airlines"}, {"IB", "Iberia"},
    {"JL", "Japan Airlines"},    {"JQ", "Jetstar"},         {"KE", "Korean Air"},       {"KL", "KLM"},
    {"LA", "LATAM"},             {"LH", "Lufthansa"},       {"LJ", "Jin Air"},          {"LO", "LOT Polish Airlines"},
    {"LX", "Swiss"},             {"MH", "Malaysia Airlines"}, {"MM", "Peach"},          {"MS", "EgyptAir"},
    {"MU", "China Eastern"},     {"NH", "ANA"},             {"NK", "Spirit"},           {"NZ", "Air New Zealand"},
    {"OG", "PLAY"},              {"OS", "Austrian"},        {"OZ", "Asiana"},           {"PR", "Philippine Airlines"},
    {"QF", "Qantas"},            {"RS", "Air Seoul"},       {"SA", "South African Airways"}, {"SK", "SAS"},
    {"SN", "Brussels Airlines"}, {"SQ", "Singapore Airlines"}, {"TG", "Thai Airways"},  {"TK", "Turkish Airlines"},
    {"TP", "TAP Air Portugal"},  {"TW", "T'way Air"},       {"U2", "easyJet"},          {"UA", "United"},
    {"VA", "Virgin Australia"},  {"VJ", "VietJet"},         {"VN", "Vietnam Airlines"}, {"VS", "Virgin Atlantic"},
    {"VY", "Vueling"},           {"W6", "Wizz Air"},        {"WN", "Southwest"},        {"WS", "WestJet"},
    {"ZE", "Eastar Jet"},        {"5J", "Cebu Pacific"},    {"6E", "IndiGo"},           {"7C", "Jeju Air"},
    {"QR", "Qatar Airways"},     {"AM", "Aeroméxico"},
};
static_assert(std::size(kAirlines) == 78);

constexpr std::string_view kRefused[] = {"QR", "AM", "AS", "LA", "HA", "OS", "PR", "CI", "CM", "MM", "DL"};

bool space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}
bool digit(char c) {
    return c >= '0' && c <= '9';
}
bool letter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && space(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && space(s.back()))
        s.remove_suffix(1);
    return s;
}

}  // namespace

std::optional<Asked> asked(std::string_view query) {
    std::string q(trim(query));
    for (char& c : q)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    bool explicit_flight = false;
    std::string_view text = q;
    if (text.starts_with("FLIGHT STATUS ")) {
        text = trim(text.substr(14));
        explicit_flight = true;
    } else if (text.starts_with("FLIGHT ")) {
        text = trim(text.substr(7));
        explicit_flight = true;
    } else {
        while (text.ends_with(" FLIGHT"))
            text.remove_suffix(7);
        while (text.ends_with(" FLIGHT STATUS"))
            text.remove_suffix(14);
    }
    std::string joined;
    std::size_t words = 0;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (!space(text[i])) {
            words += i == 0 || space(text[i - 1]);
            joined += text[i];
        }
    if (joined.empty())
        return std::nullopt;
    std::size_t split = 1;
    while (split < joined.size() && !digit(joined[split]))
        ++split;
    if (split >= joined.size())
        return std::nullopt;
    const std::string code = joined.substr(0, split);
    std::string_view number = std::string_view(joined).substr(split);
    const bool two = code.size() == 2 && std::all_of(code.begin(), code.end(), [](char c) {
                         return letter(c) || digit(c);
                     }) && std::any_of(code.begin(), code.end(), letter);
    const bool three = explicit_flight && code.size() == 3 && std::all_of(code.begin(), code.end(), letter);
    if (!two && !three)
        return std::nullopt;
    while (!number.empty() && letter(number.back()))
        number.remove_suffix(1);
    if (number.empty() || number.size() > 4 || !std::all_of(number.begin(), number.end(), digit))
        return std::nullopt;
    if (words > 2)
        return std::nullopt;
    std::optional<std::string_view> airline;
    for (const auto& a : kAirlines)
        if (a.code == code)
            airline = a.name;
    if (airline && !explicit_flight && code.size() == 2 &&
        std::find(std::begin(kRefused), std::end(kRefused), code) != std::end(kRefused))
        return std::nullopt;
    if (!airline && !explicit_flight)
        return std::nullopt;
    while (number.size() > 1 && number.front() == '0')
        number.remove_prefix(1);
    if (number == "0")
        return std::nullopt;
    return Asked{code, std::string(number), airline};
}

std::array<std::pair<std::string_view, std::string>, 3> pages(std::string_view code, std::string_view number) {
    const std::string f = std::string(code) + std::string(number);
    std::string lower = f;
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return {{{"FlightAware", "https://www.flightaware.com/live/flight/" + f},
             {"Flightradar24", "https://www.flightradar24.com/data/flights/" + lower},
             {"Google", "https://www.google.com/search?q=" + f + "+flight+status"}}};
}

}  // namespace flights
