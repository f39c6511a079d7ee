// The producer's "Snippets" section.
#include <gtest/gtest.h>

#include "quick_panel_producer/fixture.h"

namespace {

using namespace quick_panel;
using namespace quick_panel::testing;
using Strings = std::vector<std::string>;

bool has(const Strings& titles, const std::string& title) {
    return std::find(titles.begin(), titles.end(), title) != titles.end();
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
