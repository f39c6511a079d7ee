// The filter chips' record: labels and `said`, name-search terms, content
// predicates at their boundaries, and the chips' menus.
#include "finder/filters.h"

#include <gtest/gtest.h>

namespace finder::filters {
namespace {

Filters make(std::uint8_t kind, std::uint8_t date, std::uint8_t size) {
    Filters f;
    f.kind = kind;
    f.date = date;
    f.size = size;
    return f;
}

TEST(FilterChips, SaidTermsAndPredicates) {
    struct Case {
        Filters f;
        std::string said, terms, predicates;
    };
    const std::vector<Case> cases = {
        {Filters{}, "", "", ""},
        {make(1, 0, kAnySize), "Images, Today", "type:image mtime:<3600s",
         "kMDItemContentTypeTree == \"public.image\" && kMDItemFSContentChangeDate >= $time.today"},
        {make(4, kAnyDate, kAnySize), "Documents", "type:doc",
         "(kMDItemContentTypeTree == \"public.text\" || kMDItemContentTypeTree == \"public.composite-content\" || "
         "kMDItemContentTypeTree == \"com.adobe.pdf\")"},
        {make(5, kAnyDate, kAnySize), "PDFs", "ext:pdf", "kMDItemContentTypeTree == \"com.adobe.pdf\""},
        {make(kAnyKind, 4, 1), "Over a Year Ago, 1 to 100 MB", "mtime:>1y size:1mb..100mb",
         "kMDItemFSContentChangeDate < $time.today(-365) && (kMDItemFSSize >= 1000000 && kMDItemFSSize <= "
         "100000000)"},
        {make(7, 3, 0), "Spreadsheets, Past Year, Under 1 MB", "ext:xls,xlsx,numbers,csv mtime:<1y size:<1mb",
         "kMDItemContentTypeTree == \"public.spreadsheet\" && kMDItemFSContentChangeDate >= $time.today(-365) && "
         "kMDItemFSSize < 1000000"},
        {make(8, 2, 2), "Archives, Past 30 Days, Over 100 MB", "type:archive mtime:<30d size:>100mb",
         "(kMDItemContentTypeTree == \"public.archive\" || kMDItemContentTypeTree == \"com.apple.disk-image\") && "
         "kMDItemFSContentChangeDate >= $time.today(-30) && kMDItemFSSize > 100000000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.said.empty() ? "none" : c.said);
        EXPECT_EQ(c.f.said(), c.said);
        EXPECT_EQ(c.f.terms(3600), c.terms);
        EXPECT_EQ(c.f.predicates(), c.predicates);
        EXPECT_EQ(c.f.any(), !c.said.empty());
    }
    // Today right at midnight still searches one second back.
    EXPECT_EQ(make(kAnyKind, 0, kAnySize).terms(0), "mtime:<1s");
    EXPECT_EQ(make(kAnyKind, 0, kAnySize).terms(7), "mtime:<7s");
}

TEST(FilterChips, MenusAndChoices) {
    const Filters f = make(kAnyKind, 1, 3);
    const auto date = chip_menu(f, Chip::Date);
    std::vector<std::string> titles;
    for (const auto& item : date)
        titles.push_back(item.title);
    EXPECT_EQ(titles, (std::vector<std::string>{"Any Time", "", "Today", "Past 7 Days", "Past 30 Days", "Past Year", "",
                                                "Over a Year Ago"}));
    EXPECT_FALSE(date[0].checked);
    EXPECT_TRUE(date[3].checked);
    EXPECT_EQ(date[3].tag, 2);
    EXPECT_EQ(date[7].tag, 5);

    const auto kind = chip_menu(f, Chip::Kind);
    ASSERT_EQ(kind.size(), 14u);
    EXPECT_EQ(kind[0], (MenuItem{"Any Kind", 0, true}));
    EXPECT_EQ(kind[13], (MenuItem{"Fonts", 12, false}));
    const auto size = chip_menu(f, Chip::Size);
    EXPECT_EQ(size.back(), (MenuItem{"Over 1 GB", 4, true}));

    struct Case {
        Chip chip;
        int tag;
        std::uint8_t value;
    };
    for (const Case c : {Case{Chip::Kind, 0, kAnyKind}, Case{Chip::Kind, 1, 0}, Case{Chip::Kind, 12, 11},
                         Case{Chip::Kind, 13, kAnyKind}, Case{Chip::Date, 5, 4}, Case{Chip::Date, 6, kAnyDate},
                         Case{Chip::Size, 4, 3}, Case{Chip::Size, -1, kAnySize}}) {
        SCOPED_TRACE(::testing::Message() << int(c.chip) << " tag " << c.tag);
        EXPECT_EQ(value_for_tag(c.chip, c.tag), c.value);
    }
    Filters g = f;
    g.set(Chip::Kind, 99);
    EXPECT_EQ(g.kind, kAnyKind) << "out of range means any";
    g.set(Chip::Kind, 10);
    EXPECT_TRUE(g.is_set(Chip::Kind));
    EXPECT_EQ(value_symbol(Chip::Kind, 10), "chevron.left.forwardslash.chevron.right");
    EXPECT_EQ(value_symbol(Chip::Date, 0), "calendar");
    EXPECT_EQ(chip_info(Chip::Size).id, "filter-size");
}

}  // namespace
}  // namespace finder::filters
