#pragma once
// Snippets: filling in a snippet's placeholders, finding snippets for the
// launcher and the launcher's snippet rows, and the keyword feed that keeps
// the typed-keyword watcher's list current. Pure functions and plain values
// (std only); the expansion itself is paste.h and expansion.h.

#include <cstddef>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "commands/command.h"
#include "settings/settings.h"

namespace snippets {

struct Resolved {
    std::string text;
    std::size_t lefts = 0;  // Left presses that put the caret where "{cursor}" stood
};

// What resolving reads from outside.
struct Inputs {
    std::tm local{};                                        // the local clock, read once
    std::function<std::string()> uuid;                      // a new v4 UUID per call
    std::function<std::optional<std::string>()> clipboard;  // the clipboard's text, asked only when needed
};

// The most Left presses that move the caret to "{cursor}"; with more
// characters after it the caret stays at the end of the text.
inline constexpr std::size_t kMaxLefts = 1000;

// Fills in the placeholders of the snippet's own text in one pass: {date},
// {time}, {datetime}, {day}, {uuid} (each one new), {clipboard} (read once;
// its text is never searched for placeholders or the caret mark) and removes
// the first {cursor}, counting the characters after it (0 above kMaxLefts).
// Later {cursor}s stay as text.
Resolved resolve(const std::string& text, const Inputs& in);
// The same with the system clock, random UUIDs and the given clipboard reader.
Resolved resolve_now(const std::string& text, std::function<std::optional<std::string>()> clipboard);

// A new random version-4 UUID in lower-case 8-4-4-4-12 form.
std::string uuid_v4();

// The snippets matching a lower-case query, best first: keyword prefix 90
// (or the name's score when higher), else the name's score when at least 40;
// equal scores keep the list's order.
std::vector<std::pair<std::size_t, settings::Snippet>> find(const std::vector<settings::Snippet>& list,
                                                            const std::string& query);
// The launcher's row of a snippet: first line of its text (80 characters) as
// the subtitle, "text.quote" in 0xFF6482, run = Snippet with the raw text.
commands::Command row(const settings::Snippet& snippet);
// Rows of the first `max` found snippets.
std::vector<commands::Command> rows(const std::vector<std::pair<std::size_t, settings::Snippet>>& found,
                                    std::size_t max);

// The keyword feed's memory between hand-overs.
struct Watch {
    std::optional<std::vector<settings::Snippet>> sent;
    bool trusted = false;
};

// Hands the watcher the keywords (trimmed; empty ones keep their place) when
// the list, the switch or the trust changed since the last hand-over; an
// empty list stops it. `listening` is replaced by the list handed over, so a
// watcher index always points into it. Answers whether it handed anything.
bool send_keywords(Watch& watch, const std::vector<settings::Snippet>& snippets, bool expansion_on, bool trusted,
                   const std::function<void(const std::vector<std::string>& keywords)>& hand_over,
                   const std::function<void(std::vector<settings::Snippet>)>& listening);

// The keyword as the watcher matches it: without white space at either end.
std::string trimmed_keyword(const std::string& keyword);
// The keys that paste the clipboard into a window of this class (WM_CLASS,
// either part): Ctrl+V; Ctrl+Shift+V in terminal emulators, where Ctrl+V
// sends a control character; Shift+Insert in xterm, which has no key for the
// clipboard and pastes PRIMARY with it (the text is put there first);
// Ctrl+Alt+V in rxvt-unicode (its Ctrl+Meta+V), whose Shift+Insert pastes
// PRIMARY and Ctrl+Shift+V is no paste at all.
enum class PasteKey : int { CtrlV = 0, CtrlShiftV = 1, ShiftInsert = 2, CtrlAltV = 3 };
PasteKey paste_key(std::string_view wm_class);

// Unicode characters (code points) of UTF-8 text.
std::size_t characters(const std::string& text);

}  // namespace snippets
