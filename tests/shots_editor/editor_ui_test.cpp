#include "shots_editor/editor_ui.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include "shots_editor/export.h"
#include "support/temp_dir.h"
#include "support/wait_for.h"

namespace shots::editor {
namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;
using testing_support::wait_for;

// A 300 × 200 picture: grey on the left, a checkerboard of 5-pixel black and
// white squares on the right (pixelated into 10-pixel blocks it turns grey).
fs::path write_fixture(const TempDir& dir) {
    QImage image(300, 200, QImage::Format_RGB32);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 300; ++x)
            image.setPixel(x, y, x < 150 ? qRgb(128, 128, 128) : ((x / 5 + y / 5) % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0)));
    const fs::path path = fs::path(dir.path()) / "Shot.png";
    EXPECT_TRUE(image.save(QString::fromStdString(path.string())));
    return path;
}

struct EditorWindowTest : ::testing::Test {
    TempDir dir;
    QPointer<EditorWindow> window;

    void SetUp() override {
        set_save_folder([this] { return fs::path(dir / "saved"); });
        window = open(write_fixture(dir));
        ASSERT_TRUE(window);
        window->resize(900, 600);
        QApplication::processEvents();
    }
    void TearDown() override {
        if (window)
            delete window.data();
        set_save_folder(nullptr);
    }
    Editor& ed() { return window->editor(); }

    // A window point of the image point (x, y).
    QPointF at(float x, float y) {
        const Fit f = window->current_fit();
        return {f.ix + (x - f.ox) * f.z, f.iy + (y - f.oy) * f.z - window->canvas()->y()};
    }
    void mouse(QEvent::Type type, QPointF local, Qt::KeyboardModifiers mods = {}) {
        QWidget* c = window->canvas();
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent e(type, local, c->mapToGlobal(local), Qt::LeftButton, held, mods);
        QApplication::sendEvent(c, &e);
    }
    void drag(QPointF from, QPointF to, Qt::KeyboardModifiers mods = {}) {
        mouse(QEvent::MouseButtonPress, from);
        mouse(QEvent::MouseMove, (from + to) / 2, mods);
        mouse(QEvent::MouseMove, to, mods);
        mouse(QEvent::MouseButtonRelease, to);
    }
    void key(int k, Qt::KeyboardModifiers mods = {}, const QString& text = {}) {
        QWidget* target = QApplication::focusWidget();
        if (!target || target->window() != window)
            target = window->canvas();
        QKeyEvent e(QEvent::KeyPress, k, mods, text);
        QApplication::sendEvent(target, &e);
    }
    void click(const QString& id) {
        QAbstractButton* b = window->control(id);
        ASSERT_TRUE(b) << id.toStdString();
        b->click();
    }
    QImage shot() { return window->grab().toImage(); }
};

TEST_F(EditorWindowTest, OpensTitledAndSizedWithTheToolbarTexts) {
    EXPECT_EQ(window->windowTitle(), "Shot");
    EXPECT_GE(window->minimumWidth(), 640);
    struct Case {
        const char* id;
        const char* tip;
    };
    const Case cases[] = {{"tool-0", "Select (V)"},      {"tool-8", "Step Number (1)"}, {"tool-10", "Crop (C)"},
                          {"width-2", "Thick"},          {"undo", "Undo (Ctrl+Z)"},     {"redo", "Redo (Ctrl+Shift+Z)"},
                          {"copy", "Copy (Ctrl+C)"},     {"save", "Save (Ctrl+S)"},
                          {"done", "Copy and close (Ctrl+Return)"}, {"background", "Background"}};
    for (const Case& c : cases) {
        QAbstractButton* b = window->control(c.id);
        ASSERT_TRUE(b) << c.id;
        EXPECT_EQ(b->toolTip(), QString::fromUtf8(c.tip)) << c.id;
    }
    EXPECT_FALSE(window->options_row()->isVisible());
}

