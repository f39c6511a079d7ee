#pragma once
// dev::Tool: the six clipboard text tools (JSON, Base64, URL encoding) and
// the transformations they apply. Pure; any thread.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace dev {

enum class Tool : std::uint8_t { FormatJson, MinifyJson, EncodeBase64, DecodeBase64, EncodeUrl, DecodeUrl };

inline constexpr std::array<Tool, 6> kTools = {Tool::FormatJson,   Tool::MinifyJson, Tool::EncodeBase64,
                                               Tool::DecodeBase64, Tool::EncodeUrl,  Tool::DecodeUrl};

struct About {
    std::string_view title;     // "Format JSON"
    std::string_view keywords;  // space-separated words for matching
    std::string_view symbol;    // symbol name of the row's icon
};

About about(Tool tool);

// The tool of a stored number; none past 5.
std::variant<std::monostate, Tool> tool_from(std::uint8_t value);

// What a tool made of a text: the new text, or why it couldn't.
struct Applied {
    bool ok = false;
    std::string text;  // the result when ok, else the error message
};

// Applies `tool` to `text` (JSON and decoding work on the trimmed text).
Applied apply(Tool tool, std::string_view text);

inline constexpr std::string_view kNoText = "There's no text on the clipboard.";

// The notice after running a tool on the clipboard's text (none when the
// clipboard holds no text): on success the result to copy with the title
// "<Title>: Copied" and the result's first line (at most 80 characters) as
// detail; on failure "Couldn't <title in lower case>" and the error.
struct Outcome {
    std::string title;
    std::string detail;
    bool copy = false;  // whether `result` goes to the clipboard
    std::string result;
};
Outcome run_on(Tool tool, const std::string* clipboard_text);

// Standard Base64 (A-Z a-z 0-9 + /, "=" padding) of the bytes.
std::string base64(std::string_view bytes);

}  // namespace dev
