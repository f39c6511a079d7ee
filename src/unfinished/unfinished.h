#pragma once
// Recognises a launcher question whose end is still missing ("12 +",
// "sqrt(", "5 km", "tip", "time in") and gives a one-line hint on how to
// finish it. Pure text processing; nothing here downloads or keeps state.

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace unfinished {

// The numbering is what the hint row relies on.
enum class Topic : int {
    Math = 0,
    Unit = 1,
    Currency = 2,
    Bill = 3,
    Kitchen = 4,
    Pick = 5,
    Date = 6,
    Ask = 7,
};

struct Unfinished {
    Topic topic = Topic::Math;
    std::string ask_key;  // only for Ask: the catalogue key, such as "ask:time"
    std::string text;     // the query trimmed, case as typed
    std::string hint;
};

struct AskPrompt {
    std::string_view phrase;  // lower case, compared with the whole query
    std::string_view hint;
    std::string_view key;     // empty for the day-counting rows (topic Date)
};

extern const std::array<AskPrompt, 28> ASK_PROMPTS;

std::optional<Unfinished> asked(std::string_view query);

// Example text of a unit or currency hint: the query without leading white
// space followed by the completion, white space runs collapsed to one space.
std::string conversion(std::string_view query, std::string_view completion);

}  // namespace unfinished
