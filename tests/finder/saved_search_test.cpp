// Smart Folders: the raw query written for a search text and its chips, how
// the query is read back into alternatives, the name and file a saved search
// gets, and a saved file read back as the query and its folder.
#include "finder/places/saved_search.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <set>

#include "chips_fixture.h"
#include "finder/places/metadata_query.h"
#include "finder/places/sidebar_places.h"
#include "kestrin/fs.h"
#include "settings/global.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"

namespace finder::places {
namespace {

using finder::testing::chips;
using testing_support::TempDir;

TEST(RawQuery, ExactStrings) {
    struct Case {
        std::string text;
        filters::Filters f;
        std::string want;
    };
    const std::string report = R"((kMDItemDisplayName == "*report*"cd) || (kMDItemTextContent == "report"cd))";
    const Case cases[] = {
        {"report", {}, report},
        {"report", chips(5, 0, 4),
         "(" + report +
             R"() && (kMDItemContentTypeTree == "com.adobe.pdf") && kMDItemFSContentChangeDate >= $time.today)"},
        {"", chips(8, 5, 3),
         R"((kMDItemContentTypeTree == "public.archive" || kMDItemContentTypeTree == "com.apple.disk-image") && kMDItemFSSize > 1000000000)"},
        {"ab\"c", {}, R"((kMDItemDisplayName == "*abc*"cd) || (kMDItemTextContent == "abc"cd))"},
        {"", {}, R"((kMDItemDisplayName == "**"cd) || (kMDItemTextContent == ""cd))"},
        {"   ", chips(0, 5, 4), R"((kMDItemContentTypeTree == "public.folder"))"},
        // Chip terms come kind, date, size; the name term keeps the untrimmed text.
        {" x ", chips(4, 4, 1),
         R"(((kMDItemDisplayName == "* x *"cd) || (kMDItemTextContent == " x "cd)) && (kMDItemContentTypeTree == "public.text" || kMDItemContentTypeTree == "public.composite-content" || kMDItemContentTypeTree == "com.adobe.pdf") && kMDItemFSContentChangeDate < $time.today(-365) && (kMDItemFSSize >= 1000000 && kMDItemFSSize <= 100000000))"},
        {"q", chips(12, 2, 0),
         R"(((kMDItemDisplayName == "*q*"cd) || (kMDItemTextContent == "q"cd)) && kMDItemFSContentChangeDate >= $time.today(-30) && kMDItemFSSize < 1000000)"},
        // A backslash is doubled, so a trailing one can't swallow the closing quote.
        {"dir\\", {}, R"((kMDItemDisplayName == "*dir\\*"cd) || (kMDItemTextContent == "dir\\"cd))"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(raw_query(c.text, c.f), c.want);
    }
}

TEST(MetadataQueryParse, AlternativesOfWrittenQueries) {
    const std::int64_t now = 1'700'000'000;
    // Name or content, each with the chips' conditions.
    auto q = MetadataQuery::parse(raw_query("dir\\", chips(5, 5, 2)), now);
    ASSERT_TRUE(q);
    ASSERT_EQ(q->alternatives().size(), 2u);
    const auto& name = q->alternatives()[0];
    EXPECT_EQ(name.names, std::vector<std::string>{"*dir\\\\*"});  // escaped backslash kept for the pattern
    EXPECT_EQ(name.exts, std::set<std::string>{"pdf"});
    EXPECT_EQ(name.size_lo, 100000001u);
    const auto& content = q->alternatives()[1];
    EXPECT_EQ(content.content, "dir\\");
    EXPECT_TRUE(content.names.empty());

    // The kinds of one chip merge into one extension set; dates become local midnights.
    q = MetadataQuery::parse(raw_query("", chips(8, 1, 4)), now);
    ASSERT_TRUE(q);
    ASSERT_EQ(q->alternatives().size(), 1u);
    const auto& t = q->alternatives()[0];
    ASSERT_TRUE(t.exts);
    EXPECT_TRUE(t.exts->count("zip") && t.exts->count("dmg") && t.exts->count("iso"));
    EXPECT_EQ(t.from, local_day_start(now, -7));
    EXPECT_EQ(t.to, INT64_MAX);

    // Folders and a size range of the "1 to 100 MB" chip.
    q = MetadataQuery::parse(raw_query("", chips(0, 5, 1)), now);
    ASSERT_TRUE(q);
    ASSERT_EQ(q->alternatives().size(), 1u);
    EXPECT_EQ(q->alternatives()[0].folders, true);
    EXPECT_EQ(q->alternatives()[0].size_lo, 1000000u);
    EXPECT_EQ(q->alternatives()[0].size_hi, 100000000u);
}

TEST(MetadataQueryParse, RefusesWhatItCantAnswer) {
    const char* refused[] = {
        R"(kMDItemAuthors == "ana")",                        // unknown attribute
        R"(kMDItemDisplayName == "open)",                    // string never closed
        R"(kMDItemDisplayName != "x"cd)",                    // operator not read for names
        R"(kMDItemContentTypeTree == "com.example.thing")",  // unknown content type
        R"((kMDItemFSSize > 5)",                             // unbalanced parenthesis
        R"(kMDItemFSContentChangeDate >= $time.now)",        // another time form
        R"(kMDItemFSSize > 5 || )",                          // dangling operator
        "",
    };
    for (const char* text : refused) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(MetadataQuery::parse(text, 0));
    }
    // Contradictions parse but hold no alternative.
    auto q = MetadataQuery::parse(R"(kMDItemFSSize < 10 && kMDItemFSSize > 20)", 0);
    ASSERT_TRUE(q);
    EXPECT_TRUE(q->alternatives().empty());
}

TEST(SavedSearchPlan, NamesAndFreeFiles) {
    std::set<std::string> existing{"/s/Q3Q4 plan.savedSearch"};
    auto taken = [&](const std::string& p) { return existing.count(p) > 0; };

    EXPECT_FALSE(plan_saved_search("  ", {}, std::nullopt, "/s", taken));

    auto plan = plan_saved_search(" Q3/Q4: plan ", {}, std::string("/h/Work"), "/s", taken);
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->name, "Q3Q4 plan");
    EXPECT_EQ(plan->file, "/s/Q3Q4 plan 2.savedSearch");
    EXPECT_EQ(plan->query, raw_query("Q3/Q4: plan", {}));
    EXPECT_EQ(plan->scope, "/h/Work");

