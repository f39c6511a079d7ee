// Pane widths, path crumbs and information rows.
#include "browser_window/pieces.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QWidget>
#include <memory>

namespace browser_window {
namespace {

TEST(PaneWidths, HalvesAfterTheDividerAndTheSidebarAllowance) {
    const struct {
        int w;
        bool sidebar;
        int left, right;
    } cases[] = {
        {1001, false, 500, 500}, {1001, true, 598, 402}, {1002, false, 500, 501},
        {720, true, 457, 262},   {100, true, 196, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + (c.sidebar ? " with sidebar" : ""));
        const PaneWidths p = pane_widths(c.w, c.sidebar);
        EXPECT_EQ(p.left, c.left);
        EXPECT_EQ(p.right, c.right);
    }
}

TEST(PathCrumbs, RootFirst) {
    EXPECT_EQ(path_crumbs("/Volumes/Data/Projects"),
              (std::vector<std::string>{"/", "/Volumes", "/Volumes/Data", "/Volumes/Data/Projects"}));
    EXPECT_EQ(path_crumbs("/"), std::vector<std::string>{"/"});
    EXPECT_EQ(path_crumbs("/a//b/"), (std::vector<std::string>{"/", "/a", "/a//b"}));
    EXPECT_TRUE(path_crumbs("").empty());
}

TEST(InfoRow, LongValueIsCutWhileTheLabelStaysWhole) {
    std::unique_ptr<QWidget> row(info_row("Where", std::string(400, 'x'), Qt::gray));
    row->resize(200, 20);
    row->show();
    auto* label = row->findChild<QLabel*>("info-label");
    auto* value = row->findChild<QLabel*>("info-value");
    ASSERT_TRUE(label && value);
    EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance("Where"));
    EXPECT_LE(label->x() + label->width(), value->x());
    EXPECT_LE(value->x() + value->width(), 200);
    EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(Qt::gray));
}

}  // namespace
}  // namespace browser_window
