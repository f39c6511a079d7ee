// The widths of a tab's main column per pane, and the icon grid's columns.
#include "tab_view/geometry.h"

#include <gtest/gtest.h>

namespace tab_view {
namespace {

TEST(TabWidths, EdgesPerPaneSidebarAndPreview) {
    const struct {
        const char* what;
        float w;
        std::uint8_t pane;
        bool sidebar, preview;
        float left, right, area;
    } cases[] = {
        {"only pane", 1001, 2, false, false, 0, 1001, 1001},
        {"only pane with sidebar", 1001, 2, true, false, 196, 1001, 805},
        {"only pane with preview", 1001, 2, true, true, 196, 1001, 545},
        {"left of two", 1001, 0, false, false, 0, 500, 500},
        {"left of two with sidebar", 1001, 0, true, false, 196, 598, 402},
        {"right of two with sidebar", 1001, 1, true, false, 0, 402, 402},
        {"right of two gets the odd point", 1002, 1, false, false, 0, 501, 501},
        {"preview never shows in a split", 1001, 0, false, true, 0, 500, 500},
        {"too narrow", 150, 0, true, false, 196, 196, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const TabWidths t = tab_widths(c.w, c.pane, c.sidebar, c.preview);
        EXPECT_FLOAT_EQ(t.left, c.left);
        EXPECT_FLOAT_EQ(t.right, c.right);
        EXPECT_FLOAT_EQ(t.content_width, c.right - c.left);
        EXPECT_FLOAT_EQ(t.area_width, c.area);
    }
    EXPECT_FALSE(tab_widths(1001, 1, true, false).sidebar) << "the right pane never has a sidebar";
}

TEST(GridColumns, CellWidthIsIconPlus44AtLeast90) {
    EXPECT_EQ(grid_columns(452, 64), 4u);
    EXPECT_EQ(grid_columns(100, 64), 1u);
    EXPECT_EQ(grid_columns(0, 64), 1u);
    EXPECT_EQ(grid_columns(196, 16), 2u);
}

}  // namespace
}  // namespace tab_view