    plan = plan_saved_search("", chips(1, 0, 4), std::nullopt, "/s", taken);
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->name, "Images, Today");
    EXPECT_EQ(plan->file, "/s/Images, Today.savedSearch");
    EXPECT_FALSE(plan->scope);
}

TEST(SplitSavedSearch, QueryThenFolders) {
    EXPECT_EQ(split_saved_search("q\r\n/a\n/b c"), (SavedQuery{"q", {"/a", "/b c"}}));
    EXPECT_EQ(split_saved_search("q"), (SavedQuery{"q", {}}));
    EXPECT_FALSE(split_saved_search(""));
    EXPECT_FALSE(split_saved_search("\n/a"));
}

class SaveSearch : public ::testing::Test {
protected:
    void SetUp() override {
        env_.set("HOME", dir_.path());
        env_.set("TOLVANE_SETTINGS", dir_ / "settings");
        settings::install(settings::Settings{});
    }
    void TearDown() override {
        settings::wait_for_saves();
        QCoreApplication::processEvents();
    }
    testing_support::EnvGuard env_;
    TempDir dir_;
};

TEST_F(SaveSearch, WritesReadsBackAndAddsToTheSidebar) {
    const std::string folder = dir_.mkdir("Work");
    auto notice = save_search("report", chips(5, 0, 4), folder);
    ASSERT_TRUE(notice);
    EXPECT_EQ(*notice, "Saved \u201creport\u201d as a Smart Folder in the sidebar.");
    const std::string file = dir_ / "settings/Saved Searches/report.savedSearch";
    EXPECT_EQ(read_saved_search(file), (SavedQuery{raw_query("report", chips(5, 0, 4)), {folder}}));

    // The same search again, of everything: a second file; no folder is read back.
    notice = save_search("report", chips(5, 0, 4), std::nullopt);
    EXPECT_EQ(*notice, "Saved \u201creport\u201d as a Smart Folder in the sidebar.");
    const std::string second = dir_ / "settings/Saved Searches/report 2.savedSearch";
    EXPECT_EQ(read_saved_search(second), (SavedQuery{raw_query("report", chips(5, 0, 4)), {}}));
    auto text = kestrin::fs::read_file(second);
    ASSERT_TRUE(text.ok());
    EXPECT_NE(text->find("<string>kMDQueryScopeComputer</string>"), std::string::npos);

    std::vector<std::string> favorites;
    for (const auto& f : favorite_list(settings::current(), Environment::current()))
        favorites.push_back(f.path);
    EXPECT_NE(std::find(favorites.begin(), favorites.end(), file), favorites.end());
    EXPECT_NE(std::find(favorites.begin(), favorites.end(), second), favorites.end());

    EXPECT_FALSE(save_search(" ", {}, folder));  // nothing to save
}

}  // namespace
}  // namespace finder::places
