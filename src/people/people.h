#pragma once
// Requests to reach somebody ("call mom", "text grandma", "email the
// landlord"), typed phone numbers, the link that starts a call, message or
// mail, and the ways of reaching a contact found in the address book.
//
// All but find() are pure; find() asks the address book and blocks.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace people {

enum class Way : std::uint8_t { Call = 0, FaceTime = 1, FaceTimeAudio = 2, Message = 3, Email = 4 };

// "Call", "FaceTime", "FaceTime Audio", "Message", "Email".
std::string_view label(Way way);
std::string_view symbol(Way way);
// The link for a phone number (only its "+" signs and digits kept) or, with
// `is_email`, an e-mail address (trimmed).
std::string link(Way way, std::string_view value, bool is_email);

// A request phrase at the start of the query and the name or number after it.
std::optional<std::pair<Way, std::string>> asked(std::string_view query);

// The text as typed (trimmed) when it reads as a phone number.
std::optional<std::string> phone_number(std::string_view text);

// The number, unless it is an IPv4 address or a date (2024-05-01, 01.05.2024).
std::optional<std::string> not_address_or_date(std::optional<std::string> number);

// One way of reaching a contact.
struct Reach {
    std::string title;     // "Call Anna Berg"
    std::string subtitle;  // "mobile · +49 30 1234567", or the value alone
    std::string link;
    bool operator==(const Reach&) const = default;
};

// Asks the address book for at most `limit` details matching a search text:
// lines of name, "phone" or "email", label and value; none without access.
using Lookup = std::function<std::optional<std::string>(const std::string& search, int limit)>;

// The contacts matching the name that can be reached the way asked (at most
// 4), trying fewer of the name's words until one search finds some; none
// when the address book can't be read.
std::optional<std::vector<Reach>> find(Way way, std::string_view name, const Lookup& lookup);
// The same through Evolution Data Server (blocks).
std::optional<std::vector<Reach>> find(Way way, std::string_view name);

}  // namespace people