// At its narrowest (a small screen at a large scale) the window still shows
// what ends the edit, and the tools scroll sideways instead of being cut.
TEST_F(EditorWindowTest, AtItsNarrowestDoneStaysInViewAndTheToolsScroll) {
    // 800 points across: a 1600-pixel screen at scale 2, less the frame.
    EXPECT_LE(window->minimumWidth(), 640);
    window->resize(window->minimumWidth(), window->minimumHeight());
    QApplication::processEvents();
    const QRect inside = window->rect();
    for (const char* id : {"done", "save", "copy", "background"}) {
        QAbstractButton* b = window->control(id);
        ASSERT_TRUE(b) << id;
        const QRect at(b->mapTo(window, QPoint(0, 0)), b->size());
        EXPECT_TRUE(inside.contains(at)) << id;
    }
    auto* strip = window->findChild<QScrollArea*>("tool-strip");
    ASSERT_TRUE(strip);
    QScrollBar* sideways = strip->horizontalScrollBar();
    ASSERT_GT(sideways->maximum(), 0) << "the tools fit: the window is wider than its narrowest";
    // Scrolled to its end, the last tool is in view.
    sideways->setValue(sideways->maximum());
    QApplication::processEvents();
    QAbstractButton* redo = window->control("redo");
    const QRect redo_at(redo->mapTo(strip->viewport(), QPoint(0, 0)), redo->size());
    EXPECT_TRUE(strip->viewport()->rect().contains(redo_at));
}

TEST_F(EditorWindowTest, ARectangleDrawnWithTheMouseShowsWhereItWasDrawn) {
    click("tool-3");
    click("color-4");  // blue
    drag(at(50, 50), at(250, 150));
    ASSERT_EQ(ed().marks.size(), 1u);
    const marks::Rect b = ed().marks[0].bounds();
    EXPECT_NEAR(b.x, 50, 1);
    EXPECT_NEAR(b.w, 200, 1);
    const QImage image = shot();
    const QPointF edge = at(150, 50) + QPointF(0, window->canvas()->y());
    EXPECT_EQ(image.pixelColor(edge.toPoint()), QColor(0x00, 0x7A, 0xFF));
    const QPointF inside = at(100, 100) + QPointF(0, window->canvas()->y());
    EXPECT_EQ(image.pixelColor(inside.toPoint()), QColor(128, 128, 128));

    // Past the picture's edge the point is pinned to it.
    click("tool-2");
    drag(at(100, 100), at(100, 100) + QPointF(0, 5000));
    EXPECT_EQ(ed().marks.back().kind.to.y, 200);
}

TEST_F(EditorWindowTest, KeysChooseToolsUndoAndTypeText) {
    key(Qt::Key_L, {}, "l");
    EXPECT_EQ(ed().tool, Tool::Line);
    drag(at(10, 10), at(100, 10));
    EXPECT_EQ(ed().marks.size(), 1u);
    key(Qt::Key_Z, Qt::ControlModifier, "z");
    EXPECT_TRUE(ed().marks.empty());
    key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier, "Z");
    EXPECT_EQ(ed().marks.size(), 1u);

    key(Qt::Key_T, {}, "t");
    mouse(QEvent::MouseButtonPress, at(20, 120));
    mouse(QEvent::MouseButtonRelease, at(20, 120));
    ASSERT_TRUE(ed().text_entry);
    ASSERT_TRUE(wait_for([&] { return window->text_field()->hasFocus(); }));
    EXPECT_EQ(window->text_field()->placeholderText(), "Type here");
    key(Qt::Key_A, {}, "a");  // types, doesn't switch to Arrow
    key(Qt::Key_B, {}, "b");
    EXPECT_EQ(ed().tool, Tool::Text);
    key(Qt::Key_Return);
    ASSERT_FALSE(ed().text_entry);
    EXPECT_EQ(ed().marks.back().kind.text, "ab");
    EXPECT_FALSE(window->text_field()->isVisible());
}

// The picture is fitted anew when the window changes size; text being typed
// stays at its anchor, where the mark will be drawn.
TEST_F(EditorWindowTest, OpenTextFollowsThePictureWhenTheWindowResizes) {
    key(Qt::Key_T, {}, "t");
    mouse(QEvent::MouseButtonPress, at(20, 120));
    mouse(QEvent::MouseButtonRelease, at(20, 120));
    ASSERT_TRUE(ed().text_entry);
    for (const QSize size : {QSize(700, 450), QSize(1200, 800)}) {
        window->resize(size);
        QApplication::processEvents();
        ASSERT_EQ(window->size(), size);
        const QPoint expected = (at(20, 120) - QPointF(2, 0)).toPoint();
        EXPECT_NEAR(window->text_field()->x(), expected.x(), 1) << size.width();
        EXPECT_NEAR(window->text_field()->y(), expected.y(), 1) << size.width();
    }
}

