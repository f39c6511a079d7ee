// The item pieces as data: git badges, Location texts, row heights, fitted
// columns, cell texts and selection runs.
#include "item_views/pieces.h"

#include <gtest/gtest.h>

#include <set>

#include "style/color.h"

namespace item_views {
namespace {

TEST(GitBadge, FirstSetBitOfThePrecedenceTableDecides) {
    const struct {
        const char* what;
        std::uint8_t status;
        char letter;  // 0: no badge
        unsigned rgb;
    } cases[] = {
        {"nothing", 0x00, 0, 0},
        {"conflicted and modified", 0x81, '!', 0xFF453A},
        {"untracked", 0x20, 'U', 0x30D158},
        {"untracked beats ignored", 0x60, 'U', 0x30D158},
        {"ignored", 0x40, 0, 0},
        {"ignored beats modified", 0x41, 0, 0},
        {"modified", 0x01, 'M', 0xFF9F0A},
        {"modified and staged", 0x03, 'M', 0xFF9F0A},
        {"added", 0x04, 'A', 0x30D158},
        {"renamed", 0x08, 'R', 0x0A84FF},
        {"deleted", 0x10, 'D', 0xFF453A},
        {"staged only", 0x02, 'S', 0x30D158},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto badge = git_badge(c.status);
        if (!c.letter) {
            EXPECT_FALSE(badge);
            continue;
        }
        ASSERT_TRUE(badge);
        EXPECT_EQ(badge->letter, c.letter);
        EXPECT_EQ(badge->color, style::hex(c.rgb));
    }
}

TEST(Location, ShortensTheHomeFolderOnly) {
    const struct {
        const char* path;
        const char* want;
    } cases[] = {
        {"/home/ann/notes.txt", "~"},
        {"/home/ann/Documents/a.txt", "~/Documents"},
        {"/home/ann/Documents/deep/x/", "~/Documents/deep"},
        {"/home/annex/a.txt", "/home/annex"},
        {"/opt/app/bin", "/opt/app"},
        {"/top", "/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(location(c.path, "/home/ann/"), c.want);
    }
    EXPECT_EQ(location("/home/ann/x", "/"), "/home/ann");
}

TEST(RowHeight, TextPlusSevenAtLeastTwenty) {
    EXPECT_EQ(row_height(13), 20);
    EXPECT_EQ(row_height(10), 20);
    EXPECT_EQ(row_height(16), 23);
}

TEST(FittingColumns, APrefixEndedByTheFirstColumnThatDoesNotFit) {
    using settings::Column;
    const std::vector<settings::ColumnWidth> columns{
        {Column::DateModified, 170}, {Column::Size, 80}, {Column::Kind, 150}, {Column::Tags, 10}};
    auto names = [](const std::vector<settings::ColumnWidth>& list) {
        std::vector<Column> out;
        for (const auto& c : list)
            out.push_back(c.column);
        return out;
    };
    // Room = area - 180 - 38 - 24 (- 220 with Location).
    EXPECT_EQ(names(fitting_columns(242 + 170 + 80 + 150 + 10, columns, false)),
              (std::vector<Column>{Column::DateModified, Column::Size, Column::Kind, Column::Tags}));
    EXPECT_EQ(names(fitting_columns(242 + 170 + 80, columns, false)),
              (std::vector<Column>{Column::DateModified, Column::Size}))
        << "Kind does not fit, so the narrow Tags column after it is left out too";
    EXPECT_TRUE(fitting_columns(242 + 169, columns, false).empty());
    EXPECT_TRUE(fitting_columns(242 + 170 + 80, columns, true).empty()) << "the Location column takes 220";
    EXPECT_TRUE(fitting_columns(1000, {}, false).empty());
}

TEST(ColumnTitles, TitlesAndSortKeys) {
    EXPECT_EQ(column_title(settings::Column::DateLastOpened), "Date Last Opened");
    EXPECT_EQ(column_sort_key(settings::Column::DateModified), listing::SortKey::Modified);
    EXPECT_EQ(column_sort_key(settings::Column::Kind), listing::SortKey::Kind);
    EXPECT_FALSE(column_sort_key(settings::Column::Tags));
}

TEST(CellText, SizesDatesAndTags) {
    listing::Entry folder;
    folder.path = "/f/sub";
    folder.is_dir = true;
    listing::Entry file;
    file.path = "/f/a.txt";
    file.size = 0;
    file.tags = {{"Red", 6}, {"work", 0}};
    listing::FolderSizes sizes{{"/f/sub", 1500}};
    EXPECT_EQ(cell_text(folder, settings::Column::Size, sizes), "2 KB");
    EXPECT_EQ(cell_text(folder, settings::Column::Size, {}), "--");
    // Without a size, a folder shows how many items it holds.
    EXPECT_EQ(cell_text(folder, settings::Column::Size, {}, {{"/f/sub", 1204}}), "1,204 items");
    EXPECT_EQ(cell_text(folder, settings::Column::Size, {}, {{"/f/sub", 1}}), "1 item");
    EXPECT_EQ(cell_text(folder, settings::Column::Size, sizes, {{"/f/sub", 3}}), "2 KB") << "a size comes first";
    EXPECT_EQ(cell_text(file, settings::Column::Size, sizes), "Zero bytes");
    EXPECT_EQ(cell_text(file, settings::Column::DateAdded, sizes), "--");
    EXPECT_EQ(cell_text(file, settings::Column::DateLastOpened, sizes), "--");
    EXPECT_EQ(cell_text(file, settings::Column::Tags, sizes), "Red, work");
    EXPECT_EQ(cell_text(folder, settings::Column::Tags, sizes), "");
}

TEST(RunEdges, AdjacentSelectedRowsFormOneBlock) {
    const std::set<std::size_t> selected{1, 2, 3, 5};
    auto is = [&](std::size_t i) { return selected.count(i) > 0; };
    const struct {
        std::size_t index;
        bool starts, ends;
    } cases[] = {{0, true, true},  {1, true, false}, {2, false, false},
                 {3, false, true}, {5, true, true},  {4, true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        const RunEdges e = run_edges(c.index, 6, is);
        EXPECT_EQ(e.starts, c.starts);
        EXPECT_EQ(e.ends, c.ends);
    }
}

}  // namespace
}  // namespace item_views
