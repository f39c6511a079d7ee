// Notice and preview cards, pinned shots and the last screenshot on the offscreen platform: where
// they go, how they stack and close, what their clicks do, and pixels of what
// they draw.
#include "shots/preview_ui.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QEnterEvent>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QTextDocument>
#include <QToolTip>
#include <fstream>
#include <functional>

#include "shots/capture_ui.h"
#include "shots/cards.h"
#include "shots/files.h"
#include "shots/pin_ui.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"
#include "support/wait_for.h"

namespace {

using namespace shots::preview;
using testing_support::TempDir;
using testing_support::wait_for;

void hover(QWidget* w, bool in) {
    if (in) {
        QEnterEvent e(QPointF(1, 1), QPointF(1, 1), w->mapToGlobal(QPointF(1, 1)));
        QApplication::sendEvent(w, &e);
    } else {
        QEvent e(QEvent::Leave);
        QApplication::sendEvent(w, &e);
    }
}

void press_release(QWidget* w, QPointF at, bool dbl = false) {
    const QPointF g = w->mapToGlobal(at);
    QMouseEvent press(QEvent::MouseButtonPress, at, g, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, g, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &release);
    if (dbl) {
        QMouseEvent d(QEvent::MouseButtonDblClick, at, g, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w, &d);
    }
}

std::string png(const TempDir& dir, const std::string& name, int w, int h, QColor color, double scale = 1) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(color);
    const int dpm = int(std::lround(72.0 * scale / 0.0254));
    image.setDotsPerMeterX(dpm);
    image.setDotsPerMeterY(dpm);
    const std::string path = dir / name;
    EXPECT_TRUE(image.save(QString::fromStdString(path), "PNG"));
    return path;
}

class Cards : public ::testing::Test {
protected:
    void SetUp() override {
        timing() = Timing{};
        saved_ = actions();
        for (auto* card : open_cards())
            card->close_card();
        ASSERT_TRUE(wait_for([] { return open_cards().empty(); }));
    }
    void TearDown() override {
        for (auto* card : open_cards())
            card->close_card();
        actions() = saved_;
        timing() = Timing{};
    }
    QRect visible() const { return QGuiApplication::primaryScreen()->availableGeometry(); }
    Actions saved_;
};

TEST_F(Cards, NoticesStackInTheCornerAndCloseFreesTheirPlace) {
    const QRect v = visible();
    Preview* a = note("First", "");
    Preview* b = note("Second", "with a detail");
    ASSERT_TRUE(a && b);
    const double width = shots::note_width(v.width());
    EXPECT_EQ(a->geometry(), QRect(int(v.right() + 1 - width - 14), v.bottom() + 1 - 60 - 14, int(width), 60));
    EXPECT_EQ(b->geometry().height(), 78);
    EXPECT_EQ(b->geometry().bottom() + 1, a->geometry().top() - 10);
    // A closes: a new card is lifted by B only and may sit over B, which stays.
    const QRect b_before = b->geometry();
    a->close_card();
    Preview* c = note("Third", "");
    ASSERT_TRUE(c);
    EXPECT_EQ(c->geometry().bottom() + 1, v.bottom() + 1 - 14 - 88);
    EXPECT_EQ(b->geometry(), b_before);
    EXPECT_EQ(open_cards(), (std::vector<Preview*>{b, c}));
}

// A detail longer than two lines grows the card and is drawn whole, up to its
// last line.
TEST_F(Cards, ALongDetailGrowsTheNoticeAndShowsItsLastLine) {
    const std::string detail =
        "Brightness is set here for a laptop's own screen; an external one has its own buttons.";
    QPointer<Preview> card = note("No Built-In Screen", detail);
    ASSERT_TRUE(card);
    const int height = card->geometry().height();
    EXPECT_GT(height, 78);
    EXPECT_LE(height, 78 + 3 * 17);
    // The band of the last line, right of the icon, holds text.
    auto drawn = [&] {
        if (!card)
            return false;
        const QImage image = card->grab().toImage();
        const QColor background = image.pixelColor(image.width() - 6, height / 2);
        for (int y = height - 24; y < height - 10; ++y)
            for (int x = 68; x < image.width() - 18; ++x)
                if (image.pixelColor(x, y) != background)
                    return true;
        return false;
    };
    EXPECT_TRUE(wait_for(drawn));
}

