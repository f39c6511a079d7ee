// Captures and a recording on a private X server (Xvfb and openbox), driven
// like a user: a window shows four coloured quadrants at a known place, the
// capture lands in the capture folder and its pixels are checked. What
// follows a capture or a recording comes from the Settings window's switches.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QStandardPaths>
#include <QTest>
#include <QWidget>
#include <QWindow>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <set>

#include "hotkeys/hotkeys.h"
#include "native/media/tl_media.h"
#include "native/screen_grab.h"
#include "native/tl_x11.h"
#include "settings/global.h"
#include "settings_window/window_ui.h"
#include "shots/capture_ui.h"
#include "shots/files.h"
#include "shots/keys.h"
#include "shots/pin_ui.h"
#include "shots/preview_ui.h"
#include "shots/record.h"
#include "shots/window_pick_ui.h"
#include "support/env_guard.h"
#include "support/sound_server.h"
#include "support/temp_dir.h"
#include "support/wait_for.h"
#include "ui/globals.h"

namespace {

using testing_support::wait_for;
namespace fs = std::filesystem;

const QColor kQuadrants[4] = {QColor(0xd0, 0x20, 0x20), QColor(0x20, 0xc0, 0x40), QColor(0x20, 0x40, 0xe0),
                              QColor(0xf0, 0xd0, 0x10)};

// Four quadrants: red, green / blue, yellow.
class Pattern : public QWidget {
public:
    explicit Pattern(QRect at) {
        setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
        setGeometry(at);
        show();
        raise();
        activateWindow();
    }
    bool painted = false;
    void paintEvent(QPaintEvent*) override {
        painted = true;
        QPainter p(this);
        const int w = width() / 2, h = height() / 2;
        p.fillRect(0, 0, w, h, kQuadrants[0]);
        p.fillRect(w, 0, width() - w, h, kQuadrants[1]);
        p.fillRect(0, h, w, height() - h, kQuadrants[2]);
        p.fillRect(w, h, width() - w, height() - h, kQuadrants[3]);
    }
};

QColor on_screen(QPoint at) {
    auto px = tl_x11::grab_root(at.x(), at.y(), 1, 1);
    if (!px)
        return {};
    return QColor(px->bytes[2], px->bytes[1], px->bytes[0]);
}

int overlays() {
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && (w->windowFlags() & Qt::X11BypassWindowManagerHint))
            ++n;
    return n;
}

// Whether an overlay is on the screen, not only asked for: keys and clicks
// sent before the X server maps it reach the windows under it.
bool overlay_exposed() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && (w->windowFlags() & Qt::X11BypassWindowManagerHint) && w->windowHandle() &&
            w->windowHandle()->isExposed())
            return true;
    return false;
}

// Whether the window picker is on the screen (the overlays carry their hint
// as their name: the area picker's asks for a drag, the window picker's for a
// click).
bool window_picker_exposed() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && (w->windowFlags() & Qt::X11BypassWindowManagerHint) && w->windowHandle() &&
            w->windowHandle()->isExposed() && w->accessibleName().startsWith("Click "))
            return true;
    return false;
}

// The overlay takes the keyboard a moment after it maps; keys pressed before
// then go elsewhere.
bool overlay_has_keys() {
    return overlay_exposed() && !tl_keyboard_free();
}

