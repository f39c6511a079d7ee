// Drag and drop on a real X server (XDND), driven with xdotool like a user:
// the program under test in its List view, openbox as window manager, and
// dnd_peer as the other application. Dragging a row onto a folder row moves
// it, with Ctrl held it copies; files dragged in from the peer land in the
// folder row they are dropped on; a row dragged out to the peer hands over
// its file URL; a drop into the other pane is undone by Ctrl+Z in the pane
// the drag began in.
#include <gtest/gtest.h>

#include <QFile>
#include <QPoint>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUrl>
#include <algorithm>
#include <filesystem>
#include <memory>
#include <vector>

#include "support/onboarded.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "support/wait_for.h"
#include "support/x_geometry.h"
#include "support/x_server.h"

namespace {

using testing_support::wait_for;

// Where the List view's rows lie on the screen once the window is moved to
// (kLeft, 0) and sized kWidth × kHeight: menu bar, toolbar and list header
// above the first row, rows 20 px apart, the name cell right of the sidebar.
// Folders come first.
constexpr int kLeft = 400, kWidth = 860, kHeight = 560;
constexpr int kNameX = 270;
constexpr int kRightNameX = 620;  // the right pane's name cell while split
constexpr int kFirstRowY = 109, kRowPitch = 20;
constexpr int kEditorX = 130;  // right of the name cell's point, inside a name editor, past a short name

class X11Drag : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* tool : {"xdotool", "xprop", "xwininfo", "import"})
            if (QStandardPaths::findExecutable(tool).isEmpty())
                GTEST_SKIP() << "needs " << tool;
        // A window mapped before openbox manages the screen is never activated:
        // start() waits for it.
        if (!x_.start(true))
            GTEST_SKIP() << x_.why();
        env_ = QProcessEnvironment::systemEnvironment();
        env_.insert("QT_QPA_PLATFORM", "xcb");
        env_.insert("TOLVANE_SETTINGS", QString::fromStdString(dir_ / "data"));
        testing_support::mark_onboarded(dir_ / "data");
        folder_ = dir_.mkdir("work");
    }

    void TearDown() override {
        for (QProcess* p : {&peer_, &app_}) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(5000);
            }
        }
    }

    // Runs xdotool with these arguments; its output.
    QString xdotool(const QStringList& args) {
        QProcess p;
        p.setProcessEnvironment(env_);
        p.start("xdotool", args);
        p.waitForFinished(20000);
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }

    QString window_named(const QString& title) {
        return xdotool({"search", "--onlyvisible", "--name", "^" + QRegularExpression::escape(title) + "$"})
            .section('\n', 0, 0);
    }

    // Starts the program on the work folder, places its window and waits
    // until its first `rows` rows are drawn where row() has them.
    void open_app(int rows) {
        app_.setProcessEnvironment(env_);
        testing_support::die_with_parent(app_);
        app_.start(TOLVANE_BINARY, {QString::fromStdString(folder_)});
        ASSERT_TRUE(app_.waitForStarted(10000));
        ASSERT_TRUE(wait_for([&] { return !window_named("work").isEmpty(); }, 30000));
        const QString id = window_named("work");
        xdotool({"windowsize", id, QString::number(kWidth), QString::number(kHeight)});
        xdotool({"windowmove", id, QString::number(kLeft), "0"});
        // openbox sizes and moves the window in its own time: the size can
        // come before the move. The program's windows keep their place
        // without the frame (static gravity): the client area goes there.
        ASSERT_TRUE(wait_for([&] { return testing_support::client_rect(id) == QRect(kLeft, 0, kWidth, kHeight); }))
            << "the window wasn't placed";
        app_window_ = id;
        ASSERT_TRUE(wait_for([&] { return row_drawn(row(rows - 1)); })) << "the folder's rows weren't drawn";
    }

    // Whether a row's name is drawn around `at`.
    static bool row_drawn(QPoint at) { return testing_support::drawn(QRect(at.x() - 40, at.y() - 5, 120, 10)); }

    void start_peer(const QStringList& args) {
        peer_.setProcessEnvironment(env_);
        peer_.start(DND_PEER, args);
        ASSERT_TRUE(peer_.waitForStarted(10000));
        ASSERT_TRUE(wait_for([&] { return !window_named(args[1]).isEmpty(); }, 20000));
        xdotool({"windowmove", window_named(args[1]), "0", "0"});
    }

    static QPoint row(int index) { return {kLeft + kNameX, kFirstRowY + index * kRowPitch}; }
    // A row of the right pane while the window is split.
    static QPoint right_row(int index) { return {kLeft + kRightNameX, kFirstRowY + index * kRowPitch}; }

    // Presses at `from`, starts the drag away from `to` in small steps (XDND
    // needs motion to find targets), then comes onto `to` for a moment and
    // releases, holding `key` from before it gets there. The moment is short
    // of the spring time, so a folder row takes the drop instead of opening.
    void drag(QPoint from, QPoint to, const QString& key = {}) {
        const QPoint away = from + QPoint(0, 60);
        QStringList a = {"mousemove", QString::number(from.x()), QString::number(from.y()), "sleep", "0.3", "mousedown",
                         "1"};
        const int steps = 8;
        for (int i = 1; i <= steps; ++i) {
            const QPoint p = from + (away - from) * i / steps;
            a << "sleep"
              << "0.1"
              << "mousemove" << QString::number(p.x()) << QString::number(p.y());
        }
        if (!key.isEmpty())
            a << "keydown" << key << "sleep"
              << "0.2";
        a << "mousemove" << QString::number(to.x()) << QString::number(to.y()) << "sleep"
          << "0.15"
          << "mousemove" << QString::number(to.x() + 1) << QString::number(to.y()) << "sleep"
          << "0.15"
          << "mouseup"
          << "1";
        if (!key.isEmpty())
            a << "keyup" << key;
        xdotool(a);
    }

    // Presses at `from` and moves to `to` in small steps; the button stays down.
    void press_and_move(QPoint from, QPoint to) {
        QStringList a = {"mousemove", QString::number(from.x()), QString::number(from.y()), "sleep", "0.3", "mousedown",
                         "1"};
        for (int i = 1; i <= 8; ++i) {
            const QPoint p = from + (to - from) * i / 8;
            a << "sleep"
              << "0.1"
              << "mousemove" << QString::number(p.x()) << QString::number(p.y());
        }
        xdotool(a);
    }
    // Moves on to `to` while the button is down, and releases it there.
    void release_at(QPoint to) {
        xdotool({"mousemove", QString::number(to.x() + 2), QString::number(to.y()), "sleep", "0.3", "mousemove",
                 QString::number(to.x()), QString::number(to.y()), "sleep", "0.4", "mouseup", "1"});
    }

    // Presses at the first point and goes to each next one in steps of about
    // 4 px, as a slow hand does, then releases at the last one.
    void drag_along(const std::vector<QPoint>& points) {
        QStringList a = {"mousemove",
                         QString::number(points.front().x()),
                         QString::number(points.front().y()),
                         "sleep",
                         "0.3",
                         "mousedown",
                         "1"};
        for (std::size_t k = 1; k < points.size(); ++k) {
            const QPoint from = points[k - 1], to = points[k];
            const int steps = std::max(1, (to - from).manhattanLength() / 4);
            for (int i = 1; i <= steps; ++i) {
                const QPoint p = from + (to - from) * i / steps;
                a << "sleep"
                  << "0.05"
                  << "mousemove" << QString::number(p.x()) << QString::number(p.y());
            }
        }
        a << "sleep"
          << "0.3"
          << "mouseup"
          << "1";
        xdotool(a);
    }

    static bool exists(const std::string& p) { return std::filesystem::exists(std::filesystem::symlink_status(p)); }

    // The local files of the URL list the peer wrote to `out`.
    static std::vector<std::string> dropped_files(const std::string& out) {
        QFile f(QString::fromStdString(out));
        std::vector<std::string> files;
        if (!f.open(QIODevice::ReadOnly))
            return files;
        for (const QByteArray& line : f.readAll().trimmed().split('\n')) {
            const QUrl url = QUrl::fromEncoded(line.trimmed(), QUrl::StrictMode);
            files.push_back(url.scheme() == "file" ? url.toLocalFile().toStdString()
                                                   : "not a file: " + line.toStdString());
        }
        return files;
    }

    testing_support::TempDir dir_{testing_support::home_base()};
    testing_support::XServer x_;
    std::string folder_;
    QProcess app_, peer_;
    QString app_window_;
    QProcessEnvironment env_;
};

