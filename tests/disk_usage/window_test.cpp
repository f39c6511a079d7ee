// The Disk Usage window offscreen: scanning and the body's states, the
// chart's hover and clicks, the folder list, keys, the back pill, the item
// menu with its question, and the volume rows.
#include <gtest/gtest.h>

#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QGraphicsOpacityEffect>
#include <algorithm>
#include <filesystem>

#include "disk_usage/window_ui.h"
#include "finder/places/trash_records.h"
#include "listing/format.h"
#include "support/disk_space.h"
#include "support/env_guard.h"
#include "support/tab_reach.h"
#include "support/temp_dir.h"
#include "support/wait_for.h"

namespace disk_usage {
namespace {

using testing_support::du_bytes;
using testing_support::TempDir;
using testing_support::wait_for;

class DiskUsageWindow : public ::testing::Test {
protected:
    void SetUp() override {
        // What goes to the Trash stays in the temp folder.
        env_.set("HOME", t.mkdir("home"));
        env_.set("XDG_DATA_HOME", t / "data-home");
        t.write("root/big/one", std::string(9000, 'x'));
        t.write("root/big/sub/two", std::string(3000, 'y'));
        t.write("root/small.txt", std::string(1000, 'z'));
        DiskUsage::Ports ports;
        ports.volumes = [this] {
            return std::vector<Volume>{{"Root", "/", 100'000'000'000, 50'000'000'000},
                                       {"Fixture", t / "root", 400'000, 4'000, 396'000}};
        };
        ports.open_window = [this](const std::string& folder, const std::string& item) {
            opened.emplace_back(folder, item);
        };
        w = std::make_unique<Window>(std::move(ports));
        w->resize(1080, 720);
        w->show();
        set_menu_shower([this](const std::vector<macos::MenuItem>& rows) -> std::optional<std::int32_t> {
            menus.push_back(rows);
            return choice;
        });
        set_asker([this](const std::string& title, const std::string& detail, const std::string&) {
            questions.push_back(title);
            details.push_back(detail);
            return answer;
        });
    }
    void TearDown() override {
        set_menu_shower({});
        set_asker({});
        w.reset();
    }
    bool settled() {
        auto& m = w->model();
        return !m.scanning() && m.tree && m.tree->path == m.path;
    }
    QWidget* child(const char* name) { return w->findChild<QWidget*>(name); }
    std::string status() { return child("status")->accessibleName().toStdString(); }
    // The centre of a chart position at `distance` from the middle, `turn` clockwise from the top.
    QPoint on_chart(float distance, float turn) {
        auto* chart = child("chart");
        const double a = turn * 2 * M_PI - M_PI / 2;
        return QPoint(static_cast<int>(chart->width() / 2.0 + std::cos(a) * distance),
                      static_cast<int>(chart->height() / 2.0 + std::sin(a) * distance));
    }
    float ring_middle(int ring) {
        const auto g = Geometry::of(w->model().chart_bounds);
        return g.hole + g.ring * (static_cast<float>(ring) - 0.5f);
    }

    TempDir t;
    testing_support::EnvGuard env_;
    std::unique_ptr<Window> w;
    std::vector<std::pair<std::string, std::string>> opened;
    std::vector<std::vector<macos::MenuItem>> menus;
    std::vector<std::string> questions;
    std::vector<std::string> details;
    std::optional<std::int32_t> choice;
    bool answer = false;
};

TEST_F(DiskUsageWindow, ScansThenShowsChartListAndStatus) {
    w->model().show(t / "root");
    EXPECT_TRUE(w->model().scanning() || settled());
    ASSERT_TRUE(wait_for([&] { return settled(); }));
    QApplication::processEvents();
    EXPECT_EQ(w->windowTitle(), "Disk Usage");
    EXPECT_EQ(status().rfind("Scanned in ", 0), 0u) << status();
    // At the volume's root the back pill is dimmed and the used space beyond
    // the scanned total is named.
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(child("back")->graphicsEffect());
    ASSERT_NE(effect, nullptr);
    EXPECT_DOUBLE_EQ(effect->opacity(), 0.4);
    EXPECT_NE(status().find("not counted"), std::string::npos);
    EXPECT_TRUE(child("chart")->isVisible());
    EXPECT_TRUE(child("usage-list")->isVisible());
    ASSERT_NE(child("crumb0"), nullptr);
    EXPECT_EQ(child("crumb0")->accessibleName(), "root");  // the mount point's name

    // Hovering ring 1 at twelve o'clock names "big", the largest.
    QTest::mouseMove(child("chart"), on_chart(ring_middle(1), 0.1f));
    EXPECT_EQ(w->model().hover, t / "root/big");
    EXPECT_EQ(w->model().label_node()->name, "big");
    // A click on it zooms in; the crumbs follow and the pill brightens.
    QTest::mouseClick(child("chart"), Qt::LeftButton, {}, on_chart(ring_middle(1), 0.1f));
    EXPECT_EQ(w->model().path, t / "root/big");
    ASSERT_TRUE(wait_for([&] { return settled(); }));
    QApplication::processEvents();
    EXPECT_EQ(child("crumb1")->accessibleName(), "big");
    EXPECT_DOUBLE_EQ(effect->opacity(), 1.0);
    // Ctrl+Up goes back out; a plain Up and Escape at the root change nothing more.
    QTest::keyClick(w.get(), Qt::Key_Up);
    EXPECT_EQ(w->model().path, t / "root/big");
    QTest::keyClick(w.get(), Qt::Key_Up, Qt::ControlModifier);
    EXPECT_EQ(w->model().path, t / "root");
    QTest::keyClick(w.get(), Qt::Key_Escape);
    EXPECT_EQ(w->model().path, t / "root");
}

// Tab reaches the pills and the breadcrumbs; Space or Return on a focused
// breadcrumb goes to its folder.
TEST_F(DiskUsageWindow, TabReachesThePillsAndCrumbs) {
    w->model().show(t / "root/big");
    ASSERT_TRUE(wait_for([&] { return settled(); }));
    QApplication::processEvents();
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    ASSERT_NE(child("crumb0"), nullptr);
    w->setFocus(Qt::OtherFocusReason);
    EXPECT_EQ(testing_support::unreached(w.get(), 40), std::set<std::string>());
    child("crumb0")->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(child("crumb0"), Qt::Key_Space);
    EXPECT_EQ(w->model().path, t / "root");
}

// The folder list by keys: Tab reaches it with its first row lit, Down and
// Up move along the rows, Shift+F10 and the menu key show the lit row's menu
// (whose Move to Trash still asks), Return opens a folder row and Ctrl+Up
// goes back out.
TEST_F(DiskUsageWindow, KeysWalkTheListShowARowsMenuAndOpenAFolder) {
    w->model().show(t / "root");
    ASSERT_TRUE(wait_for([&] { return settled(); }));
    QApplication::processEvents();
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    auto* list = child("usage-list");
    w->setFocus(Qt::OtherFocusReason);
    for (int i = 0; i < 20 && QApplication::focusWidget() != list; ++i) {
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : w.get(), Qt::Key_Tab);
        testing_support::settle_events();
    }
    ASSERT_EQ(QApplication::focusWidget(), list) << "Tab never reached the folder list";
    EXPECT_EQ(w->model().hover, t / "root/big");

    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(w->model().hover, t / "root/small.txt");
    QTest::keyClick(list, Qt::Key_Down);  // the last row stays lit
    EXPECT_EQ(w->model().hover, t / "root/small.txt");
    choice = 0;
    QTest::keyClick(list, Qt::Key_F10, Qt::ShiftModifier);
    ASSERT_EQ(menus.size(), 1u);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], std::make_pair(t / "root", t / "root/small.txt"));

