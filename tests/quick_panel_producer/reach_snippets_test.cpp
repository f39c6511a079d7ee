// The producer's "Phone" and "Snippets" sections.
#include <gtest/gtest.h>

#include "quick_panel_producer/fixture.h"

namespace {

using namespace quick_panel;
using namespace quick_panel::testing;
using Strings = std::vector<std::string>;

bool has(const Strings& titles, const std::string& title) {
    return std::find(titles.begin(), titles.end(), title) != titles.end();
}

TEST(PhoneSection, NumbersAndRequests) {
    Fixture f;
    const struct {
        const char* query;
        bool phone;
        std::size_t rows;
    } cases[] = {
        {"(030) 123-4567", true, 2},  {"+49 30 1234567", true, 2},   {"0301234567", true, 2},
        {"3012345678", false, 0},  // a bare run of digits reads as a number to calculate
        {"2024-05-01", false, 0},  // a date, not a number
        {"call 2024-05-01", true, 1}, {"text +49 171 555", true, 1}, {"facetime 030 1234567", false, 0},
        {"call mom", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        const Output out = f.run(c.query);
        EXPECT_EQ(has(titles(out), "Phone"), c.phone);
        EXPECT_EQ(rows_of(out, "Phone").size(), c.rows);
    }
    const Output out = f.run("call (030) 123-4567");
    EXPECT_EQ(rows_of(out, "Phone"), Strings{"Call (030) 123-4567"});
    const Item::Command* command = nullptr;
    for (std::size_t i = 0; i < out.items.size(); ++i)
        if (section_of(out, i) == "Phone")
            command = out.items[i].as<Item::Command>();
    ASSERT_NE(command, nullptr);
    ASSERT_NE(command->command.run.as<commands::Run::OpenUrl>(), nullptr);
    EXPECT_EQ(command->command.run.as<commands::Run::OpenUrl>()->address, "tel:0301234567");
}

TEST(SnippetsSection, FourBestBeforeTheFiles) {
    Fixture f;
    Extra extra;
    for (int i = 0; i < 5; ++i)
        extra.snippets.push_back({"Reply " + std::to_string(i), ";r" + std::to_string(i), "text"});
    extra.snippets.push_back({"Other", "replyall", "x"});
    const Output out = f.run("reply", extra);
    EXPECT_TRUE(has(titles(out), "Snippets"));
    EXPECT_EQ(rows_of(out, "Snippets"), (Strings{"Other", "Reply 0", "Reply 1", "Reply 2"}))
        << "keyword prefix 90 beats name prefix 80; four rows";
    EXPECT_EQ(titles(out).back(), "Web");
}

}  // namespace
