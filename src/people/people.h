#pragma once
// Requests to reach somebody ("call mom", "text grandma", "email the
// landlord") and typed phone numbers: the request's way of contact, phone
// number reading and its filter, the links that start a call, message or
// mail, the contact search with its word back-off, and the launcher's number
// rows. Pure (the contact lookup is injected); any thread.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "commands/command.h"

namespace people {

enum class Way : std::uint8_t { Call, FaceTime, FaceTimeAudio, Message, Email };

std::string_view label(Way way);   // "Call", "FaceTime", ...
std::string_view symbol(Way way);  // SF Symbol name
// The link that starts the way: "tel:+4930123" (a number keeps only "+" and
// digits), "sms:", "imessage:" for an address, "mailto:", ...
std::string link(Way way, std::string_view value, bool is_email);

// The way and the rest ("call Mom" -> (Call, "Mom")); none without a request
// phrase or without a rest.
std::optional<std::pair<Way, std::string>> asked(std::string_view query);
// The trimmed text when it reads as a phone number: digits, spaces, "(",
// ")", "+", "-", "."; starts with "+", "(" or a digit; 7 to 15 digits; at most one "+".
std::optional<std::string> phone_number(std::string_view text);
// The number, or none when it reads as an IPv4 address or a date.
std::optional<std::string> number_filter(std::optional<std::string> number);

// One offered way of reaching a contact.
struct Reach {
    std::string title;     // "Call Mom"
    std::string subtitle;  // "mobile · +49 …" or the value alone
    std::string link;
    bool operator==(const Reach&) const = default;
};

// The contact lookup: at most `limit` lines "name\tkind\tlabel\tvalue" for a
// search text; none when contacts can't be read.
using Lookup = std::function<std::optional<std::string>(const std::string& search, int limit)>;
// Contacts for a way and a name, at most 4: all words first, then one word
// fewer until a search gives a usable detail. None without contacts access.
std::optional<std::vector<Reach>> find(Way way, std::string_view name, const Lookup& lookup);
// The platform's lookup (the address book where the system has one).
std::optional<std::string> system_lookup(const std::string& search, int limit);

// One launcher row per way for a typed number.
std::vector<commands::Command> number_rows(const std::vector<Way>& ways, const std::string& number);

}  // namespace people