    QTest::keyClick(list, Qt::Key_Up);
    EXPECT_EQ(w->model().hover, t / "root/big");
    choice = 1;
    answer = false;
    QTest::keyClick(list, Qt::Key_Menu);
    ASSERT_EQ(menus.size(), 2u);
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0], "Move \u201cbig\u201d to the Trash?");
    EXPECT_TRUE(std::filesystem::exists(t / "root/big"));

    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_EQ(w->model().path, t / "root/big");
    // The list keeps the focus; Ctrl+Up there goes back out, past the scroll
    // area around it.
    ASSERT_TRUE(wait_for([&] { return settled(); }));
    ASSERT_EQ(QApplication::focusWidget(), list);
    // Inside, the first row is lit for the keys.
    EXPECT_EQ(w->model().hover, t / "root/big/one");
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(w->model().hover, t / "root/big/sub");
    QTest::keyClick(list, Qt::Key_Return);
    ASSERT_TRUE(wait_for([&] { return settled(); }));
    EXPECT_EQ(w->model().path, t / "root/big/sub");
    QTest::keyClick(list, Qt::Key_Up, Qt::ControlModifier);
    ASSERT_TRUE(wait_for([&] { return settled(); }));
    EXPECT_EQ(w->model().path, t / "root/big");
    // Back out, the folder just left is the lit row, so Return goes back in.
    EXPECT_EQ(w->model().hover, t / "root/big/sub");
    QTest::keyClick(list, Qt::Key_Escape);
    ASSERT_TRUE(wait_for([&] { return settled(); }));
    EXPECT_EQ(w->model().path, t / "root");
    EXPECT_EQ(w->model().hover, t / "root/big");
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_EQ(w->model().path, t / "root/big");
}

