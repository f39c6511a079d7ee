// The typed-keyword watcher on a private X server: text typed with xdotool
// (XTest, like any keyboard) reaches the keyword buffer; keys this process
// posts itself don't.
#include <gtest/gtest.h>

#include <QStandardPaths>
#include <vector>

#include "native/tl_snippets.h"
#include "native/tl_x11.h"
#include "support/wait_for.h"
#include "support/x_server.h"

namespace {

using testing_support::wait_for;
using testing_support::XServer;

std::vector<uint64_t> matches;

void matched(uint64_t index) {
    matches.push_back(index);
}

void type(const char* text) {
    XServer::run("xdotool", {"type", "--delay", "20", text});
}

TEST(X11TypedKeywords, XdotoolTypingMatchesKeywordsByTheBoundaryRule) {
    if (QStandardPaths::findExecutable("xdotool").isEmpty())
        GTEST_SKIP() << "needs xdotool";
    if (!XServer::shared().running())
        GTEST_SKIP() << XServer::shared().why();
    tl_snippets_watch(";sig\naddr\n\nzz", &matched);
    ASSERT_TRUE(wait_for([] { return tl_snippets_watching() != 0; }));

    type("x;sig");
    ASSERT_TRUE(wait_for([] { return matches.size() == 1; }, 20000));
    EXPECT_EQ(matches[0], 0u);  // starts with a non-letter: matches after a letter too
    type("myaddr");             // a letter stands before the keyword: nothing
    type(" addr");
    ASSERT_TRUE(wait_for([] { return matches.size() == 2; }, 20000));
    EXPECT_EQ(matches[1], 1u);

    // Our own BackSpace is not seen: "ad" + "dr" still makes "addr".
    type(" ad");
    ASSERT_TRUE(tl_type_backspaces(1));
    type("dr");
    ASSERT_TRUE(wait_for([] { return matches.size() == 3; }, 20000));
    EXPECT_EQ(matches[2], 1u);

    // A typed BackSpace drops one unit; an arrow clears the buffer.
    type(" adx");
    XServer::run("xdotool", {"key", "BackSpace"});
    type("dr");
    ASSERT_TRUE(wait_for([] { return matches.size() == 4; }, 20000));
    type(" ad");
    XServer::run("xdotool", {"key", "Left"});
    type("dr zz");  // "dr" alone is no keyword; "zz" after a space is
    ASSERT_TRUE(wait_for([] { return matches.size() == 5; }, 20000));
    EXPECT_EQ(matches, (std::vector<uint64_t>{0, 1, 1, 1, 3}));

    // A key held past the repeat delay repeated on screen but not in the
    // buffer: the buffer starts afresh, so ";a" + held BackSpace + "b" is no ";ab".
    tl_snippets_watch(";ab\nzz", &matched);
    matches.clear();
    type(" ;aQ");
    XServer::run("xdotool", {"keydown", "BackSpace", "sleep", "0.6", "keyup", "BackSpace"});
    type("b zz");
    ASSERT_TRUE(wait_for([] { return !matches.empty(); }, 20000));
    EXPECT_EQ(matches, (std::vector<uint64_t>{1}));

    // Keywords all empty: the watcher stops.
    tl_snippets_watch("\n", &matched);
    EXPECT_TRUE(wait_for([] { return tl_snippets_watching() == 0; }));
}

}  // namespace
