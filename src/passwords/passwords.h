#pragma once
// Generated passwords and PINs, every character drawn uniformly from the
// kernel's cryptographic random source. Nothing generated is stored or logged.
// Pure apart from the random source; any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace passwords {

inline constexpr std::string_view kLower = "abcdefghijkmnopqrstuvwxyz";  // no l
inline constexpr std::string_view kUpper = "ABCDEFGHJKLMNPQRSTUVWXYZ";   // no I, O
inline constexpr std::string_view kDigits = "23456789";                  // no 0, 1
inline constexpr std::string_view kSymbols = "!@#$%^&*-_=+?";
inline constexpr std::string_view kPinDigits = "0123456789";

enum class Kind : std::uint8_t { Phone = 0, Strong = 1, Pin = 2 };

struct Request {
    Kind kind = Kind::Phone;
    unsigned length = 0;  // not used for Phone
    bool operator==(const Request&) const = default;
};

// Three groups of six lower-case letters joined by "-", one of the 18
// replaced by an upper-case letter and another by a digit.
std::string phone_friendly();
// `length` characters of lower, upper, digits and symbols, at least one of
// each (drawn again until so); `length` must be at least 4.
std::string strong(unsigned length);
// `length` digits 0-9.
std::string pin(unsigned length);

std::string generate(const Request& request);

// The row's second line: "Strong, and easy to type on a phone",
// "20 letters, digits and symbols", "A 6-digit PIN".
std::string subtitle(const Request& request);

// The requests a launcher query makes ("new password", "pin 4",
// "generate a 16 character password"); none when it asks for no password.
std::optional<std::vector<Request>> asked(std::string_view query);

}  // namespace passwords