bool run(const QStringList& args, QString* out = nullptr) {
    QProcess p;
    p.start(args.front(), args.mid(1));
    if (!p.waitForFinished(testing_support::kPatienceMs))
        return false;
    if (out)
        *out = QString::fromUtf8(p.readAllStandardOutput());
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

class Captures : public ::testing::Test {
protected:
    void SetUp() override {
        if (QGuiApplication::platformName() != "xcb")
            GTEST_SKIP() << "needs an X server";
        if (QStandardPaths::findExecutable("xdotool").isEmpty())
            GTEST_SKIP() << "needs xdotool";
        shots::on_captured([this](shots::Action, const fs::path& p) { landed.push_back(p); });
        shots::preview::actions().copy_image = [](const fs::path&) { return true; };
        pattern = std::make_unique<Pattern>(QRect(200, 150, 400, 200));
        // The screen may still show the previous test's pattern for a moment:
        // this one has to have painted first.
        ASSERT_TRUE(wait_for([this] {
            return pattern->painted && on_screen({300, 200}) == kQuadrants[0] && on_screen({500, 300}) == kQuadrants[3];
        }));
    }
    void TearDown() override {
        shots::on_captured(nullptr);
        for (auto* card : shots::preview::open_cards())
            card->close_card();
        EXPECT_TRUE(wait_for([] { return !shots::capturing() && overlays() == 0; }));
    }
    // With the pointer resting at `pointer`, starts `action` and presses
    // `keys`; `image` is the picture that landed.
    void capture_by_keys(shots::Action action, QPoint pointer, const QStringList& keys, QImage& image) {
        landed.clear();
        ASSERT_TRUE(run({"xdotool", "mousemove", QString::number(pointer.x()), QString::number(pointer.y())}));
        ASSERT_TRUE(wait_for([&] { return QCursor::pos() == pointer; }));
        shots::capture(action);
        ASSERT_TRUE(wait_for(overlay_has_keys));
        for (const QString& k : keys)
            ASSERT_TRUE(run({"xdotool", "key", k}));
        ASSERT_TRUE(wait_for([&] { return !landed.empty(); }));
        image = QImage(QString::fromStdString(landed.front().native()));
    }
    // Waits for the capture to end and closes its cards, for the next one.
    static void finish_capture() {
        ASSERT_TRUE(wait_for([] { return overlays() == 0 && !shots::capturing(); }));
        for (auto* card : shots::preview::open_cards())
            card->close_card();
    }
    std::vector<fs::path> landed;
    std::unique_ptr<Pattern> pattern;
};

TEST_F(Captures, ScreenCaptureHoldsThePixelsUnderItsName) {
    QCursor::setPos(20, 20);
    // Through the hot-key dispatcher, as a press reaches it.
    shots::install();
    // The registration published which shortcuts were refused (none here:
    // nothing else holds them on this server).
    ASSERT_TRUE(ui::has_global<shots::Taken>());
    EXPECT_TRUE(ui::global<shots::Taken>().actions.empty());
    hotkeys::dispatch(hotkeys::kFirstCapture + 2);
    ASSERT_TRUE(wait_for([&] { return !landed.empty(); }));
    const fs::path& file = landed.front();
    EXPECT_EQ(file.parent_path(), shots::capture_dir());
    EXPECT_TRUE(QRegularExpression(R"(^Screenshot \d{4}-\d\d-\d\d at \d\d\.\d\d\.\d\d\.png$)")
                    .match(QString::fromStdString(file.filename().native()))
                    .hasMatch())
        << file;
    const QImage image(QString::fromStdString(file.native()));
    ASSERT_EQ(image.size(), QGuiApplication::primaryScreen()->geometry().size());
    for (int i = 0; i < 4; ++i) {
        const QPoint at(200 + (i % 2) * 200 + 100, 150 + (i / 2) * 100 + 50);
        EXPECT_EQ(image.pixelColor(at), kQuadrants[i]) << "quadrant " << i;
    }
    // The preview card shows the capture.
    auto cards = shots::preview::open_cards();
    ASSERT_EQ(cards.size(), 1u);
    EXPECT_EQ(std::get<shots::preview::Shot>(cards.front()->shown()).path, file);
}

TEST_F(Captures, AreaCaptureCutsTheDraggedRectangleAndBlocksOthers) {
    shots::capture(shots::Action::Area);
    ASSERT_TRUE(wait_for(overlay_exposed));
    EXPECT_TRUE(shots::capturing());
    shots::capture(shots::Action::Screen);  // dropped: a selection is on screen
    ASSERT_TRUE(run({"xdotool", "mousemove", "350", "200", "mousedown", "1", "mousemove", "420", "260", "mousemove",
                     "450", "280", "mouseup", "1"}));
    ASSERT_TRUE(wait_for([&] { return !landed.empty() && !shots::capturing(); }));
    ASSERT_EQ(landed.size(), 1u);
    const QImage image(QString::fromStdString(landed.front().native()));
    ASSERT_EQ(image.size(), QSize(100, 80));
    // The window's centre (400, 250) is at (50, 50) of the picture.
    const struct {
        QPoint at;
        int quadrant;
    } probes[] = {{{5, 5}, 0}, {{95, 5}, 1}, {{5, 75}, 2}, {{95, 75}, 3}};
    for (const auto& p : probes)
        EXPECT_EQ(image.pixelColor(p.at), kQuadrants[p.quadrant]) << p.quadrant;
}

TEST_F(Captures, EscapeLeavesNoFileAndAllowsTheNextCapture) {
    const auto before = shots::list_captures(shots::capture_dir()).size();
    shots::capture(shots::Action::Area);
    ASSERT_TRUE(wait_for(overlay_exposed));
    ASSERT_TRUE(wait_for([] {
        run({"xdotool", "key", "Escape"});
        return overlays() == 0;
    }));
    ASSERT_TRUE(wait_for([] { return !shots::capturing(); }));
    EXPECT_EQ(shots::list_captures(shots::capture_dir()).size(), before);
    EXPECT_TRUE(landed.empty());
    shots::capture(shots::Action::Screen);
    EXPECT_TRUE(wait_for([&] { return landed.size() == 1; }));
}

// The area picker, and the window picker Space switches to, say what the
// area or the window is for: a still is never "to record", nor a recording
// "to capture".
TEST_F(Captures, PickersSayWhatTheAreaOrWindowIsFor) {
    const struct {
        shots::Action action;
        const char* hint;
        const char* window_hint;
    } cases[] = {
        {shots::Action::Area, "Drag out the area to capture, or use the arrow keys \u00b7 Esc to cancel",
         "Click a window to capture, or Tab and Return \u00b7 Esc to cancel"},
        {shots::Action::Text, "Drag out the text to copy, or use the arrow keys \u00b7 Esc to cancel",
         "Click a window to copy its text, or Tab and Return \u00b7 Esc to cancel"},
        {shots::Action::ScanQrCode, "Drag out the area with the QR code, or use the arrow keys \u00b7 Esc to cancel",
         "Click the window with the QR code, or Tab and Return \u00b7 Esc to cancel"},
        {shots::Action::RecordArea, "Drag out the area to record, or use the arrow keys \u00b7 Esc to cancel",
         "Click a window to record, or Tab and Return \u00b7 Esc to cancel"},
    };
    const auto shown_hints = [] {
        std::set<std::string> hints;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && (w->windowFlags() & Qt::X11BypassWindowManagerHint))
                hints.insert(w->accessibleName().toStdString());
        return hints;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hint);
        shots::capture(c.action);
        ASSERT_TRUE(wait_for(overlay_has_keys));
        EXPECT_EQ(shown_hints(), std::set<std::string>{c.hint});
        ASSERT_TRUE(run({"xdotool", "key", "space"}));
        EXPECT_TRUE(wait_for([&] { return shown_hints() == std::set<std::string>{c.window_hint}; })) << [&] {
            std::string shown;
            for (const std::string& h : shown_hints())
                shown += "[" + h + "]";
            return shown;
        }();
        ASSERT_TRUE(wait_for([] {
            run({"xdotool", "key", "Escape"});
            return overlays() == 0;
        }));
        ASSERT_TRUE(wait_for([] { return !shots::capturing(); }));
    }
    EXPECT_TRUE(landed.empty());
    EXPECT_FALSE(shots::record::elapsed());
}