// A detail longer than the card's five lines ends its fifth line with an
// ellipsis, and the card's tool tip, shown on the pointer resting on it,
// holds the whole text; a text the card holds whole has no tip.
TEST_F(Cards, ACutNoticeEndsInAnEllipsisAndItsTipHoldsItWhole) {
    const std::string reset =
        "These couldn't be read and were dropped: show_path_bar, show_status_bar, quick_open_screen, "
        "sidebar_width, icon_size, sort_folders_first, shots.folder, shots.copy_after_capture, "
        "keep_awake.minutes and window_snapping. The old file is kept as settings.json.bad.";
    const struct {
        std::string title, detail;
        bool cut;
    } cases[] = {
        {"Copied", "One line.", false},
        {"No Built-In Screen", "Brightness is set here for a laptop's own screen; an external one has its own buttons.",
         false},
        {"Settings Couldn't Be Read", reset, true},
        {"Couldn't Copy",
         "First line\nSecond\nThird\nFourth\nFifth line of the error output\nSixth line of the error output\n"
         "Seventh line, the last.",
         true},
        {"Couldn't Copy to the Folder Called Holiday Pictures From the Summer of the Year Before Last", "Denied.",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        QPointer<Preview> card = note(c.title, c.detail);
        ASSERT_TRUE(card);
        const QStringList lines = card->detail_lines();
        ASSERT_FALSE(lines.isEmpty());
        ASSERT_LE(lines.size(), 5);
        EXPECT_EQ(card->cut(), c.cut);
        const QString last = lines.back().trimmed();
        const QString title_last = card->title_lines().back();
        EXPECT_EQ(last.endsWith(QChar(0x2026)) || title_last.endsWith(QChar(0x2026)), c.cut);
        // The card grows for every line it shows.
        EXPECT_GE(card->height(), 78 + (std::max(2, int(lines.size())) - 2) * 16);

        // The pointer rests on the card: the tip comes up unless the card
        // shows everything.
        hover(card, true);
        QTest::mouseMove(card, QPoint(30, 10));
        QTest::mouseMove(card, card->rect().center());
        if (c.cut) {
            ASSERT_TRUE(wait_for([] { return QToolTip::isVisible(); }));
            QTextDocument tip;
            tip.setHtml(QToolTip::text());
            const QString whole = tip.toPlainText().simplified();
            EXPECT_TRUE(whole.contains(QString::fromStdString(c.title).simplified())) << whole.toStdString();
            EXPECT_TRUE(whole.contains(QString::fromStdString(c.detail).simplified())) << whole.toStdString();
        } else {
            EXPECT_TRUE(card->toolTip().isEmpty());
        }
        QToolTip::hideText();
        hover(card, false);
        card->close_card();
    }
}

// A page of recognised text, in long or short lines, is cut in the tip so
// that the tip stays on the screen, and says so with an ellipsis.
TEST_F(Cards, TheTipOfAPageOfTextStaysOnTheScreen) {
    for (const char* end : {" lorem ipsum dolor sit amet ", " lorem ipsum\n"}) {
        SCOPED_TRACE(end);
        std::string page;
        for (int i = 0; i < 300; ++i)
            page += "word" + std::to_string(i) + end;
        QPointer<Preview> card = note("Copied 300 Lines", page);
        ASSERT_TRUE(card);
        hover(card, true);
        QTest::mouseMove(card, QPoint(30, 10));
        QTest::mouseMove(card, card->rect().center());
        ASSERT_TRUE(wait_for([] { return QToolTip::isVisible(); }));
        QTextDocument tip;
        tip.setHtml(QToolTip::text());
        EXPECT_TRUE(tip.toPlainText().trimmed().endsWith(QChar(0x2026)));
        const QScreen* screen = card->screen();
        int tips = 0;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->inherits("QLabel") && w->isVisible()) {
                ++tips;
                EXPECT_TRUE(screen->geometry().contains(w->geometry())) << w->y() << " " << w->height();
            }
        }
        EXPECT_EQ(tips, 1);
        QToolTip::hideText();
        hover(card, false);
        card->close_card();
    }
}