// The field grows with the text, so the start of a long one stays in view.
TEST_F(EditorWindowTest, TheTextFieldShowsAllThatWasTyped) {
    key(Qt::Key_T, {}, "t");
    mouse(QEvent::MouseButtonPress, at(10, 100));
    mouse(QEvent::MouseButtonRelease, at(10, 100));
    ASSERT_TRUE(wait_for([&] { return window->text_field()->hasFocus(); }));
    QLineEdit* field = window->text_field();
    const QString typed = "The quick brown fox jumps over the lazy dog";
    QTest::keyClicks(field, typed);
    ASSERT_EQ(field->text(), typed);
    EXPECT_EQ(ed().text_entry->value, typed.toStdString());
    EXPECT_GE(field->width(), field->fontMetrics().horizontalAdvance(typed));
    // Nothing scrolled away: the cursor after the last letter sits the
    // whole text's width into the field (within a letter).
    field->grab();
    const int cursor = field->inputMethodQuery(Qt::ImCursorRectangle).toRect().left();
    EXPECT_GE(cursor, field->fontMetrics().horizontalAdvance(typed) - field->fontMetrics().averageCharWidth());
    EXPECT_LT(cursor, field->width());
}

TEST_F(EditorWindowTest, StepMarkersCountUpAndEscapeDropsOpenText) {
    key(Qt::Key_N, {}, "n");
    ASSERT_EQ(ed().tool, Tool::StepNumber);
    for (float x : {40.0f, 100.0f}) {
        mouse(QEvent::MouseButtonPress, at(x, 60));
        mouse(QEvent::MouseButtonRelease, at(x, 60));
    }
    ASSERT_EQ(ed().marks.size(), 2u);
    EXPECT_EQ(ed().marks[1].kind.number, 2u);
    // The disc (radius 18 at width 5) shows beside its number.
    const QImage image = shot();
    const QPointF disc = at(100 + 13, 60) + QPointF(0, window->canvas()->y());
    EXPECT_EQ(image.pixelColor(disc.toPoint()), QColor(0xFF, 0x3B, 0x30));

    key(Qt::Key_T, {}, "t");
    mouse(QEvent::MouseButtonPress, at(20, 150));
    mouse(QEvent::MouseButtonRelease, at(20, 150));
    ASSERT_TRUE(wait_for([&] { return window->text_field()->hasFocus(); }));
    key(Qt::Key_X, {}, "x");
    key(Qt::Key_Escape);
    EXPECT_FALSE(ed().text_entry);
    EXPECT_EQ(ed().marks.size(), 2u);
    EXPECT_EQ(ed().undo_list.size(), 2u);
}

TEST_F(EditorWindowTest, BackgroundButtonShowsTheOptionsRowAndEveryChipIsAStep) {
    const float before = window->current_fit().C;
    click("background");
    EXPECT_TRUE(window->options_row()->isVisible());
    EXPECT_EQ(window->current_fit().C, before + 44);
    click("gradient-7");
    click("padding-0");
    click("radius-2");
    click("shadow-0");
    EXPECT_EQ(ed().background, (Backdrop{7, 32, 24, false}));
    EXPECT_EQ(window->control("shadow-0")->text(), "Off");
    EXPECT_EQ(ed().undo_list.size(), 5u);
    click("background");
    click("background");
    EXPECT_EQ(ed().background, (Backdrop{7, 32, 24, false}));
}

TEST_F(EditorWindowTest, CopyWritesBesideTheShotShowsCopiedAndClearsTheStatus) {
    QSignalSpy finished(window.data(), &EditorWindow::export_finished);
    click("tool-3");
    drag(at(20, 20), at(120, 120));
    key(Qt::Key_C, Qt::ControlModifier, "c");
    ASSERT_TRUE(wait_for([&] { return finished.count() == 1; }));
    EXPECT_EQ(finished.at(0).at(0).toString(), "Copied");
    EXPECT_EQ(ed().status, "Copied");
    EXPECT_TRUE(fs::exists(dir / "Shot (edited).png"));
    EXPECT_TRUE(QApplication::clipboard()->mimeData()->hasImage());
    EXPECT_TRUE(wait_for([&] { return !ed().status; }));

    click("save");
    ASSERT_TRUE(wait_for([&] { return finished.count() == 2; }));
    EXPECT_EQ(finished.at(1).at(0).toString(), "Saved to saved");
    EXPECT_TRUE(fs::exists(fs::path(dir / "saved") / "Shot (edited).png"));
}

