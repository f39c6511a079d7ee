// Every symbol the launcher draws on a row's tile or in its ⌘K list is one the
// symbol table knows: a name it lacks draws an empty tile. The rows come from
// the command catalogue, the result producer and the to-do row builder, read
// as the panel view reads them (quick_panel::tile).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/catalog.h"
#include "quick_panel/calendar_rows.h"
#include "quick_panel/rows.h"
#include "quick_panel_producer/fixture.h"
#include "style/symbols.h"

namespace quick_panel {
namespace {

using testing::Fixture;
using testing::section_of;

// The rows of `items` whose tile symbol the table can't draw, as
// "title: symbol"; rows without a tile are left out.
std::vector<std::string> undrawn(const Items& items) {
    std::vector<std::string> out;
    for (const Item& item : items)
        if (const auto t = tile(item); t && !style::symbol_file(t->symbol))
            out.push_back(title(item) + ": \"" + std::string(t->symbol) + "\"");
    return out;
}

TEST(RowSymbols, EveryCatalogueCommandIsDrawn) {
    for (const bool status_icon : {true, false}) {
        const commands::CatalogInputs in{"Trash", "/home/u", true, status_icon, {}, {}};
        Items rows;
        for (const auto& entry : commands::catalog(in)) {
            SCOPED_TRACE(entry.command.title);
            ASSERT_TRUE(std::holds_alternative<commands::Icon::Symbol>(entry.command.icon.value));
            rows.push_back(Item::Command{entry.command});
        }
        EXPECT_EQ(undrawn(rows), std::vector<std::string>{});
    }
}

// Queries whose sections bring answer, command, hint, waiting and card rows,
// each with the section that must show up for the case to count.
TEST(RowSymbols, EveryProducedRowIsDrawn) {
    Fixture fx;
    fx.sources.clipboard = [] { return std::optional<std::string>("one two three"); };
    const struct {
        const char* query;
        const char* section;
    } cases[] = {
        {"12 +", "Calculator"},
        {"tip", "Bill"},
        {"pick", "Pick"},
        {"days until", "Date"},
        {"time in", "World Clock"},
        {"track", "Track Package"},
        {"2 cups flour in", "Kitchen"},
        {"12 km in mi", "Calculator"},
        {"tip 15% on 60", "Bill"},
        {"random number between 1 and 10", "Random Number"},
        {"flip a coin", "Coin Flip"},
        {"roll a die", "Dice"},
        {"spell accomodate", "Spelling"},
        {"word count", "Word Count"},
        {"translate good morning to french", "Translation"},
        {"weather in london", "Weather"},
        {"1Z999AA10123456784", "Track Package"},
        {"encode base64", "Commands"},
        {"lock", "Commands"},
        {"accessibility", "Commands"},
        {"todo", "To-Do"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        const Output out = fx.run(c.query);
        bool shown = false;
        for (std::size_t i = 0; i < out.items.size(); ++i)
            shown = shown || (section_of(out, i) == c.section && tile(out.items[i]));
        EXPECT_TRUE(shown) << "no row with a tile under " << c.section;
        EXPECT_EQ(undrawn(out.items), std::vector<std::string>{});
    }
}

TEST(RowSymbols, FetchedToDoRowsAreDrawn) {
    constexpr std::int64_t kNow = 1773298800;
    const std::string lines = "t1\tStand up\t" + std::to_string(kNow - 3600) + "\t1\tWork\n" + "t2\tLater\t" +
                              std::to_string(kNow + 3600) + "\t1\t\n" + "t3\tSome day\t-1\t0\tHome\n";
    for (const auto& due : {std::optional<std::string>(lines), std::optional<std::string>()}) {
        const Items rows = todo_rows(due, {kNow, "offset:3600", "en_US"},
                                     [](const Todo& t) { return commands::Run(commands::Run::Copy{t.id}); });
        ASSERT_FALSE(rows.empty());
        EXPECT_EQ(undrawn(rows), std::vector<std::string>{});
    }
}

TEST(RowSymbols, EveryActionOfTheActionListIsDrawn) {
    for (int n = 0; n <= static_cast<int>(Act::Unpin); ++n) {
        const std::string_view symbol = action_symbol(static_cast<Act>(n));
        EXPECT_TRUE(style::symbol_file(symbol)) << "action " << n << ": \"" << symbol << "\"";
    }
}

}  // namespace
}  // namespace quick_panel