// A title wider than the card wraps to a second line and the card grows for
// it; nothing of it is cut off.
TEST_F(Cards, ALongTitleShowsWhole) {
    const QFontMetricsF metrics([] {
        QFont f = QApplication::font();
        f.setPixelSize(15);
        f.setWeight(QFont::DemiBold);
        return f;
    }());
    const struct {
        std::string title, detail;
        int lines;
    } cases[] = {
        {"Copied", "", 1},
        {"Couldn't Keep the Computer Awake", "The system didn't let it.", 2},
        {"Couldn't Keep the Computer Awake", "", 2},
        {"Couldn't Set the Desktop Picture", "The desktop doesn't take one from here.", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        QPointer<Preview> card = note(c.title, c.detail);
        ASSERT_TRUE(card);
        const QStringList lines = card->title_lines();
        ASSERT_EQ(lines.size(), c.lines);
        EXPECT_EQ(lines.join(' ').toStdString(), c.title);
        for (const QString& line : lines)
            EXPECT_LE(metrics.horizontalAdvance(line), card->width() - (16 + 38 + 14 + 18));
        const int one_line = c.detail.empty() ? 60 : 78;
        if (c.lines == 1)
            EXPECT_EQ(card->height(), one_line);
        else
            EXPECT_GE(card->height(), one_line + 15);
        card->close_card();
    }
}

// What the cards open goes to the desktop's default application; when
// there's none for it, a notice card says so instead of nothing happening.
TEST_F(Cards, AnOpenThatFailsIsToldInANotice) {
    TempDir dir;
    const std::string bin = dir.mkdir("bin");
    const std::string script = dir.write("bin/xdg-open", "#!/bin/sh\nexit 3\n");
    ::chmod(script.c_str(), 0755);
    testing_support::EnvGuard env;
    env.set("PATH", bin + ":/usr/bin:/bin");
    const std::string shot = png(dir, "shot.png", 40, 30, Qt::red);
    const std::string clip = dir.write("clip.mp4", "x");
    const struct {
        const char* what;
        std::function<Preview*()> card;
        QString element;
        std::string why;
    } cases[] = {
        {"edit a screenshot", [&] { return open(Shot{shot}, 120); }, "edit",
         "No app is set to open this kind of file."},
        {"play a recording",
         [&] {
             return open(Video{clip, std::nullopt, 5}, 120);
         },
         "video", "No app is set to open this kind of file."},
        {"show a recording in its folder",
         [&] {
             return open(Video{clip, std::nullopt, 5}, 120);
         },
         "reveal", "No app is set to open this kind of file."},
        {"a notice's link",
         [&] { return note("Update Ready", "Read what's new.", std::nullopt, "https://example.invalid/"); }, "note",
         "No web browser is set to open links."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (auto* card : open_cards())
            card->close_card();
        Preview* card = c.card();
        ASSERT_TRUE(card);
        hover(card, true);
        card->click(c.element);
        const Note* told = nullptr;
        ASSERT_TRUE(wait_for([&] {
            for (auto* open : open_cards())
                if (const auto* n = std::get_if<Note>(&open->shown()); n && n->title == "Couldn't Open It")
                    told = n;
            return told != nullptr;
        }));
        EXPECT_EQ(told->detail, c.why);
    }
}

TEST_F(Cards, HoverKeepsACardAndLeavingClosesItLater) {
    timing().open_ms = 30;
    timing().leave_ms = 30;
    QPointer<Preview> kept = note("Kept", "");
    QPointer<Preview> gone = note("Gone", "");
    hover(kept, true);
    ASSERT_TRUE(wait_for([&] { return gone.isNull(); }));
    // Well past its timer the hovered card is still there.
    QPointer<Preview> probe = note("Probe", "");
    ASSERT_TRUE(wait_for([&] { return probe.isNull(); }));
    EXPECT_FALSE(kept.isNull());
    hover(kept, false);
    EXPECT_TRUE(wait_for([&] { return kept.isNull(); }));
}

TEST_F(Cards, NoticeClicksOpenTheLinkOrJustClose) {
    std::vector<std::string> opened;
    actions().open_url = [&](const std::string& url) { opened.push_back(url); };
    QPointer<Preview> link = note("Copied the Link", "https://example.org", std::nullopt, "https://example.org");
    hover(link, true);
    EXPECT_FALSE(link->element("close").isEmpty());
    press_release(link, link->element("close").center());
    EXPECT_TRUE(wait_for([&] { return link.isNull(); }));
    EXPECT_TRUE(opened.empty()) << "the close badge never opens the link";

    link = note("Copied the Link", "https://example.org", std::nullopt, "https://example.org");
    press_release(link, QPointF(200, 30));
    EXPECT_TRUE(wait_for([&] { return link.isNull(); }));
    EXPECT_EQ(opened, (std::vector<std::string>{"https://example.org"}));
}

TEST_F(Cards, NoticePixelsShowTheIconTintOrTheSwatch) {
    Preview* plain = note("Nothing Was Recorded", "");
    Preview* swatch = note("Copied #1E90FF", "The color under the pointer.", 0x1e90ff);
    ASSERT_TRUE(wait_for([&] { return plain->grab().toImage().pixelColor(20, 30 - 14) == QColor(0x0a84ff); }))
        << "the info tint at the icon box's top left area";
    // The swatch fills its box (16 + shift from the left, centred vertically).
    ASSERT_TRUE(wait_for([&] { return swatch->grab().toImage().pixelColor(22, 39) == QColor(0x1e90ff); }));
    // The close badge is drawn only while hovered.
    const QColor before = swatch->grab().toImage().pixelColor(14, 14);
    hover(swatch, true);
    EXPECT_NE(swatch->grab().toImage().pixelColor(14, 14), before);
}

TEST_F(Cards, ScreenshotCardButtonsAppearOnHoverAndAct) {
    TempDir dir;
    const std::string shot = png(dir, "Screenshot 1.png", 1600, 1000, Qt::red);
    std::vector<std::string> edited, pinned;
    int copies = 0;
    bool copy_works = true;
    actions().edit = [&](const std::filesystem::path& p) { edited.push_back(p); };
    actions().pin = [&](const std::filesystem::path& p) { pinned.push_back(p); };
    actions().copy_image = [&](const std::filesystem::path&) { return ++copies, copy_works; };

    QPointer<Preview> card = open(Shot{shot}, shots::thumb_height(1600, 1000, 160));
    ASSERT_TRUE(card);
    EXPECT_EQ(card->size(), QSize(268, 178));
    EXPECT_TRUE(card->element("edit").isEmpty()) << "no buttons before the pointer comes";
    hover(card, true);
    for (const char* id : {"edit", "copy", "save", "pin", "close"})
        EXPECT_FALSE(card->element(id).isEmpty()) << id;

    press_release(card, card->element("copy").center());
    EXPECT_EQ(card->status(), std::optional<QString>("Copied"));
    EXPECT_TRUE(card->status_visible()) << "readable while hovered";
    copy_works = false;
    press_release(card, card->element("copy").center());
    EXPECT_EQ(card->status(), std::optional<QString>("Couldn't Copy"));

    press_release(card, card->element("save").center());
    EXPECT_EQ(card->status(), std::optional<QString>("Saved to Desktop"));
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(std::getenv("HOME")) / "Desktop" / "Screenshot 1.png"));
    EXPECT_TRUE(edited.empty()) << "button clicks never reach the thumbnail";

    press_release(card, card->element("edit").center());
    EXPECT_TRUE(wait_for([&] { return card.isNull(); }));
    EXPECT_EQ(edited, (std::vector<std::string>{shot}));
    EXPECT_EQ(copies, 2);

    card = open(Shot{shot}, 150);
    hover(card, true);
    press_release(card, card->element("pin").center());
    EXPECT_TRUE(wait_for([&] { return card.isNull(); }));
    EXPECT_EQ(pinned, (std::vector<std::string>{shot}));
    EXPECT_EQ(edited.size(), 1u);
}