// The sidebar by keys: Tab reaches it; Down and Up walk the volumes and then
// the Clean Up rows, and Return opens the lit one.
TEST_F(DiskUsageWindow, KeysWalkTheSidebarToAVolumeAndACleanUpList) {
    w->model().show(t / "root/big");
    ASSERT_TRUE(wait_for([&] { return settled(); }));
    QApplication::processEvents();
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    auto* sidebar = child("sidebar");
    w->setFocus(Qt::OtherFocusReason);
    for (int i = 0; i < 20 && QApplication::focusWidget() != sidebar; ++i) {
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : w.get(), Qt::Key_Tab);
        testing_support::settle_events();
    }
    ASSERT_EQ(QApplication::focusWidget(), sidebar) << "Tab never reached the sidebar";
    // Root, then Fixture: Return shows the fixture volume from its top.
    QTest::keyClick(sidebar, Qt::Key_Down);
    QTest::keyClick(sidebar, Qt::Key_Return);
    EXPECT_EQ(w->model().path, t / "root");
    ASSERT_TRUE(wait_for([&] { return settled(); }));
    // Free Up Space, Large Files, Duplicates; Up comes back to Large Files.
    for (const auto key : {Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Up})
        QTest::keyClick(sidebar, key);
    QTest::keyClick(sidebar, Qt::Key_Space);
    EXPECT_EQ(w->model().clean->page, clean::List::Large);
}