TEST_F(X11Drag, ARowDroppedOnAFolderRowMovesAndWithCtrlCopies) {
    dir_.write("work/a.txt", "a");
    dir_.write("work/b.txt", "b");
    dir_.mkdir("work/box");
    ASSERT_NO_FATAL_FAILURE(open_app(3));
    // Rows: box, a.txt, b.txt.
    drag(row(1), row(0));
    ASSERT_TRUE(wait_for([&] { return exists(folder_ + "/box/a.txt"); }, 20000)) << "moved into the folder";
    ASSERT_TRUE(wait_for([&] { return !exists(folder_ + "/a.txt"); }));

    // Rows: box, b.txt.
    drag(row(1), row(0), "ctrl");
    ASSERT_TRUE(wait_for([&] { return exists(folder_ + "/box/b.txt"); }, 20000)) << "copied into the folder";
    EXPECT_TRUE(exists(folder_ + "/b.txt")) << "a copy leaves the item";
}

// A drag is taken on from where it enters a view even when that spot
// refuses it: a folder row dragged slowly begins over itself (a folder
// never takes itself), and a row dragged to the sidebar enters it between
// places. Either way the drop further on lands.
TEST_F(X11Drag, ADragThatEntersOverASpotThatRefusesItStillDropsFurtherOn) {
    dir_.mkdir("work/box");
    dir_.mkdir("work/dest");
    dir_.write("work/a.txt", "a");
    ASSERT_NO_FATAL_FAILURE(open_app(3));
    // Rows: box, dest, a.txt. Right along box's own row first, then down onto dest.
    drag_along({row(0), row(0) + QPoint(24, 0), row(1)});
    ASSERT_TRUE(wait_for([&] { return exists(folder_ + "/dest/box"); }, 20000)) << "the folder row took no drop";
    EXPECT_TRUE(wait_for([&] { return !exists(folder_ + "/box"); }));

    // Rows: dest, a.txt. Left into the sidebar at the "Locations" heading,
    // which takes nothing, then up onto the Trash row.
    const QPoint locations(kLeft + 60, 160), trash(kLeft + 60, 127);
    drag_along({row(1), QPoint(row(1).x(), locations.y()), locations, trash});
    ASSERT_TRUE(wait_for([&] { return !exists(folder_ + "/a.txt"); }, 20000)) << "the Trash row took no drop";
    // Its Trash record says where it came from.
    const std::filesystem::path info = env_.value("XDG_DATA_HOME").toStdString() + "/Trash/info";
    bool recorded = false;
    for (const auto& e : std::filesystem::directory_iterator(info)) {
        QFile f(QString::fromStdString(e.path().string()));
        recorded = recorded || (f.open(QIODevice::ReadOnly) &&
                                f.readAll().contains(QByteArray::fromStdString("Path=" + folder_ + "/a.txt\n")));
    }
    EXPECT_TRUE(recorded) << "it went to the Trash";
}