TEST_F(EditorWindowTest, DoneCopiesAndClosesAndTheTemporaryCopyGoes) {
    ASSERT_TRUE(wait_for([&] { return window->pixel_copy_loaded(); }));
    const fs::path copy = *ed().pixel_copy;
    EXPECT_TRUE(fs::exists(copy));

    // A blur shows the pixelated copy inside its box only.
    const auto probe = [&](float x, float y) {
        return shot().pixelColor((at(x, y) + QPointF(0, window->canvas()->y())).toPoint());
    };
    ASSERT_EQ(window->current_fit().z, 1);
    EXPECT_EQ(probe(227, 102), QColor(255, 255, 255));
    // A line first, then a blur over it: the screen follows mark order as the
    // export does, so the blur covers the line.
    click("tool-2");
    drag(at(160, 102), at(290, 102));
    EXPECT_EQ(probe(227, 102), QColor(0xFF, 0x3B, 0x30));
    click("tool-9");
    drag(at(160, 10), at(290, 150));
    EXPECT_NEAR(probe(227, 102).red(), 128, 3);
    EXPECT_EQ(probe(227, 172), QColor(255, 255, 255));  // below the box

    key(Qt::Key_Return, Qt::ControlModifier);
    ASSERT_TRUE(wait_for([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return window.isNull();
    }));
    EXPECT_TRUE(fs::exists(dir / "Shot (edited).png"));
    EXPECT_FALSE(fs::exists(copy));
}

TEST_F(EditorWindowTest, FollowsTheApplicationPaletteBetweenLightAndDark) {
    const QPoint corner(5, window->canvas()->y() + 5);  // around the picture
    const QPalette light = QApplication::palette();
    EXPECT_EQ(shot().pixelColor(corner), QColor(0xE8, 0xE8, 0xEA));
    QPalette dark = light;
    dark.setColor(QPalette::Window, QColor(0x20, 0x20, 0x20));
    dark.setColor(QPalette::WindowText, Qt::white);
    QApplication::setPalette(dark);
    QApplication::processEvents();
    EXPECT_EQ(shot().pixelColor(corner), QColor(0x1C, 0x1C, 0x1E));
    QApplication::setPalette(light);
    QApplication::processEvents();
    EXPECT_EQ(shot().pixelColor(corner), QColor(0xE8, 0xE8, 0xEA));
}

// Escape steps back from the selection to the Select tool and then closes
// the window; marks that no Copy or Save holds are lost only after a
// question, which Escape answers with Keep Editing.
TEST_F(EditorWindowTest, EscapeClosesAndUnsavedMarksAskFirst) {
    const auto closed = [&] {
        return wait_for([&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return window.isNull();
        });
    };
    const auto question = [&]() -> QMessageBox* { return window->findChild<QMessageBox*>("discard-question"); };

    click("tool-3");
    drag(at(20, 20), at(120, 120));
    ASSERT_EQ(ed().marks.size(), 1u);
    key(Qt::Key_Escape);
    EXPECT_EQ(ed().tool, Tool::Select);
    key(Qt::Key_Escape);
    ASSERT_TRUE(wait_for([&] { return question() && question()->isVisible(); }));
    EXPECT_FALSE(window.isNull());
    EXPECT_EQ(question()->text(), "Discard your marks?");
    // Escape on the question keeps the window and its mark.
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(question(), &esc);
    ASSERT_TRUE(wait_for([&] { return !question() || !question()->isVisible(); }));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(window.isNull());
    EXPECT_EQ(ed().marks.size(), 1u);

    // Closing the window (Ctrl+W, its close button) asks the same.
    window->close();
    ASSERT_TRUE(wait_for([&] { return question() && question()->isVisible(); }));
    ASSERT_FALSE(window.isNull());
    question()->findChild<QAbstractButton*>("discard")->click();
    EXPECT_TRUE(closed());
}

TEST_F(EditorWindowTest, MarksThatWereCopiedCloseWithoutAQuestion) {
    QSignalSpy finished(window.data(), &EditorWindow::export_finished);
    click("tool-3");
    drag(at(20, 20), at(120, 120));
    key(Qt::Key_C, Qt::ControlModifier, "c");
    ASSERT_TRUE(wait_for([&] { return finished.count() == 1; }));
    window->close();
    ASSERT_TRUE(wait_for([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return window.isNull();
    }));
}

