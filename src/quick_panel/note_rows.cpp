#include "quick_panel/note_rows.h"

#include <QString>
#include <algorithm>
#include <array>

#include "macos/bridge.h"
#include "native/tl_calendar.h"

namespace quick_panel {
namespace {

constexpr std::uint32_t kNotesTint = 0xffcc00;

Item row(std::string title, std::string subtitle, commands::Run run) {
    return Item::Command{commands::Command{std::move(title), std::move(subtitle),
                                           commands::Icon{commands::Icon::Symbol{kNotesTint, "note.text"}},
                                           std::move(run), std::nullopt, std::nullopt, "Notes"}};
}

// Tried in this order: "note to self " before "note ".
constexpr std::array<std::string_view, 10> kPrefixes = {
    "new note ", "add note ", "add a note ", "take a note ", "make a note ",
    "jot down ", "note to self ", "note: ", "note ", "jot ",
};
constexpr std::array<std::string_view, 5> kBare = {"note", "jot", "new note", "add note", "take a note"};

std::string trimmed(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())).trimmed().toStdString();
}

// Upper-case ASCII letters lowered, every other byte kept: the prefixes are
// ASCII, and byte offsets stay those of the typed text.
std::string ascii_lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

}  // namespace

Items notes_section(std::string_view query) {
    Items out;
    const std::string q = trimmed(query);
    const std::string t = ascii_lower(q);
    if (std::find(kBare.begin(), kBare.end(), t) != kBare.end()) {
        out.push_back(row("New Note", "Type what it says: “note buy milk”", commands::Run::Ask{"note "}));
        return out;
    }
    for (std::string_view prefix : kPrefixes) {
        if (!t.starts_with(prefix))
            continue;
        const std::string text = trimmed(std::string_view(q).substr(prefix.size()));
        if (text.empty())
            return out;
        out.push_back(row("Add to Notes: “" + text + "”", "Into your notes", commands::Run::AddNote{text}));
        return out;
    }
    return out;
}

std::optional<std::string> add_note(const std::string& text) {
    return macos::take(tl_add_note(text.c_str()));
}

}  // namespace quick_panel