TEST_F(DiskUsageWindow, ListRowsHoverZoomAndRightClick) {
    w->model().show(t / "root");
    ASSERT_TRUE(wait_for([&] { return settled(); }));
    QApplication::processEvents();
    auto* list = child("usage-list");
    const QPoint first(60, 8 + 18), second(60, 8 + 36 + 18);
    QTest::mouseMove(list, second);
    EXPECT_EQ(w->model().hover, t / "root/small.txt");
    EXPECT_EQ(w->model().label_node()->name, "small.txt");
    // A file row does nothing; the menu shows "Show in …" and "Move to …".
    QTest::mouseClick(list, Qt::LeftButton, {}, second);
    EXPECT_EQ(w->model().path, t / "root");
    choice = 0;
    QTest::mousePress(list, Qt::RightButton, {}, second);
    ASSERT_EQ(menus.size(), 1u);
    ASSERT_EQ(menus[0].size(), 3u);
    EXPECT_EQ(menus[0][0].title->rfind("Show in ", 0), 0u);
    EXPECT_FALSE(menus[0][1].title);
    EXPECT_EQ(*menus[0][2].title, "Move to Trash");
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], std::make_pair(t / "root", t / "root/small.txt"));

    // Moving a folder asks first; a "no" keeps it.
    choice = 1;
    QTest::mousePress(list, Qt::RightButton, {}, first);
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0], "Move \u201cbig\u201d to the Trash?");
    EXPECT_TRUE(std::filesystem::exists(t / "root/big"));
    // A "yes" moves it to the Trash with a Put Back record; the rescan drops it.
    answer = true;
    QTest::mousePress(list, Qt::RightButton, {}, first);
    EXPECT_FALSE(std::filesystem::exists(t / "root/big"));
    EXPECT_TRUE(std::filesystem::exists(t / "data-home/Trash/files/big/sub/two"));
    bool recorded = false;
    for (const auto& [trashed, from] : finder::places::trash_records())
        recorded = recorded || from == t / "root/big";
    EXPECT_TRUE(recorded);
    const auto left = du_bytes(t / "root");
    ASSERT_TRUE(left);
    ASSERT_TRUE(wait_for([&] { return settled() && w->model().tree->bytes == *left; }));
    // A click on a folder row zooms in.
    t.write("root/again/x", std::string(5000, 'a'));
    const auto grown = du_bytes(t / "root");
    ASSERT_TRUE(grown);
    w->model().refresh();
    ASSERT_TRUE(wait_for([&] { return settled() && w->model().tree->bytes == *grown; }));
    QApplication::processEvents();
    QTest::mouseClick(list, Qt::LeftButton, {}, first);
    EXPECT_EQ(w->model().path, t / "root/again");
}

// The question before a folder moves counts what it holds in words.
TEST_F(DiskUsageWindow, TheQuestionCountsWhatTheFolderHolds) {
    t.write("root/lone/only", std::string(2000, 'o'));
    w->model().show(t / "root");
    ASSERT_TRUE(wait_for([&] { return settled(); }));
    const struct {
        std::string folder;
        std::string count;
    } cases[] = {{"lone", "1 item"}, {"big", "3 items"}};
    choice = 1;  // Move to Trash; the answer "no" keeps it
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        details.clear();
        const usage::Node* n = nullptr;
        for (const auto& child : w->model().tree->children)
            if (child.name == c.folder)
                n = &child;
        ASSERT_NE(n, nullptr);
        w->item_menu(t / ("root/" + c.folder));
        EXPECT_EQ(details, std::vector<std::string>{"It holds " + c.count + " (" + listing::human_size(n->bytes) +
                                                    "). You can put it back from the Trash."});
        EXPECT_TRUE(std::filesystem::exists(t / ("root/" + c.folder)));
    }
}

// At the window's least size the chart, the folder list and the sidebar
// sit side by side inside the window, and the centre label fits its hole.
TEST_F(DiskUsageWindow, AtTheLeastSizeEverythingStaysInside) {
    w->model().show(t / "root");
    ASSERT_TRUE(wait_for([&] { return settled(); }));
    w->resize(w->minimumSize());
    QApplication::processEvents();
    ASSERT_EQ(w->size(), QSize(760, 480));
    auto inside_window = [&](const char* name) {
        QWidget* c = child(name);
        return QRect(c->mapTo(w.get(), QPoint(0, 0)), c->size());
    };
    const QRect chart = inside_window("chart"), list = inside_window("usage-scroll");
    EXPECT_LE(list.right(), w->width() - 1);
    EXPECT_LE(chart.right(), list.left());
    EXPECT_GE(chart.width(), 200);
    const auto g = Geometry::of(w->model().chart_bounds);
    EXPECT_GT(g.hole, 0.f);
    for (const auto& line : centre_lines(*w->model().tree, false, g.hole))
        EXPECT_LE(QFontMetrics(line.font).horizontalAdvance(line.text), static_cast<int>(g.hole * 2))
            << line.text.toStdString();
}

