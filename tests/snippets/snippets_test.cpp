#include "snippets/snippets.h"

#include <gtest/gtest.h>

#include <regex>

namespace {

using settings::Snippet;
using snippets::Inputs;
using snippets::Resolved;

Inputs fixed_inputs(std::optional<std::string> clipboard = std::nullopt, int* clipboard_reads = nullptr) {
    Inputs in;
    in.local.tm_year = 2026 - 1900;
    in.local.tm_mon = 2;  // March
    in.local.tm_mday = 5;
    in.local.tm_hour = 9;
    in.local.tm_min = 7;
    in.local.tm_wday = 4;
    auto n = std::make_shared<int>(0);
    in.uuid = [n] { return "uuid-" + std::to_string(++*n); };
    in.clipboard = [clipboard, clipboard_reads] {
        if (clipboard_reads)
            ++*clipboard_reads;
        return clipboard;
    };
    return in;
}

TEST(SnippetResolve, Placeholders) {
    const struct {
        const char* name;
        std::string text;
        std::optional<std::string> clipboard;
        std::string out;
        std::size_t lefts;
    } cases[] = {
        {"date twice is the same date", "{date} and {date}", std::nullopt, "2026-03-05 and 2026-03-05", 0},
        {"time, datetime, day", "{time}|{datetime}|{day}", std::nullopt, "09:07|2026-03-05 09:07|Thursday", 0},
        {"each uuid is new", "{uuid} {uuid}", std::nullopt, "uuid-1 uuid-2", 0},
        {"cursor counts a line feed as one", "Dear ,{cursor}\nBest wishes", std::nullopt, "Dear ,\nBest wishes", 12},
        {"cursor counts characters, not bytes", "a{cursor}été", std::nullopt, "aété", 3},
        {"only the first cursor goes", "{cursor}x{cursor}", std::nullopt, "x{cursor}", 9},
        {"clipboard text is not re-expanded", "<{clipboard}>", "{date} {uuid}", "<{date} {uuid}>", 0},
        {"a cursor from the clipboard is text", "[{clipboard}]", "ab{cursor}c", "[ab{cursor}c]", 0},
        {"the snippet's cursor, not the clipboard's", "{clipboard}{cursor}!", "a{cursor}b", "a{cursor}b!", 1},
        {"clipboard text after the cursor counts", "{cursor}{clipboard}", "x{cursor}", "x{cursor}", 9},
        {"the clipboard is the same text each time", "{clipboard}/{clipboard}", "c", "c/c", 0},
        {"a placeholder put together by another stays", "{{date}date}", std::nullopt, "{2026-03-05date}", 0},
        {"no text on the clipboard", "x{clipboard}y", std::nullopt, "xy", 0},
        {"no placeholders", "plain {unknown}", std::nullopt, "plain {unknown}", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Resolved r = snippets::resolve(c.text, fixed_inputs(c.clipboard));
        EXPECT_EQ(r.text, c.out);
        EXPECT_EQ(r.lefts, c.lefts);
    }
    int reads = 0;
    snippets::resolve("{date}", fixed_inputs("x", &reads));
    EXPECT_EQ(reads, 0) << "the clipboard is read only for {clipboard}";
    snippets::resolve("{clipboard}{clipboard}", fixed_inputs("x", &reads));
    EXPECT_EQ(reads, 1) << "and once";
}

// Each Left press is a key event 4 ms apart: a long text after the mark
// leaves the caret at the end instead.
TEST(SnippetResolve, CaretMovesOnlyOverShortText) {
    const std::string kibi(1024, 'k');
    const std::string big(2 << 20, 'b');
    const struct {
        const char* name;
        std::string text;
        std::optional<std::string> clipboard;
        std::size_t lefts;
    } cases[] = {
        {"the bound itself", "{cursor}" + std::string(snippets::kMaxLefts, 'x'), std::nullopt, snippets::kMaxLefts},
        {"one above", "{cursor}" + std::string(snippets::kMaxLefts + 1, 'x'), std::nullopt, 0},
        {"characters, not bytes", "{cursor}" + [] {
             std::string s;
             for (std::size_t i = 0; i < snippets::kMaxLefts; ++i)
                 s += "\xc3\xa9";
             return s;
         }(),
         std::nullopt, snippets::kMaxLefts},
        {"a kibibyte copied", "a{cursor}{clipboard}", kibi, 0},
        {"two mebibytes copied", "{cursor}{clipboard}", big, 0},
        {"a long text before the mark", "{clipboard}{cursor}.", big, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Resolved r = snippets::resolve(c.text, fixed_inputs(c.clipboard));
        EXPECT_EQ(r.lefts, c.lefts);
        // Pasted whole: the text less the mark, the clipboard's in place of its placeholder.
        const std::size_t clipboard = c.clipboard ? c.clipboard->size() - std::string("{clipboard}").size() : 0;
        EXPECT_EQ(r.text.size(), c.text.size() - std::string("{cursor}").size() + clipboard);
    }
}

TEST(SnippetResolve, RealUuidsAreVersion4AndDiffer) {
    Resolved r = snippets::resolve_now("{uuid}/{uuid}", nullptr);
    const std::regex v4("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    const auto slash = r.text.find('/');
    ASSERT_NE(slash, std::string::npos);
    const std::string a = r.text.substr(0, slash), b = r.text.substr(slash + 1);
    EXPECT_TRUE(std::regex_match(a, v4)) << a;
    EXPECT_TRUE(std::regex_match(b, v4)) << b;
    EXPECT_NE(a, b);
}

std::vector<std::string> names(const std::vector<std::pair<std::size_t, Snippet>>& found) {
    std::vector<std::string> out;
    for (const auto& [at, s] : found)
        out.push_back(s.name);
    return out;
}

TEST(SnippetFind, RanksKeywordPrefixesBetweenExactAndPrefixNames) {
    const std::vector<Snippet> list = {
        {"Signature Block", ";sig", "x"},  // name prefix 80
        {"sig", ";other", "x"},            // exact name 100
        {"Letter", "sigh", "x"},           // keyword prefix 90
        {"Something Else", "", "x"},       // scattered letters only: left out
        {"Also Sig", "", "x"},             // word prefix 60
        {"Tag", "SIGN", "x"},              // keyword in capitals, prefix 90, after "Letter"
    };
    EXPECT_EQ(names(snippets::find(list, "sig")),
              (std::vector<std::string>{"sig", "Letter", "Tag", "Signature Block", "Also Sig"}));
    auto found = snippets::find(list, ";si");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].first, 0u) << "positions are those of the settings list";
    EXPECT_TRUE(snippets::find(list, "zzz").empty());
    EXPECT_EQ(names(snippets::find({{"Alpha", "", "x"}, {"Beta", ";b", "x"}}, ";")), std::vector<std::string>{"Beta"})
        << "an empty keyword never matches by keyword";
}

TEST(SnippetRows, FirstLineAndTheCap) {
    const std::string long_line(85, 'a');
    const struct {
        std::string text;
        std::string subtitle;
    } cases[] = {
        {"one\ntwo", "one"},
        {"crlf\r\nnext", "crlf"},
        {"", ""},
        {long_line + "\nx", std::string(80, 'a')},
        {std::string(79, 'b') + "éé", std::string(79, 'b') + "é"},
        {"lone\r", "lone\r"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        commands::Command row = snippets::row({"Name", ";k", c.text});
        EXPECT_EQ(row.subtitle, c.subtitle);
        EXPECT_EQ(row.title, "Name");
        EXPECT_EQ(row.kind, "Snippet");
        ASSERT_NE(row.run.as<commands::Run::Snippet>(), nullptr);
        EXPECT_EQ(row.run.as<commands::Run::Snippet>()->text, c.text) << "the raw text, unresolved";
        auto* symbol = std::get_if<commands::Icon::Symbol>(&row.icon.value);
        ASSERT_NE(symbol, nullptr);
        EXPECT_EQ(symbol->name, "text.quote");
        EXPECT_EQ(symbol->tint, 0xFF6482u);
    }
    std::vector<Snippet> five(5, Snippet{"Greeting", "", "hi"});
    EXPECT_EQ(snippets::rows(snippets::find(five, "greet"), 4).size(), 4u);
}

TEST(SnippetFeed, HandsOverOnlyWhatChanged) {
    snippets::Watch watch;
    std::vector<std::vector<std::string>> handed;
    std::vector<Snippet> listening;
    auto send = [&](const std::vector<Snippet>& list, bool on, bool trusted) {
        return snippets::send_keywords(
            watch, list, on, trusted, [&](const std::vector<std::string>& k) { handed.push_back(k); },
            [&](std::vector<Snippet> l) { listening = std::move(l); });
    };
    std::vector<Snippet> list = {{"Date", " ;date ", "{date}"}, {"None", "", "x"}, {"Shrug", ";shrug", "x"}};
    EXPECT_TRUE(send(list, true, true));
    ASSERT_EQ(handed.size(), 1u);
    EXPECT_EQ(handed[0], (std::vector<std::string>{";date", "", ";shrug"})) << "trimmed, empty ones keep their place";
    EXPECT_EQ(listening, list);
    EXPECT_FALSE(send(list, true, true)) << "nothing changed: nothing re-sent";
    EXPECT_TRUE(send(list, false, true));
    EXPECT_TRUE(handed.back().empty()) << "switching expansion off stops the watcher";
    EXPECT_TRUE(listening.empty());
    EXPECT_TRUE(send(list, true, true)) << "on again re-sends the same list";
    EXPECT_EQ(handed.back().size(), 3u);
    list[2].text = "changed";
    EXPECT_TRUE(send(list, true, true));
    EXPECT_EQ(listening[2].text, "changed");

    snippets::Watch untrusted;
    handed.clear();
    snippets::send_keywords(
        untrusted, list, true, false, [&](const auto& k) { handed.push_back(k); }, [](auto) {});
    snippets::send_keywords(
        untrusted, list, true, true, [&](const auto& k) { handed.push_back(k); }, [](auto) {});
    ASSERT_EQ(handed.size(), 3u);
    EXPECT_TRUE(handed[1].empty()) << "newly trusted: the watcher starts afresh";
    EXPECT_EQ(handed[2].size(), 3u);
}

TEST(SnippetPaste, TerminalsGetTheirOwnChord) {
    using snippets::PasteKey;
    const struct {
        const char* wm_class;
        PasteKey key;
    } cases[] = {
        {"Gnome-terminal", PasteKey::CtrlShiftV},
        {"konsole", PasteKey::CtrlShiftV},
        {"Alacritty", PasteKey::CtrlShiftV},
        {"kitty", PasteKey::CtrlShiftV},
        {"URxvt", PasteKey::CtrlAltV},
        {"urxvt", PasteKey::CtrlAltV},
        {"rxvt", PasteKey::CtrlAltV},
        {"rxvt-unicode", PasteKey::CtrlAltV},
        {"XTerm", PasteKey::ShiftInsert},
        {"xterm", PasteKey::ShiftInsert},
        {"UXTerm", PasteKey::ShiftInsert},
        {"firefox-esr", PasteKey::CtrlV},
        {"Gedit", PasteKey::CtrlV},
        {"", PasteKey::CtrlV},
        {"terminal-notes", PasteKey::CtrlV},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.wm_class);
        EXPECT_EQ(snippets::paste_key(c.wm_class), c.key);
    }
}

TEST(SnippetFeed, DeleteCountIsTheTrimmedKeywordsCharacters) {
    EXPECT_EQ(snippets::characters(snippets::trimmed_keyword("  ;café \t")), 5u);
    EXPECT_EQ(snippets::characters(snippets::trimmed_keyword(";date")), 5u);
}

}  // namespace