// A double click opens the editor once wherever it lands on the card but the
// close badge, also where its first click was a button's that keeps the card.
TEST_F(Cards, ADoubleClickOnAScreenshotCardOpensTheEditorOnce) {
    TempDir dir;
    const std::string shot = png(dir, "Screenshot 2.png", 800, 500, Qt::blue);
    std::vector<std::string> edited;
    actions().edit = [&](const std::filesystem::path& p) { edited.push_back(p); };
    actions().copy_image = [](const std::filesystem::path&) { return true; };
    for (const char* at : {"shot", "copy", "save", "edit"}) {
        SCOPED_TRACE(at);
        edited.clear();
        QPointer<Preview> card = open(Shot{shot}, shots::thumb_height(800, 500, 160));
        ASSERT_TRUE(card);
        hover(card, true);
        const QRectF shot_area = card->element("shot");
        const QPointF where = std::string_view(at) == "shot" ? shot_area.bottomRight() - QPointF(20, 20)
                                                             : card->element(at).center();
        ASSERT_EQ(card->element_at(where), at);
        press_release(card, where, true);
        if (card) {
            QMouseEvent release(QEvent::MouseButtonRelease, where, card->mapToGlobal(where), Qt::LeftButton,
                                Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(card, &release);
        }
        EXPECT_TRUE(wait_for([&] { return card.isNull(); }));
        EXPECT_EQ(edited, (std::vector<std::string>{shot}));
    }
    // The close badge only closes.
    edited.clear();
    QPointer<Preview> card = open(Shot{shot}, 150);
    hover(card, true);
    press_release(card, card->element("close").center(), true);
    EXPECT_TRUE(wait_for([&] { return card.isNull(); }));
    EXPECT_TRUE(edited.empty());
}

TEST_F(Cards, StatusStaysReadableAMomentAfterThePointerLeaves) {
    TempDir dir;
    actions().copy_image = [](const std::filesystem::path&) { return true; };
    timing().status_ms = 40;
    timing().leave_ms = 60'000;
    Preview* card = open(Shot{png(dir, "s.png", 300, 200, Qt::blue)}, 160);
    hover(card, true);
    card->click("copy");
    hover(card, false);
    EXPECT_TRUE(card->status_visible());
    EXPECT_TRUE(wait_for([&] { return !card->status_visible(); }));
    EXPECT_FALSE(card->status().has_value());
}

TEST_F(Cards, RecordingCardPlaysRevealsAndCopiesAsAFile) {
    TempDir dir;
    const std::string video = dir.write("Screen Recording.mp4", "v");
    std::vector<std::string> calls;
    actions().open_file = [&](const std::filesystem::path& p) { calls.push_back("open " + p.native()); };
    actions().reveal = [&](const std::filesystem::path& p) { calls.push_back("reveal " + p.native()); };
    actions().copy_file = [&](const std::filesystem::path& p) { calls.push_back("copy " + p.native()); };
    QPointer<Preview> card = open(Video{video, std::nullopt, 3600}, 135);
    hover(card, true);
    EXPECT_TRUE(card->element("edit").isEmpty());
    EXPECT_TRUE(card->element("pin").isEmpty());
    press_release(card, card->element("copy").center());
    EXPECT_EQ(card->status(), std::optional<QString>("Copied"));
    press_release(card, card->element("reveal").center());
    EXPECT_TRUE(wait_for([&] { return card.isNull(); }));
    card = open(Video{video, std::nullopt, 59}, 135);
    press_release(card, card->element("video").center());
    EXPECT_TRUE(wait_for([&] { return card.isNull(); }));
    EXPECT_EQ(calls, (std::vector<std::string>{"copy " + video, "reveal " + video, "open " + video}));
}

TEST_F(Cards, AScreenshotCardLiftsTheNextNotice) {
    TempDir dir;
    Preview* shot = open(Shot{png(dir, "a.png", 400, 1200, Qt::green)}, 160);
    Preview* n = note("After", "");
    ASSERT_TRUE(shot && n);
    // The visible card keeps 14 from the bottom; the notice sits 10 above it.
    EXPECT_EQ(shot->geometry().bottom() + 1, visible().bottom() + 1);
    EXPECT_EQ(n->geometry().bottom() + 1, visible().bottom() + 1 - 14 - 170);
}

TEST_F(Cards, EditLastOpensTheNewestCaptureOrSaysThereIsNone) {
    std::vector<std::string> edited;
    actions().edit = [&](const std::filesystem::path& p) { edited.push_back(p); };
    const std::filesystem::path dir = shots::capture_dir();
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "Screenshot (edited).png") << "x";
    shots::edit_last();
    ASSERT_EQ(open_cards().size(), 1u);
    const auto& n = std::get<Note>(open_cards().front()->shown());
    EXPECT_EQ(n.title, "No Screenshots Yet");
    EXPECT_EQ(n.detail, "Take one first: an area, a window, or the screen.");
    EXPECT_TRUE(edited.empty());
    std::ofstream(dir / "Screenshot 1.png") << "x";
    shots::edit_last();
    EXPECT_EQ(edited, (std::vector<std::string>{dir / "Screenshot 1.png"}));
    std::filesystem::remove_all(dir);
}