// A deep folder's crumbs in the window at its least width: the trail stays
// inside the toolbar, and its first crumb (the volume) and its last (the
// folder shown) stay whole in view.
TEST_F(DiskUsageWindow, ADeepTrailKeepsItsFirstAndLastCrumbsInView) {
    const std::string deep =
        "root/quarterly-reports-of-everything/clients-and-partners/acme-corporation-international/"
        "archive-of-everything/raw-exports-2019";
    t.write(deep + "/own-folder/file", std::string(100, 'd'));
    w->model().show(t / (deep + "/own-folder"));
    ASSERT_TRUE(wait_for([&] { return settled(); }));
    w->resize(w->minimumSize());
    QApplication::processEvents();
    QWidget* toolbar = child("toolbar");
    QWidget* crumbs = child("crumbs");
    std::vector<QWidget*> trail;
    for (int i = 0; QWidget* crumb = crumbs->findChild<QWidget*>("crumb" + QString::number(i)); ++i)
        trail.push_back(crumb);
    ASSERT_GE(trail.size(), 7u);
    for (QWidget* end : {trail.front(), trail.back()}) {
        SCOPED_TRACE(end->accessibleName().toStdString());
        EXPECT_TRUE(end->isVisible());
        const QRect r(end->mapTo(toolbar, QPoint(0, 0)), end->size());
        EXPECT_GE(r.left(), 0);
        EXPECT_LE(r.right(), toolbar->width() - 1) << "past the toolbar's edge";
        EXPECT_GE(end->width(), end->sizeHint().width()) << "squeezed";
    }
    EXPECT_TRUE(child("crumb-gap")->isVisible()) << "no sign of the crumbs left out";
    // With room again, every crumb is back.
    w->resize(2400, 720);
    QApplication::processEvents();
    for (QWidget* crumb : trail)
        EXPECT_TRUE(crumb->isVisible()) << crumb->accessibleName().toStdString();
    EXPECT_FALSE(child("crumb-gap")->isVisible());
}

// The centre label shrinks its fonts (down to a least size) and then cuts
// its text so that every line fits across the hole; a roomy hole keeps the
// full sizes and texts.
TEST(CentreLabel, FitsAcrossTheHole) {
    usage::Node node;
    node.name = "a-folder-with-a-rather-long-name-indeed";
    node.bytes = 868'530'000'000;
    node.items = 1'141'062;
    node.is_folder = true;
    for (const float hole : {12.f, 30.f, 45.f, 80.f, 400.f}) {
        SCOPED_TRACE(hole);
        const auto lines = centre_lines(node, true, hole);
        ASSERT_EQ(lines.size(), 4u);
        for (const auto& line : lines) {
            EXPECT_LE(QFontMetrics(line.font).horizontalAdvance(line.text), static_cast<int>(hole * 2 * 0.9f))
                << line.text.toStdString();
            EXPECT_GE(line.font.pixelSize(), 8);
        }
        if (hole >= 400.f) {
            EXPECT_EQ(lines[0].text.toStdString(), node.name);
            EXPECT_EQ(lines[1].font.pixelSize(), 20);
            EXPECT_EQ(lines[2].text, "1,141,062 items");
            EXPECT_EQ(lines[3].text, "Click to go back out");
        }
    }
    // The size keeps its digits longer than the name keeps its letters.
    const auto mid = centre_lines(node, false, 45.f);
    EXPECT_LT(mid[1].font.pixelSize(), 20);
    EXPECT_FALSE(mid[1].text.contains(QChar(0x2026))) << mid[1].text.toStdString();
    EXPECT_TRUE(mid[0].text.contains(QChar(0x2026))) << mid[0].text.toStdString();
}

