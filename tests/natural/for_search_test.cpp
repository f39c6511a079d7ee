#include "natural/for_search.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "search/fixture.h"
#include "support/env_guard.h"

namespace natural {
namespace {

TEST(ForSearch, TheFacadeTranslatesPlainWords) {
    search::set_translator(for_search());
    auto plain = search::translate("huge videos from last month in downloads", std::chrono::system_clock::now());
    auto none = search::translate("quarterly report", std::chrono::system_clock::now());
    search::set_translator(nullptr);
    ASSERT_TRUE(plain.has_value());
    EXPECT_EQ(plain->query, "size:>1gb type:video mtime:<30d in:~/Downloads");
    EXPECT_EQ(plain->explanation, "Huge videos in Downloads · changed in the last month");
    EXPECT_EQ(plain->order, 0);
    EXPECT_FALSE(none.has_value());
}

TEST(ForSearch, QuickOpenSearchesTheTranslatedQuery) {
    search::testing::Home h;
    const std::string pdf = h.write("a/invoice_zq.pdf", "1");
    h.write("a/invoice_zq.txt", "2");
    h.start();
    search::set_translator(for_search());
    auto found = h.search->quick_open("invoice_zq pdfs", 10);
    auto plain = h.search->quick_open("invoice_zq", 10);
    search::set_translator(nullptr);
    ASSERT_TRUE(found.ok()) << found.error().text;
    ASSERT_EQ(found->size(), 1u);
    EXPECT_EQ((*found)[0].path, pdf);
    ASSERT_TRUE(plain.ok()) << plain.error().text;
    EXPECT_EQ(plain->size(), 2u);
}

// A place word searches the folder user-dirs.dirs names for it, not the
// English default of the same name.
TEST(ForSearch, PlaceWordsSearchTheUsersFolders) {
    search::testing::Home h;
    h.write("config/user-dirs.dirs",
            "XDG_DOWNLOAD_DIR=\"$HOME/Telechargements\"\n"
            "XDG_VIDEOS_DIR=\"$HOME/Mes Videos\"\n");
    const std::string in_downloads = h.write("Telechargements/bill_zq.pdf", "1");
    h.write("Downloads/bill_zq.pdf", "2");
    const std::string in_videos = h.write("Mes Videos/bill_zq.pdf", "3");
    h.write("Movies/bill_zq.pdf", "4");
    h.start();
    testing_support::EnvGuard env;
    env.set("HOME", h.home);
    env.set("XDG_CONFIG_HOME", h.home + "/config");
    search::set_translator(for_search());
    const struct {
        const char* text;
        std::string want;
    } cases[] = {
        {"bill_zq pdfs in downloads", in_downloads},
        {"bill_zq pdfs in my movies", in_videos},
        {"bill_zq pdfs in videos", in_videos},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto found = h.search->quick_open(c.text, 10);
        ASSERT_TRUE(found.ok()) << found.error().text;
        ASSERT_EQ(found->size(), 1u);
        EXPECT_EQ((*found)[0].path, c.want);
    }
    search::set_translator(nullptr);
}

}  // namespace
}  // namespace natural
