// The Notes section as the producer lists it: the hint row of a bare
// request, the Add to Notes row of a prefix and its text, and the queries
// that only look like note requests.

#include <gtest/gtest.h>

#include "quick_panel/producer.h"
#include "quick_panel_producer/fixture.h"

namespace quick_panel {
namespace {

using testing::Fixture;
using testing::rows_of;
using testing::section_of;
using testing::titles;

std::vector<const commands::Command*> notes_rows(const Output& out) {
    std::vector<const commands::Command*> found;
    for (std::size_t i = 0; i < out.items.size(); ++i)
        if (section_of(out, i) == "Notes")
            if (const auto* c = out.items[i].as<Item::Command>())
                found.push_back(&c->command);
    return found;
}

TEST(NotesSection, RowsForNoteRequests) {
    const std::string hint = "Type what it says: “note buy milk”";
    struct Case {
        const char* query;
        const char* title;
        const char* subtitle;
        commands::Run run;
    };
    const Case cases[] = {
        {"note", "New Note", hint.c_str(), commands::Run::Ask{"note "}},
        {"  New Note ", "New Note", hint.c_str(), commands::Run::Ask{"note "}},
        {"take a note", "New Note", hint.c_str(), commands::Run::Ask{"note "}},
        {"JOT", "New Note", hint.c_str(), commands::Run::Ask{"note "}},
        {"note buy milk", "Add to Notes: “buy milk”", "Into your notes", commands::Run::AddNote{"buy milk"}},
        {"Note: Buy Milk", "Add to Notes: “Buy Milk”", "Into your notes", commands::Run::AddNote{"Buy Milk"}},
        {"note to self call mum", "Add to Notes: “call mum”", "Into your notes", commands::Run::AddNote{"call mum"}},
        {"Add a note   Pick up Ünal\u3000", "Add to Notes: “Pick up Ünal”", "Into your notes",
         commands::Run::AddNote{"Pick up Ünal"}},
        {"jot down 3 < 4 & \"x\"", "Add to Notes: “3 < 4 & \"x\"”", "Into your notes",
         commands::Run::AddNote{"3 < 4 & \"x\""}},
        {"NOTE:   Door code 4521", "Add to Notes: “Door code 4521”", "Into your notes",
         commands::Run::AddNote{"Door code 4521"}},
    };
    Fixture f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        const Output out = f.run(c.query);
        const auto rows = notes_rows(out);
        ASSERT_EQ(rows.size(), 1u) << "sections: " << ::testing::PrintToString(titles(out));
        EXPECT_EQ(rows[0]->title, c.title);
        EXPECT_EQ(rows[0]->subtitle, c.subtitle);
        EXPECT_EQ(rows[0]->run, c.run);
        EXPECT_EQ(rows[0]->kind, "Notes");
        EXPECT_EQ(rows[0]->confirm, std::nullopt);
        EXPECT_EQ(rows[0]->key, std::nullopt);
        EXPECT_EQ(rows[0]->icon, (commands::Icon{commands::Icon::Symbol{0xffcc00, "note.text"}}));
    }
}

TEST(NotesSection, LookalikesGiveNoSection) {
    Fixture f;
    for (const char* query : {"notebook", "notes", "note:", "make a note: door code", "jotting", "keynote buy milk", "my note buy milk"}) {
        SCOPED_TRACE(query);
        EXPECT_TRUE(rows_of(f.run(query), "Notes").empty()) << ::testing::PrintToString(titles(f.run(query)));
    }
}

// The answer comes before the closing sections' search rows.
TEST(NotesSection, ComesBeforeTheClosingSections) {
    Fixture f;
    const auto shown = titles(f.run("note buy milk"));
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.front(), "Notes") << ::testing::PrintToString(shown);
}

}  // namespace
}  // namespace quick_panel