// By keys alone: the first arrow key or Return shows a 320 × 200 area
// centred on the pointer, the arrow keys move it 10 pixels a press, with
// Shift they resize it, and Return takes it.
TEST_F(Captures, AreaCaptureByKeys) {
    struct Case {
        const char* name;
        QStringList keys;
        QSize size;
        QPoint top_left;  // on the screen
    };
    const Case cases[] = {
        {"return shows the area, a second return takes it", {"Return", "Return"}, {320, 200}, {240, 150}},
        {"moved and resized",
         {"Down",       "Down",       "Down",       "Down",       "Down",       "shift+Left", "shift+Left",
          "shift+Left", "shift+Left", "shift+Left", "shift+Left", "shift+Left", "shift+Left", "shift+Left",
          "shift+Left", "shift+Left", "shift+Left", "shift+Up",   "shift+Up",   "shift+Up",   "shift+Up",
          "shift+Up",   "shift+Up",   "shift+Up",   "shift+Up",   "shift+Up",   "shift+Up",   "Right",
          "Right",      "ctrl+Right", "space"},
         {200, 100},
         {261, 200}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QImage image;
        ASSERT_NO_FATAL_FAILURE(capture_by_keys(shots::Action::Area, {400, 250}, c.keys, image));
        ASSERT_EQ(image.size(), c.size);
        // Each corner of the picture is the quadrant under that corner on the screen.
        const QPoint corners[] = {
            {2, 2}, {c.size.width() - 3, 2}, {2, c.size.height() - 3}, {c.size.width() - 3, c.size.height() - 3}};
        for (const QPoint& at : corners) {
            const QPoint screen = c.top_left + at;
            const int quadrant = (screen.x() >= 400 ? 1 : 0) + (screen.y() >= 250 ? 2 : 0);
            EXPECT_EQ(image.pixelColor(at), kQuadrants[quadrant]) << at.x() << "," << at.y();
        }
        ASSERT_NO_FATAL_FAILURE(finish_capture());
    }
}

// Space before any area shows switches to picking a window.
TEST_F(Captures, SpaceInTheAreaPickerPicksAWindowInstead) {
    ASSERT_TRUE(run({"xdotool", "mousemove", "1000", "700"}));
    shots::capture(shots::Action::Area);
    ASSERT_TRUE(wait_for(overlay_has_keys));
    ASSERT_TRUE(run({"xdotool", "key", "space"}));
    ASSERT_TRUE(wait_for(window_picker_exposed));
    ASSERT_TRUE(run({"xdotool", "mousemove", "420", "260", "click", "1"}));
    ASSERT_TRUE(wait_for([&] { return !landed.empty(); }));
    const QImage image(QString::fromStdString(landed.front().native()));
    ASSERT_EQ(image.size(), QSize(400, 200));
    EXPECT_EQ(image.pixelColor(10, 10), kQuadrants[0]);
    EXPECT_EQ(image.pixelColor(390, 190), kQuadrants[3]);
}

TEST_F(Captures, WindowCaptureIsTheClickedWindow) {
    shots::capture(shots::Action::Window);
    ASSERT_TRUE(wait_for(overlay_exposed));
    // The overlay itself is no window to pick.
    for (const QRect& frame : shots::window_frames())
        EXPECT_NE(frame.size(), QGuiApplication::primaryScreen()->geometry().size());
    ASSERT_TRUE(run({"xdotool", "mousemove", "420", "260", "click", "1"}));
    ASSERT_TRUE(wait_for([&] { return !landed.empty(); }));
    const QImage image(QString::fromStdString(landed.front().native()));
    ASSERT_EQ(image.size(), QSize(400, 200)) << "the frameless window, exactly";
    EXPECT_EQ(image.pixelColor(10, 10), kQuadrants[0]);
    EXPECT_EQ(image.pixelColor(390, 190), kQuadrants[3]);
}

// By keys alone: the window under the pointer is marked as the picker
// opens, so Return takes it; with nothing under the pointer Tab marks the
// topmost window first.
TEST_F(Captures, WindowCaptureByKeysTakesTheMarkedWindow) {
    struct Case {
        const char* name;
        QPoint pointer;  // where the pointer rests when the picker opens
        QStringList keys;
    };
    const Case cases[] = {
        {"return takes the window under the pointer", {420, 260}, {"Return"}},
        {"tab marks the topmost window", {1000, 700}, {"Tab", "space"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QImage image;
        ASSERT_NO_FATAL_FAILURE(capture_by_keys(shots::Action::Window, c.pointer, c.keys, image));
        ASSERT_EQ(image.size(), QSize(400, 200));
        EXPECT_EQ(image.pixelColor(10, 10), kQuadrants[0]);
        ASSERT_NO_FATAL_FAILURE(finish_capture());
    }
}

TEST_F(Captures, WindowPickCancelledByARightPress) {
    shots::capture(shots::Action::Window);
    ASSERT_TRUE(wait_for(overlay_exposed));
    ASSERT_TRUE(run({"xdotool", "mousemove", "420", "260", "click", "3"}));
    ASSERT_TRUE(wait_for([] { return overlays() == 0 && !shots::capturing(); }));
    EXPECT_TRUE(landed.empty());
}

TEST(WindowFrames, TopmostFrameUnderAPoint) {
    const std::vector<QRect> frames = {QRect(0, 0, 100, 100), QRect(50, 50, 100, 100)};
    EXPECT_EQ(shots::frame_at(frames, {60, 60}), frames[1]);
    EXPECT_EQ(shots::frame_at(frames, {10, 10}), frames[0]);
    EXPECT_EQ(shots::frame_at(frames, {140, 10}), std::nullopt);
}

// A window showing an image (a QR code) or a line of text.
class Picture : public QWidget {
public:
    Picture(QRect at, QImage image, QString text = {}) : image_(std::move(image)), text_(std::move(text)) {
        setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
        setGeometry(at);
        show();
        raise();
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        if (!image_.isNull())
            p.drawImage(QRect(QPoint(20, 20), image_.size()), image_);
        QFont f = font();
        f.setPixelSize(48);
        p.setFont(f);
        p.setPen(Qt::black);
        p.drawText(rect(), Qt::AlignCenter, text_);
    }

private:
    QImage image_;
    QString text_;
};

// Points HOME (the save folder's Desktop) and XDG_RUNTIME_DIR (the private
// recordings folder) at fresh folders for one test, so that test processes
// running side by side never see each other's recordings.
class OwnFolders {
public:
    OwnFolders() {
        env_.set("HOME", home_.path());
        env_.set("XDG_RUNTIME_DIR", runtime_.path());
    }
    fs::path desktop() const { return fs::path(home_.path()) / "Desktop"; }

private:
    testing_support::TempDir home_, runtime_;
    testing_support::EnvGuard env_;  // put back before the folders go
};

// Whether the recorder has opened its movie: by then ffmpeg handles SIGINT
// by finishing the file (an interrupt before that ends it at once).
// What ffprobe reads of a video's first stream: "width=…" and "height=…" lines.
QString video_size(const fs::path& video) {
    QString out;
    run({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries", "stream=width,height", "-of",
         "default=nw=1", QString::fromStdString(video.native())},
        &out);
    return out;
}

bool movie_opened() {
    auto dir = shots::record::private_dir();
    std::error_code ec;
    return dir && !fs::is_empty(*dir, ec) && !ec;
}

const shots::preview::Note* last_note() {
    auto cards = shots::preview::open_cards();
    for (auto it = cards.rbegin(); it != cards.rend(); ++it)
        if (auto* n = std::get_if<shots::preview::Note>(&(*it)->shown()))
            return n;
    return nullptr;
}

// Captures with the real copy to the clipboard, the choices made on the
// Settings window's Screenshots page and a private sound server.
class CapturesAsSet : public Captures {
protected:
    void SetUp() override {
        // The first use of the actions gives the real ones; Captures then
        // stands in for the copy.
        const auto copy = shots::preview::actions().copy_image;
        Captures::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        shots::preview::actions().copy_image = copy;
        settings::install(settings::Settings{});
    }
    void TearDown() override {
        if (auto* w = settings_window::window())
            w->close();
        EXPECT_TRUE(wait_for([] { return settings_window::window() == nullptr; }));
        Captures::TearDown();
    }
    // Clicks these switches on the Screenshots page.
    static void flip(std::initializer_list<const char*> ids) {
        settings_window::SettingsWindow* w = settings_window::open_on(6);
        for (const char* id : ids) {
            w->render();
            QWidget* c = w->findChild<QWidget*>(id);
            ASSERT_NE(c, nullptr) << id;
            QTest::mouseClick(c, Qt::LeftButton, {}, c->rect().center());
        }
        w->close();
    }
};

// After a capture: the copy, the saved file and the shutter sound each come
// exactly when their switch is on.
TEST_F(CapturesAsSet, CopySaveAndSoundFollowTheirSwitches) {
    OwnFolders own;
    testing_support::SoundServer sound;
    const bool hearing = sound.start();
    const fs::path pictures = fs::path(std::getenv("HOME")) / "Pictures";
    fs::create_directories(pictures);
    flip({"Pictures"});
    ASSERT_EQ(settings::current().shots.folder, pictures.native());
    auto saved = [&] {
        std::size_t n = 0;
        for (const auto& e : fs::directory_iterator(pictures))
            n += e.path().extension() == ".png";
        return n;
    };
    const struct {
        const char* what;
        std::initializer_list<const char*> switches;
        bool copy, save, sound;
    } cases[] = {
        {"as installed", {}, true, false, false},
        {"copy off, save and sound on", {"shot-copy", "shot-save", "shot-sound"}, false, true, true},
        {"all three back", {"shot-copy", "shot-save", "shot-sound"}, true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        flip(c.switches);
        ASSERT_EQ(settings::current().shots.copy, c.copy);
        ASSERT_EQ(settings::current().shots.save, c.save);
        ASSERT_EQ(settings::current().shots.sound, c.sound);
        QGuiApplication::clipboard()->setText("the user's copy");
        const std::size_t files = saved();
        const std::size_t streams = hearing ? sound.streams().size() : 0;
        landed.clear();
        QCursor::setPos(20, 20);
        shots::capture(shots::Action::Screen);
        ASSERT_TRUE(wait_for([&] { return !landed.empty(); }));
        const QMimeData* clip = QGuiApplication::clipboard()->mimeData();
        ASSERT_NE(clip, nullptr);
        EXPECT_EQ(clip->hasImage(), c.copy);
        EXPECT_EQ(clip->text() == "the user's copy", !c.copy);
        EXPECT_EQ(saved(), files + (c.save ? 1 : 0));
        if (hearing) {
            // The shutter is asked for as the capture starts; one that
            // shouldn't play is given two seconds to show it doesn't.
            EXPECT_EQ(wait_for([&] { return sound.streams().size() > streams; }, c.sound ? 20000 : 2000), c.sound);
        } else {
            std::fprintf(stderr, "no PulseAudio: the shutter sound is left unchecked\n");
        }
        finish_capture();
    }
}

// A screen recording holds a sound track, the microphone's (here the private
// sound server's only source), exactly when its switch is on.
TEST_F(CapturesAsSet, RecordingsHoldTheMicrophoneWhenItsSwitchIsOn) {
    if (QStandardPaths::findExecutable("ffmpeg").isEmpty() || QStandardPaths::findExecutable("ffprobe").isEmpty())
        GTEST_SKIP() << "needs ffmpeg";
    OwnFolders own;
    testing_support::SoundServer sound;
    if (!sound.start())
        GTEST_SKIP() << "needs PulseAudio";
    for (const bool audio : {false, true}) {
        SCOPED_TRACE(audio ? "with the microphone" : "without");
        if (audio)
            flip({"record-audio"});
        ASSERT_EQ(settings::current().shots.record_audio, audio);
        std::optional<std::optional<fs::path>> finished;
        shots::record::on_finished([&](const std::optional<fs::path>& video) { finished = video; });
        shots::record::start(shots::record::Rect{40, 30, 160, 120});
        ASSERT_TRUE(wait_for([] { return shots::record::elapsed().value_or(0) >= 1 && movie_opened(); }));
        shots::record::stop();
        ASSERT_TRUE(wait_for([&] { return finished.has_value(); }));
        shots::record::on_finished(nullptr);
        ASSERT_TRUE(finished->has_value()) << "nothing was recorded";
        QString streams;
        ASSERT_TRUE(run({"ffprobe", "-v", "error", "-show_entries", "stream=codec_type", "-of", "csv=p=0",
                         QString::fromStdString((*finished)->native())},
                        &streams));
        EXPECT_EQ(streams.split('\n', Qt::SkipEmptyParts),
                  audio ? QStringList({"video", "audio"}) : QStringList({"video"}));
    }
}

TEST_F(Captures, PickedColourGoesToTheClipboardWithASwatch) {
    shots::capture(shots::Action::PickColor);
    ASSERT_TRUE(wait_for(overlay_exposed));
    ASSERT_TRUE(run({"xdotool", "mousemove", "300", "200", "click", "1"}));
    ASSERT_TRUE(wait_for([] { return last_note() != nullptr; }));
    const auto* n = last_note();
    EXPECT_EQ(n->title, "Copied #D02020");
    EXPECT_EQ(n->detail, "The color under the pointer.");
    EXPECT_EQ(n->swatch, std::optional<std::uint32_t>(0xd02020));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "#D02020");
    EXPECT_TRUE(landed.empty()) << "a colour pick writes no capture";
}

// By keys alone: the arrow keys move the pointer a pixel at a time across
// the frozen screen and Return copies the colour under it.
TEST_F(Captures, ColourPickedWithArrowKeysAndReturn) {
    ASSERT_TRUE(run({"xdotool", "mousemove", "398", "200"}));  // red, two pixels left of green
    ASSERT_TRUE(wait_for([] { return QCursor::pos() == QPoint(398, 200); }));
    shots::capture(shots::Action::PickColor);
    ASSERT_TRUE(wait_for(overlay_has_keys));
    // Before any move the magnifier shows the pointer's pixel: its middle
    // cell, 20 right of and below the pointer plus five and a half cells.
    EXPECT_TRUE(wait_for([] { return on_screen({398 + 20 + 55, 200 + 20 + 55}) == kQuadrants[0]; }));
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(run({"xdotool", "key", "Right"}));
    ASSERT_TRUE(run({"xdotool", "key", "Return"}));
    ASSERT_TRUE(wait_for([] { return last_note() != nullptr; }));
    EXPECT_EQ(last_note()->title, "Copied #20C040");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "#20C040");
    EXPECT_TRUE(wait_for([] { return overlays() == 0; }));
}

TEST_F(Captures, ScannedLinkIsCopiedAndItsCaptureDeleted) {
    testing_support::TempDir dir;
    const std::string code = dir / "code.png";
    ASSERT_TRUE(tl_qr_png("https://example.org/tolvane", code.c_str(), 240));
    Picture window(QRect(700, 100, 300, 300), QImage(QString::fromStdString(code)));
    ASSERT_TRUE(wait_for([] { return on_screen({705, 105}) == QColor(Qt::white); }));
    shots::capture(shots::Action::ScanQrCode);
    ASSERT_TRUE(wait_for(overlay_exposed));
    ASSERT_TRUE(run({"xdotool", "mousemove", "705", "105", "mousedown", "1", "mousemove", "900", "300", "mousemove",
                     "995", "395", "mouseup", "1"}));
    ASSERT_TRUE(wait_for([&] { return !landed.empty(); }));
    const auto* n = last_note();
    ASSERT_TRUE(n);
    EXPECT_EQ(n->title, "Copied the Link");
    EXPECT_EQ(n->detail, "https://example.org/tolvane");
    EXPECT_EQ(n->action, std::optional<std::string>("https://example.org/tolvane"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "https://example.org/tolvane");
    EXPECT_FALSE(fs::exists(landed.front())) << "decoded captures are deleted";
}

TEST_F(Captures, RecognisedTextIsCopied) {
    Picture window(QRect(650, 450, 500, 120), QImage(), "Tolvane Notes");
    ASSERT_TRUE(wait_for([] { return on_screen({655, 455}) == QColor(Qt::white); }));
    shots::capture(shots::Action::Text);
    ASSERT_TRUE(wait_for(overlay_exposed));
    ASSERT_TRUE(run({"xdotool", "mousemove", "655", "455", "mousedown", "1", "mousemove", "900", "500", "mousemove",
                     "1145", "565", "mouseup", "1"}));
    ASSERT_TRUE(wait_for([&] { return !landed.empty(); }));
    const auto* n = last_note();
    ASSERT_TRUE(n);
    EXPECT_EQ(n->title, "Copied the Text");
    EXPECT_NE(n->detail.find("Tolvane"), std::string::npos) << n->detail;
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), n->detail);
    EXPECT_FALSE(fs::exists(landed.front()));
}

TEST(Recording, TwoSecondsThatFfprobeReads) {
    if (QGuiApplication::platformName() != "xcb")
        GTEST_SKIP() << "needs an X server";
    if (QStandardPaths::findExecutable("ffmpeg").isEmpty() || QStandardPaths::findExecutable("ffprobe").isEmpty())
        GTEST_SKIP() << "needs ffmpeg";
    OwnFolders own;
    std::optional<std::optional<fs::path>> finished;
    shots::record::on_finished([&](const std::optional<fs::path>& video) { finished = video; });
    EXPECT_FALSE(shots::record::elapsed());
    const auto began = std::chrono::steady_clock::now();
    shots::record::start(shots::record::Rect{40, 30, 320, 240});
    ASSERT_TRUE(shots::record::elapsed().has_value());
    ASSERT_TRUE(wait_for([] { return shots::record::elapsed().value_or(0) >= 2 && movie_opened(); }));
    // Stopping goes through the capture action, as the hot key does.
    shots::capture(shots::Action::RecordArea);
    ASSERT_TRUE(wait_for([&] { return finished.has_value(); }));
    // A busy machine can stop it late: it is no longer than it ran.
    const double ran = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    shots::record::on_finished(nullptr);
    ASSERT_TRUE(finished->has_value()) << "nothing was recorded";
    const fs::path video = **finished;
    EXPECT_EQ(video.extension(), ".mp4");
    EXPECT_EQ(video.parent_path(), own.desktop());
    QString out;
    ASSERT_TRUE(
        run({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries", "stream=width,height:format=duration",
             "-of", "default=nw=1", QString::fromStdString(video.native())},
            &out));
    EXPECT_TRUE(out.contains("width=320")) << out.toStdString();
    EXPECT_TRUE(out.contains("height=240")) << out.toStdString();
    const auto m = QRegularExpression(R"(duration=([0-9.]+))").match(out);
    ASSERT_TRUE(m.hasMatch()) << out.toStdString();
    const double seconds = m.captured(1).toDouble();
    EXPECT_GE(seconds, 1.0);
    EXPECT_LE(seconds, ran);
    // The card shows the recording; the temporary movie is gone.
    auto cards = shots::preview::open_cards();
    ASSERT_FALSE(cards.empty());
    const auto& shown = std::get<shots::preview::Video>(cards.back()->shown());
    EXPECT_EQ(shown.path, video);
    EXPECT_EQ(shown.seconds, std::uint64_t(std::llround(seconds))) << "the length of the file written";
    auto dir = shots::record::private_dir();
    ASSERT_TRUE(dir);
    EXPECT_TRUE(fs::is_empty(*dir));
    for (auto* card : shots::preview::open_cards())
        card->close_card();
}

}  // namespace

