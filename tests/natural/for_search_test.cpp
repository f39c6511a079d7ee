#include "natural/for_search.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "search/fixture.h"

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

}  // namespace
}  // namespace natural