// After a copy, undoing part of the marks leaves marks the copy doesn't hold
// and closing asks; undoing all of them leaves nothing to lose and it doesn't.
TEST_F(EditorWindowTest, AnEmptyPictureClosesWithoutAQuestionAfterACopy) {
    QSignalSpy finished(window.data(), &EditorWindow::export_finished);
    const auto question = [&]() -> QMessageBox* { return window->findChild<QMessageBox*>("discard-question"); };
    click("tool-3");
    drag(at(20, 20), at(120, 120));
    drag(at(150, 20), at(250, 120));
    key(Qt::Key_C, Qt::ControlModifier, "c");
    ASSERT_TRUE(wait_for([&] { return finished.count() == 1; }));

    key(Qt::Key_Z, Qt::ControlModifier, "z");
    ASSERT_EQ(ed().marks.size(), 1u);
    window->close();
    ASSERT_TRUE(wait_for([&] { return question() && question()->isVisible(); }));
    question()->findChild<QAbstractButton*>("keep-editing")->click();
    ASSERT_TRUE(wait_for([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return !question();
    }));

    key(Qt::Key_Z, Qt::ControlModifier, "z");
    ASSERT_TRUE(ed().marks.empty());
    window->close();
    ASSERT_TRUE(wait_for([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return window.isNull();
    }));
}

// Quitting the application (Quit, a signal at logout) is never held up by
// the question: the editor closes with the application as it always did.
TEST_F(EditorWindowTest, QuittingClosesTheEditorWithoutAQuestion) {
    window->show();
    click("tool-3");
    drag(at(20, 20), at(120, 120));
    QEvent quit(QEvent::Quit);
    QApplication::sendEvent(qApp, &quit);
    ASSERT_TRUE(wait_for([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return window.isNull();
    }));
    EXPECT_EQ(qApp->findChild<QMessageBox*>("discard-question"), nullptr);
}

// Tab reaches every control of the toolbar and the options row with a ring
// that shows where it is; Space or Return presses it, Escape goes back to
// the picture.
TEST_F(EditorWindowTest, TabReachesTheControlsAndSpaceOrReturnPressesThem) {
    window->show();
    window->activateWindow();
    QApplication::setActiveWindow(window);
    window->canvas()->setFocus();
    ASSERT_TRUE(wait_for([&] { return window->canvas()->hasFocus(); }));
    const auto tab_to = [&](const QString& id) {
        for (int i = 0; i < 80 && QApplication::focusWidget() != window->control(id); ++i)
            key(Qt::Key_Tab);
        return QApplication::focusWidget() == window->control(id);
    };
    QAbstractButton* blue = window->control("color-4");
    const QImage unfocused = blue->grab().toImage();
    ASSERT_TRUE(tab_to("color-4"));
    EXPECT_NE(blue->grab().toImage(), unfocused) << "the focus shows";
    key(Qt::Key_Space, {}, " ");
    EXPECT_EQ(ed().color, kColors[4]);
    ASSERT_TRUE(tab_to("width-2"));
    key(Qt::Key_Return);
    EXPECT_FLOAT_EQ(ed().width, kWidths[2]);
    ASSERT_TRUE(tab_to("background"));
    key(Qt::Key_Return);
    ASSERT_TRUE(ed().background);
    ASSERT_TRUE(tab_to("gradient-3"));
    key(Qt::Key_Space, {}, " ");
    EXPECT_EQ(ed().background->gradient, 3u);
    // Tool keys still work from a control; Escape returns to the picture.
    key(Qt::Key_L, {}, "l");
    EXPECT_EQ(ed().tool, Tool::Line);
    key(Qt::Key_Escape);
    EXPECT_TRUE(window->canvas()->hasFocus());
    EXPECT_EQ(ed().tool, Tool::Line);
    EXPECT_FALSE(window.isNull());
}

TEST(EditorOpen, AnUnreadableFileOpensNothing) {
    TempDir dir;
    testing::internal::CaptureStderr();
    EXPECT_EQ(open(dir / "nothing.png"), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "couldn't open " + (dir / "nothing.png") + " to edit\n");
}

}  // namespace
}  // namespace shots::editor