namespace {

TEST(Recording, QuittingWhileRecordingKeepsTheRecording) {
    if (QGuiApplication::platformName() != "xcb")
        GTEST_SKIP() << "needs an X server";
    if (QStandardPaths::findExecutable("ffmpeg").isEmpty())
        GTEST_SKIP() << "needs ffmpeg";
    OwnFolders own;
    const fs::path desktop = own.desktop();
    auto videos = [&] {
        std::set<fs::path> found;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(desktop, ec))
            if (e.path().extension() == ".mp4")
                found.insert(e.path());
        return found;
    };
    const auto before = videos();
    shots::record::start(shots::record::Rect{0, 0, 160, 120});
    ASSERT_TRUE(wait_for([] { return shots::record::elapsed().value_or(0) >= 1 && movie_opened(); }));
    shots::record::finish_now();
    EXPECT_FALSE(shots::record::elapsed());
    const auto after = videos();
    ASSERT_EQ(after.size(), before.size() + 1);
    auto dir = shots::record::private_dir();
    ASSERT_TRUE(dir);
    EXPECT_TRUE(fs::is_empty(*dir)) << "no movie left behind";
}

}  // namespace

namespace {

// Record Area records what was picked: a dragged rectangle, or after Space
// the window clicked. Either recording command then stops it and starts none.
TEST(Recording, RecordAreaRecordsWhatWasPicked) {
    if (QGuiApplication::platformName() != "xcb")
        GTEST_SKIP() << "needs an X server";
    if (QStandardPaths::findExecutable("ffmpeg").isEmpty() || QStandardPaths::findExecutable("ffprobe").isEmpty() ||
        QStandardPaths::findExecutable("xdotool").isEmpty())
        GTEST_SKIP() << "needs ffmpeg and xdotool";
    struct Case {
        const char* name;
        bool window;  // Space, then a click on the window; else a drag
        shots::Action stop;
        QSize size;
    };
    const Case cases[] = {
        {"a dragged rectangle", false, shots::Action::RecordScreen, {200, 120}},
        {"the window clicked after Space", true, shots::Action::RecordArea, {400, 200}},
    };
    OwnFolders own;
    Pattern window(QRect(200, 150, 400, 200));
    ASSERT_TRUE(wait_for([&] { return window.painted && on_screen({300, 200}) == kQuadrants[0]; }));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<std::optional<fs::path>> finished;
        shots::record::on_finished([&](const std::optional<fs::path>& video) { finished = video; });
        ASSERT_TRUE(run({"xdotool", "mousemove", "1000", "700"}));
        shots::capture(shots::Action::RecordArea);
        ASSERT_TRUE(wait_for(overlay_has_keys));
        if (c.window) {
            ASSERT_TRUE(run({"xdotool", "key", "space"}));
            ASSERT_TRUE(wait_for(window_picker_exposed));
            ASSERT_TRUE(run({"xdotool", "mousemove", "420", "260", "click", "1"}));
        } else {
            ASSERT_TRUE(run({"xdotool", "mousemove", "100", "100", "mousedown", "1", "mousemove", "200", "150",
                             "mousemove", "300", "220", "mouseup", "1"}));
        }
        ASSERT_TRUE(wait_for([] { return shots::record::elapsed().value_or(0) >= 1 && movie_opened(); }));
        shots::capture(c.stop);
        ASSERT_TRUE(wait_for([&] { return finished.has_value(); }));
        shots::record::on_finished(nullptr);
        EXPECT_FALSE(shots::record::elapsed());
        ASSERT_TRUE(finished->has_value());
        const QString size = video_size(**finished);
        EXPECT_TRUE(size.contains(QString("width=%1").arg(c.size.width()))) << size.toStdString();
        EXPECT_TRUE(size.contains(QString("height=%1").arg(c.size.height()))) << size.toStdString();
        for (auto* card : shots::preview::open_cards())
            card->close_card();
    }
}

}  // namespace