TEST(Pins, SizedFromTheImageCentredAndClosedByTheirButton) {
    TempDir dir;
    const std::string path = png(dir, "pin.png", 400, 300, Qt::darkCyan, 2);
    QPointer<shots::pin::Pinned> a = shots::pin::open(path);
    QPointer<shots::pin::Pinned> b = shots::pin::open(path);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->size(), QSize(232, 182));
    EXPECT_EQ(a->geometry().center(), QGuiApplication::primaryScreen()->geometry().center());
    EXPECT_TRUE(a->close_button().isEmpty());
    hover(a, true);
    ASSERT_FALSE(a->close_button().isEmpty());
    press_release(a, a->close_button().center());
    EXPECT_TRUE(wait_for([&] { return a.isNull(); }));
    EXPECT_FALSE(b.isNull()) << "only that pin closes";
    // The file is only read.
    EXPECT_TRUE(std::filesystem::exists(path));

    std::vector<std::string> edited;
    const Actions saved = actions();
    actions().edit = [&](const std::filesystem::path& p) { edited.push_back(p); };
    press_release(b, QPointF(100, 100), true);
    EXPECT_TRUE(wait_for([&] { return b.isNull(); }));
    actions() = saved;
    EXPECT_EQ(edited, (std::vector<std::string>{path}));

    // An unreadable image is sized as 800 × 600 at scale 2.
    QPointer<shots::pin::Pinned> broken = shots::pin::open(dir.write("broken.png", "nope"));
    ASSERT_TRUE(broken);
    EXPECT_EQ(broken->size(), QSize(432, 332));
    broken->close();
}

}  // namespace

namespace {

using namespace shots::preview;

TEST(CardDrag, CarriesExactlyTheOneFile) {
    TempDir dir;
    const std::string shot = png(dir, "drag me.png", 64, 48, Qt::magenta);
    const std::string video = dir.write("clip #1?.mp4", "v");
    for (const Shown& shown : {Shown{Shot{shot}}, Shown{Video{video, std::nullopt, 3}}}) {
        QPointer<Preview> card = open(shown, 120);
        std::unique_ptr<QMimeData> data(card->drag_data());
        ASSERT_TRUE(data);
        ASSERT_EQ(data->urls().size(), 1);
        const std::string expected = std::holds_alternative<Shot>(shown) ? shot : video;
        EXPECT_EQ(data->urls().front().toLocalFile().toStdString(), expected);
        card->close_card();
    }
    QPointer<Preview> notice = note("No drag", "");
    EXPECT_EQ(notice->drag_data(), nullptr);
    notice->close_card();
}

}  // namespace