// Hovering a folder row opens it (the window takes the folder's name) while
// the drag goes on; the drop then lands in the opened folder: on its empty
// page, or on the background of its rows.
TEST_F(X11Drag, HoveringAFolderRowOpensItAndTheDropLandsThere) {
    dir_.write("work/a.txt", "a");
    dir_.write("work/b.txt", "b");
    dir_.mkdir("work/box");
    dir_.write("work/full/old.txt", "o");
    ASSERT_NO_FATAL_FAILURE(open_app(4));
    struct Case {
        const char* what;
        int from_row;
        int folder_row;
        const char* folder;
        const char* item;
    };
    // Rows: box, full, a.txt, b.txt. Each case starts in the work folder.
    const Case cases[] = {
        {"the empty folder's page", 2, 0, "box", "a.txt"},
        {"the background of the opened folder's rows", 2, 1, "full", "b.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        press_and_move(row(c.from_row), row(c.folder_row));
        ASSERT_TRUE(wait_for([&] { return !window_named(c.folder).isEmpty(); }, 20000)) << "the hover opens the folder";
        EXPECT_FALSE(exists(folder_ + "/" + c.folder + "/" + c.item)) << "nothing dropped yet";
        // Below every row of the opened folder.
        release_at(row(6));
        ASSERT_TRUE(wait_for([&] { return exists(folder_ + "/" + c.folder + "/" + c.item); }, 20000));
        EXPECT_TRUE(wait_for([&] { return !exists(folder_ + "/" + c.item); })) << "moved, not copied";
        // Back to the work folder.
        xdotool({"windowactivate", "--sync", window_named(c.folder)});
        xdotool({"key", "--clearmodifiers", "ctrl+Up"});
        ASSERT_TRUE(wait_for([&] { return !window_named("work").isEmpty(); }, 20000));
    }
}

TEST_F(X11Drag, FilesFromAnotherApplicationLandInTheFolderRow) {
    dir_.mkdir("work/box");
    dir_.write("work/z.txt", "z");
    const std::string outside = dir_.write("elsewhere/from peer \xC3\xBC.txt", "peer");
    ASSERT_NO_FATAL_FAILURE(open_app(2));
    start_peer({"source", "peer-source", QString::fromStdString(outside)});
    // Rows: box, z.txt.
    drag(QPoint(150, 150), row(0));
    ASSERT_TRUE(wait_for([&] { return exists(folder_ + "/box/from peer \xC3\xBC.txt"); }, 20000));
    EXPECT_FALSE(exists(folder_ + "/from peer \xC3\xBC.txt")) << "the row's folder, not the shown one";
}

TEST_F(X11Drag, ARowDraggedOutHandsOverItsFileUrl) {
    const std::string file = dir_.write("work/a b \xC3\xBC%.txt", "a");
    const std::string out = dir_ / "dropped.txt";
    ASSERT_NO_FATAL_FAILURE(open_app(1));
    start_peer({"target", "peer-target", QString::fromStdString(out)});
    drag(row(0), QPoint(150, 150));
    ASSERT_TRUE(wait_for([&] { return exists(out); }, 20000));
    EXPECT_EQ(dropped_files(out), std::vector<std::string>{file});
    EXPECT_TRUE(exists(file)) << "dragging out takes nothing away";
}

// Each view drags its items out as the list does: a gallery thumbnail, a row
// of the current column, and a row of the column that shows the contents of
// the one selected folder.
TEST_F(X11Drag, ThumbnailsAndColumnRowsAreDraggedOutToo) {
    const std::string inner = dir_.write("work/box/inner.txt", "i");
    const std::string a = dir_.write("work/a.txt", "a");
    const std::string b = dir_.write("work/b.txt", "b");
    const std::string out = dir_ / "dropped.txt";
    ASSERT_NO_FATAL_FAILURE(open_app(3));
    start_peer({"target", "peer-target", QString::fromStdString(out)});
    // The file area starts right of the sidebar. The gallery strip's 66-px
    // thumbnails stand 70 px apart above the path and status bars; the
    // 230-px columns have 22-px rows from the area's top, with no header.
    const int area = kLeft + 196;
    const auto thumb = [&](int i) { return QPoint(area + 8 + 33 + 70 * i, kHeight - 48 - 88 + 8 + 33); };
    const auto column_row = [&](int column, int i) {
        return QPoint(area + 230 * column + 60, kFirstRowY - kRowPitch / 2 - 28 + 4 + 11 + 22 * i);
    };
    struct Case {
        const char* view;
        const char* key;  // none: the view stays
        QPoint from;
        std::string file;
    };
    // Items: box, a.txt, b.txt. The gallery selects box, whose contents
    // then show as the columns' second column.
    const Case cases[] = {
        {"gallery thumbnail", "ctrl+4", thumb(2), b},
        {"row of the current column", "ctrl+3", column_row(0, 1), a},
        {"row of the selected folder's column", nullptr, column_row(1, 0), inner},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.view);
        std::filesystem::remove(out);
        const QRect spot(c.from - QPoint(40, 5), QSize(120, 10));
        const QString before = testing_support::screen_digest(spot);
        if (c.key) {
            xdotool({"windowactivate", "--sync", app_window_});
            xdotool({"key", "--clearmodifiers", c.key});
        }
        ASSERT_TRUE(wait_for([&] {
            return (!c.key || testing_support::screen_digest(spot) != before) && row_drawn(c.from);
        })) << "the view wasn't drawn";
        drag(c.from, QPoint(150, 150));
        ASSERT_TRUE(wait_for([&] { return exists(out); }, 20000)) << "nothing was dragged out";
        EXPECT_EQ(dropped_files(out), std::vector<std::string>{c.file});
        EXPECT_TRUE(exists(c.file)) << "dragging out takes nothing away";
    }
}