namespace {

TEST(Recording, AStopRightAfterTheStartStillGivesAPlayableFile) {
    if (QGuiApplication::platformName() != "xcb")
        GTEST_SKIP() << "needs an X server";
    if (QStandardPaths::findExecutable("ffmpeg").isEmpty() || QStandardPaths::findExecutable("ffprobe").isEmpty())
        GTEST_SKIP() << "needs ffmpeg";
    OwnFolders own;
    std::optional<std::optional<fs::path>> finished;
    shots::record::on_finished([&](const std::optional<fs::path>& video) { finished = video; });
    shots::record::start(shots::record::Rect{0, 0, 160, 120});
    shots::record::stop();
    ASSERT_TRUE(wait_for([&] { return finished.has_value(); }));
    shots::record::on_finished(nullptr);
    ASSERT_TRUE(finished->has_value());
    EXPECT_EQ((*finished)->extension(), ".mp4");
    EXPECT_TRUE(run({"ffprobe", "-v", "error", QString::fromStdString((*finished)->native())}));
    for (auto* card : shots::preview::open_cards())
        card->close_card();
}

// Without a tray (openbox alone has none) a bar shows the recording: a red
// dot with the time recorded and a Stop button, never over the recorded
// area, never with the keyboard. Its Stop ends the recording, and the bar
// goes with it.
TEST(Recording, WithoutATrayABarShowsTheRecordingAndStopsIt) {
    if (QGuiApplication::platformName() != "xcb")
        GTEST_SKIP() << "needs an X server";
    if (QStandardPaths::findExecutable("ffmpeg").isEmpty())
        GTEST_SKIP() << "needs ffmpeg";
    OwnFolders own;
    auto bar = []() -> QWidget* {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == "recording-bar" && w->isVisible())
                return w;
        return nullptr;
    };
    std::optional<std::optional<fs::path>> finished;
    shots::record::on_finished([&](const std::optional<fs::path>& video) { finished = video; });
    // An area at the top of the screen, where the bar would go by itself.
    const QRect area(400, 0, 480, 200);
    shots::record::start(
        shots::record::Rect{double(area.x()), double(area.y()), double(area.width()), double(area.height())});
    ASSERT_TRUE(wait_for([&] { return bar() != nullptr; })) << "nothing shows the recording";
    EXPECT_FALSE(bar()->frameGeometry().intersects(area)) << "the bar is in the recording";
    EXPECT_TRUE(bar()->windowHandle()->flags().testFlag(Qt::WindowDoesNotAcceptFocus));
    auto* time = bar()->findChild<QLabel*>("recording-time");
    ASSERT_NE(time, nullptr);
    EXPECT_TRUE(wait_for([&] {
        return time->text().contains(QString::fromUtf8("\u25cf")) && time->text().endsWith("0:01");
    })) << time->text().toStdString();
    auto* stop = bar()->findChild<QPushButton*>("recording-stop");
    ASSERT_NE(stop, nullptr);
    ASSERT_TRUE(wait_for([] { return movie_opened(); }));
    QTest::mouseClick(stop, Qt::LeftButton);
    ASSERT_TRUE(wait_for([&] { return finished.has_value(); }));
    shots::record::on_finished(nullptr);
    EXPECT_TRUE(finished->has_value()) << "nothing was recorded";
    EXPECT_TRUE(wait_for([&] { return bar() == nullptr; }));
    for (auto* card : shots::preview::open_cards())
        card->close_card();
}