// In a small hole the item count keeps all its digits: the word goes before
// any digit is cut.
TEST(CentreLabel, TheCountKeepsItsDigits) {
    usage::Node node;
    node.name = "work";
    node.bytes = 60'200'000'000;
    node.items = 826'470;
    node.is_folder = true;
    for (const float hole : {26.f, 30.f, 36.f, 400.f}) {
        SCOPED_TRACE(hole);
        const QString count = centre_lines(node, false, hole)[2].text;
        EXPECT_TRUE(count == "826,470 items" || count == "826,470") << count.toStdString();
        if (hole >= 400.f) {
            EXPECT_EQ(count, "826,470 items");
        }
    }
}

TEST_F(DiskUsageWindow, RefusesTheVolumeRootAndSwitchesVolumes) {
    w->model().show(t / "root/big");
    ASSERT_TRUE(wait_for([&] { return settled(); }));
    QApplication::processEvents();
    // The chart's right-click on the centre does nothing; the model refuses
    // the volume root outright.
    choice = 1;
    QTest::mousePress(child("chart"), Qt::RightButton, {}, on_chart(0, 0));
    EXPECT_TRUE(menus.empty());
    w->model().trash(t / "root");
    EXPECT_TRUE(std::filesystem::exists(t / "root"));
    EXPECT_NE(status().find("Couldn't move it to the Trash: "), std::string::npos) << status();
    // A click on the first volume row shows "/" (only the scan's start is checked).
    auto* sidebar = child("sidebar");
    QTest::mouseClick(sidebar, Qt::LeftButton, {}, QPoint(60, 8 + 24 + 20));
    EXPECT_EQ(w->model().path, "/");
    EXPECT_EQ(w->model().root, "/");
    w->model().show(t / "root");  // cancels the walk of "/"
    ASSERT_TRUE(wait_for([&] { return settled(); }));
}

// Tab follows the window as it reads, left to right and top to bottom: the
// sidebar, the back and refresh pills, the breadcrumbs, then the folder list;
// Shift+Tab goes the same way back. The window is the one the application opens.
TEST(DiskUsageTabOrder, FollowsTheWindowFromLeftToRight) {
    TempDir t;
    t.write("root/big/one", std::string(9000, 'x'));
    t.write("root/big/sub/two", std::string(3000, 'y'));
    set_first_folder(t / "root/big");
    QWidget* w = open_on(7);
    ASSERT_NE(w, nullptr);
    auto& model = static_cast<Window*>(w)->model();
    ASSERT_TRUE(wait_for([&] { return !model.scanning() && model.tree && model.tree->path == model.path; }));
    testing_support::settle_events();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    // The first Tab in the new window reaches the sidebar.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : w, Qt::Key_Tab);
    testing_support::settle_events();
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_EQ(QApplication::focusWidget()->objectName().toStdString(), "sidebar");

    std::vector<std::string> expected = {"sidebar", "back", "refresh"};
    // The crumbs but the last (the folder shown, no button).
    for (int i = 0; auto* crumb = w->findChild<QWidget*>(QString("crumb%1").arg(i)); ++i)
        if (crumb->focusPolicy() & Qt::TabFocus)
            expected.push_back(crumb->objectName().toStdString());
    ASSERT_GT(expected.size(), 4u) << "the folder shows its crumbs";
    expected.push_back("usage-list");

    // The stops of one round, from the sidebar on.
    auto round = [&](Qt::KeyboardModifiers mods) {
        w->findChild<QWidget*>("sidebar")->setFocus(Qt::OtherFocusReason);
        std::vector<std::string> stops = {"sidebar"};
        for (int i = 0; i < 20; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, mods);
            testing_support::settle_events();
            const std::string now =
                QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "";
            if (now == "sidebar")
                break;
            stops.push_back(now);
        }
        return stops;
    };
    EXPECT_EQ(round(Qt::NoModifier), expected);
    std::reverse(expected.begin() + 1, expected.end());
    EXPECT_EQ(round(Qt::ShiftModifier), expected);
    w->close();
}

}  // namespace
}  // namespace disk_usage