// A drop is the action of the pane the drag began in: there the focus and
// Ctrl+Z stay, so Ctrl+Z undoes the drop, not that pane's older New Folder
// (which would take the moved file to the Trash inside the folder).
// Ctrl+Shift+Z and Ctrl+Z redo and undo it again; the next Ctrl+Z then
// undoes the New Folder, which is empty again.
TEST_F(X11Drag, CtrlZInThePaneADragBeganInUndoesTheDropIntoTheOtherPane) {
    dir_.write("work/a.txt", "a");
    ASSERT_NO_FATAL_FAILURE(open_app(1));
    const std::string folder = folder_ + "/untitled folder";
    const std::string moved = folder + "/a.txt";
    auto keys = [&](const QStringList& k) { xdotool(QStringList{"key", "--clearmodifiers", "--delay", "80"} + k); };
    xdotool({"windowactivate", "--sync", app_window_});
    keys({"ctrl+shift+n"});
    ASSERT_TRUE(wait_for([&] { return exists(folder); }, 20000));
    // The name editor opens once the folder is listed, a white field over
    // the selected row: Escape then leaves the new folder's name as it is.
    auto editing = [&] { return testing_support::screen_pixel(row(0) + QPoint(kEditorX, 0)) == "#FFFFFF"; };
    ASSERT_TRUE(wait_for(editing)) << "New Folder opened no name editor";
    keys({"Escape"});
    ASSERT_TRUE(wait_for([&] { return !editing(); })) << "Escape left the name editor open";
    // Rows of both panes: untitled folder, a.txt. Once the right pane has
    // drawn them where the single pane drew a.txt's other columns, drag
    // a.txt from the left pane onto its folder row.
    const QRect right_names(right_row(0) - QPoint(40, 5), right_row(1) + QPoint(80, 5));
    const QString unsplit = testing_support::screen_digest(right_names);
    keys({"ctrl+alt+s"});
    ASSERT_TRUE(wait_for([&] {
        return testing_support::screen_digest(right_names) != unsplit && row_drawn(right_row(0)) &&
               row_drawn(right_row(1));
    })) << "the right pane didn't list the folder";
    drag(row(1), right_row(0));
    ASSERT_TRUE(wait_for([&] { return exists(moved); }, 20000)) << "the drop moved nothing";
    ASSERT_TRUE(wait_for([&] { return !exists(folder_ + "/a.txt"); }));
    const struct {
        const char* key;
        bool in_folder;
    } steps[] = {{"ctrl+z", false}, {"ctrl+shift+z", true}, {"ctrl+z", false}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.key);
        keys({step.key});
        EXPECT_TRUE(wait_for([&] { return exists(moved) == step.in_folder; }, 20000));
        EXPECT_EQ(exists(folder_ + "/a.txt"), !step.in_folder);
        EXPECT_TRUE(exists(folder)) << "the older New Folder stays";
    }
    keys({"ctrl+z"});
    EXPECT_TRUE(wait_for([&] { return !exists(folder); }, 20000)) << "then the empty New Folder is undone";
    EXPECT_TRUE(exists(folder_ + "/a.txt"));
}

}  // namespace