// On a busy machine ffmpeg can take many seconds to set up; a stop that
// comes before then waits for it instead of interrupting it, which would end
// it with nothing kept. Here an ffmpeg that starts 7 seconds late.
TEST(Recording, AStopBeforeASlowStartWaitsForTheRecorder) {
    if (QGuiApplication::platformName() != "xcb")
        GTEST_SKIP() << "needs an X server";
    const QString ffmpeg = QStandardPaths::findExecutable("ffmpeg");
    if (ffmpeg.isEmpty() || QStandardPaths::findExecutable("ffprobe").isEmpty())
        GTEST_SKIP() << "needs ffmpeg";
    OwnFolders own;
    testing_support::TempDir bin;
    {
        QFile slow(QString::fromStdString(bin / "ffmpeg"));
        ASSERT_TRUE(slow.open(QIODevice::WriteOnly));
        slow.write(("#!/bin/sh\nsleep 7\nexec '" + ffmpeg + "' \"$@\"\n").toUtf8());
        slow.close();
        slow.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
    testing_support::EnvGuard slow_path("PATH", bin.path() + ":" + path);
    std::optional<std::optional<fs::path>> finished;
    shots::record::on_finished([&](const std::optional<fs::path>& video) { finished = video; });
    shots::record::start(shots::record::Rect{0, 0, 160, 120});
    shots::record::stop();
    const bool ended = wait_for([&] { return finished.has_value(); });
    shots::record::on_finished(nullptr);
    slow_path.restore();
    ASSERT_TRUE(ended);
    ASSERT_TRUE(finished->has_value()) << "nothing was recorded";
    EXPECT_EQ((*finished)->extension(), ".mp4");
    EXPECT_TRUE(run({"ffprobe", "-v", "error", QString::fromStdString((*finished)->native())}));
    for (auto* card : shots::preview::open_cards())
        card->close_card();
}

// A pinned shot under a window manager: after a plain click and some pointer
// movement a double click still reaches the pin and opens the editor, and
// pressing and dragging moves the window with the pointer.
TEST(PinsOnX11, ClickStaysDoubleClickEditsDragMoves) {
    if (QGuiApplication::platformName() != "xcb")
        GTEST_SKIP() << "needs an X server";
    if (QStandardPaths::findExecutable("xdotool").isEmpty())
        GTEST_SKIP() << "needs xdotool";
    testing_support::TempDir dir;
    const QColor colour(0x20, 0x90, 0x60);
    QImage image(400, 300, QImage::Format_RGB32);
    image.fill(colour);
    const fs::path path = dir / "pinned.png";
    ASSERT_TRUE(image.save(QString::fromStdString(path.native()), "PNG"));
    const shots::preview::Actions saved = shots::preview::actions();
    std::vector<fs::path> edited;
    shots::preview::actions().edit = [&](const fs::path& p) { edited.push_back(p); };
    auto xdo = [](const QPoint& at, QStringList then) {
        QStringList args = {"xdotool", "mousemove", QString::number(at.x()), QString::number(at.y())};
        return run(args + then);
    };

    // Qt's idea of the window's place can read (0, 0) for a moment while the
    // window manager takes the window in, so the place asked for is kept.
    QPointer<shots::pin::Pinned> pin = shots::pin::open(path);
    ASSERT_TRUE(pin);
    const QRect placed = pin->geometry();
    const QPoint centre = placed.center();
    auto settled = [&] { return on_screen(centre) == colour && pin->geometry() == placed; };
    ASSERT_TRUE(wait_for(settled));
    ASSERT_TRUE(xdo(centre, {"click", "1"}));
    const QPoint aside = centre + QPoint(100, 60);
    ASSERT_TRUE(xdo(centre + QPoint(50, 30), {"mousemove", QString::number(aside.x()), QString::number(aside.y())}));
    ASSERT_TRUE(xdo(aside, {"click", "--repeat", "2", "--delay", "80", "1"}));
    ASSERT_TRUE(wait_for([&] { return pin.isNull(); })) << "the double click didn't reach the pin";
    EXPECT_EQ(edited, (std::vector<fs::path>{path}));

    pin = shots::pin::open(path);
    ASSERT_TRUE(pin);
    ASSERT_TRUE(wait_for(settled)) << "the pin doesn't come back where it was first put";
    ASSERT_TRUE(xdo(centre, {"mousedown", "1"}));
    // The pointer goes on in steps (the press and each step are handled while
    // waiting) until the window manager, once it has the move, takes the
    // window along: the card shows beyond where its right edge was. (Qt's own
    // idea of the window's place isn't updated by such moves.) Past 100 it
    // keeps going back and forth: a window manager that takes the move late
    // on a busy machine moves the window only with the next motion.
    const QPoint beyond(placed.right() + 10, centre.y());
    int step = 0;
    EXPECT_TRUE(wait_for([&] {
        step = step >= 100 ? 90 : step + 2;
        xdo(centre + QPoint(step, step), {});
        return on_screen(beyond) == colour;
    }));
    ASSERT_TRUE(xdo(centre + QPoint(step, step), {"mouseup", "1"}));
    EXPECT_TRUE(wait_for([&] { return on_screen(placed.topLeft() + QPoint(20, 20)) != colour; }))
        << "the card's old corner is left behind";
    pin->close();
    shots::preview::actions() = saved;
}

}  // namespace
