#pragma once
// Typed helpers over the platform layer's C strings (module `macos`, the
// application's side of the tl_ functions): owned strings out of the
// malloc'ed texts the layer returns, path lists out of its '\n'-joined lists,
// and C strings for lists going in.
//
// Paths are bytes: path helpers never re-encode them, so names that are not
// UTF-8 survive. Only texts meant for display are decoded lossily (take).
//
// Any thread; each call copies what it returns.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace macos {

// An owned copy of a text returned by the layer, decoded as UTF-8 with invalid
// sequences replaced by U+FFFD; none for null. Frees `text` in every case.
std::optional<std::string> take(char* text);

// An owned copy of a path returned by the layer, bytes as they are; none for
// null. Frees `text` in every case.
std::optional<std::string> take_path(char* text);

// The paths of a '\n'-joined list returned by the layer (freed here), bytes
// kept: a '\r' ending a line is dropped, a closing '\n' adds no empty last
// line, empty lines between two '\n' stay. Null and "" give an empty list.
std::vector<std::filesystem::path> lines(char* text);

// A C string for the layer: a NUL-terminated copy that refuses embedded NULs.
class CString {
public:
    static std::optional<CString> of(std::string_view text);
    const char* get() const { return text_.c_str(); }

private:
    explicit CString(std::string text) : text_(std::move(text)) {}
    std::string text_;
};

// The paths, bytes as they are, joined with '\n'; none when one holds a NUL
// byte. An empty list gives "".
std::optional<CString> joined(const std::vector<std::filesystem::path>& paths);

}  // namespace macos
