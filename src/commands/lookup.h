#pragma once
// Using the catalogue: scoring a command against the typed query, finding a
// command again by its key, the typed address as a command, and the other
// way a command is reached (its shortcut or keyword). Pure; any thread.

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "commands/catalog.h"
#include "commands/command.h"

namespace settings {
struct Settings;
}

namespace commands {

// The best of: the name's score, the best phrase's score, and the best
// word's score less 25 (apps::name_score for each). None when none scores.
// `words` is match words as the catalogue keeps them (words, then "|"
// phrases).
std::optional<float> matches(std::string_view name, std::string_view words, std::string_view query);

// The command with this key: "url:" keys give the address row again, any
// other key the first catalogue command that has it. None for a key nothing
// has (a stale recent entry).
std::optional<Command> by_key(std::string_view key);
std::optional<Command> by_key(std::string_view key, const std::vector<Entry>& list);

// Typed text that reads as a web address ("example.com", "a.b.co.uk/path",
// "localhost:8080", "192.168.1.1", "http://x"), as a command opening it
// ("https://" put in front when it has no scheme, "http://" for localhost and
// an IPv4 address). None for text with
// white space inside, and for a host whose last label is not a top-level
// domain (a file name such as "red.png"), or is one that is also a common file
// extension ("notes.md", "setup.py") with no "www.", path or port to say it is
// a site ("www.example.md", "example.md/").
std::optional<Command> url(std::string_view text);

// How else a command is reached: a stored shortcut or a typed keyword.
struct Shortcut {
    std::string text;
    bool operator==(const Shortcut&) const = default;
};
struct Keyword {
    std::string text;
    bool operator==(const Keyword&) const = default;
};
using Keys = std::variant<std::monostate, Shortcut, Keyword>;
Keys keys(const Run& run, const settings::Settings& settings);

}  // namespace commands
