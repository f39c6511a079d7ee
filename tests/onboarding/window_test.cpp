// The guide's window on Qt's offscreen platform: opening and raising, the
// footer's navigation, finishing, and each step's controls reading the
// system through a fake and writing the settings through the real path.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <atomic>
#include <thread>

#include "main/hooks.h"
#include "onboarding/window_ui.h"
#include "permissions/texts.h"
#include "settings/global.h"
#include "settings/store.h"
#include "support/env_guard.h"
#include "support/focus_ring.h"
#include "support/temp_dir.h"
#include "support/wait_for.h"

namespace onboarding {
namespace {

using permissions::Permission;
using testing_support::wait_for;

// Permission states the fake system answers with (read on the pool).
struct Fake {
    std::atomic<int> allowed_mask{0};
    std::atomic<int> available_mask{0};
    std::atomic<bool> dnd_release{true};
    std::atomic<bool> dnd{false};
    std::atomic<int> ensured{0};
    std::vector<Permission> asked;
};

// Process-wide: a reading still on the pool when a test ends finds it alive.
Fake& shared_fake() {
    static Fake f;
    return f;
}

class OnboardingWindow : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = system();
        fake_.allowed_mask = 0;
        fake_.available_mask = 0;
        fake_.dnd_release = true;
        fake_.dnd = false;
        fake_.ensured = 0;
        fake_.asked.clear();
        settings::install(settings::Settings{});
        auto& s = system();
        s.allowed = [&f = fake_](Permission p) { return (f.allowed_mask >> static_cast<int>(p)) & 1; };
        s.available = [&f = fake_](Permission p) { return (f.available_mask >> static_cast<int>(p)) & 1; };
        s.ask = [&f = fake_](Permission p) { f.asked.push_back(p); };
        s.do_not_disturb = [&f = fake_] {
            while (!f.dnd_release)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            return f.dnd.load();
        };
        s.ensure_window = [&f = fake_] { ++f.ensured; };
    }
    void TearDown() override {
        if (auto* w = open_window())
            w->close();
        wait_for([] { return open_window() == nullptr; });
        QCoreApplication::processEvents();
        fake_.dnd_release = true;
        system() = saved_;
        settings::wait_for_saves();
    }

    // A key to what has the keyboard in `w` (or `w` itself), and the events it brings.
    static void press_in(QWidget* w, Qt::Key key) {
        QWidget* to = QApplication::focusWidget() ? QApplication::focusWidget() : w;
        QTest::keyClick(to, key);
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
    }
    // The object name of what has the keyboard.
    static QString focused() {
        return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString();
    }
    Window* open_guide() {
        open();
        Window* w = open_window();
        EXPECT_NE(w, nullptr);
        return w;
    }
    template <typename T = QWidget>
    T* find(QWidget* in, const char* name) {
        return in->findChild<T*>(name);
    }
    void click(QWidget* w, const char* name) {
        auto* b = w->findChild<QPushButton*>(name);
        ASSERT_NE(b, nullptr) << name;
        ASSERT_TRUE(b->isVisibleTo(w)) << name;
        QTest::mouseClick(b, Qt::LeftButton);
    }
    // The visible text of a label called `name` in the step shown.
    QString label(Window* w, const char* row, const char* name) {
        QWidget* r = w->content()->findChild<QWidget*>(row);
        if (!r)
            return "<no " + QString(row) + ">";
        auto* l = r->findChild<QLabel*>(name);
        return l ? l->text() : "<no " + QString(name) + ">";
    }
    QJsonObject saved_file() {
        settings::wait_for_saves();
        QFile f(QString::fromStdString(settings::file()));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(f.readAll()).object();
    }

    System saved_;
    Fake& fake_ = shared_fake();
};

TEST_F(OnboardingWindow, OpeningMarksOnboardedAndASecondOpenOnlyRaises) {
    ASSERT_FALSE(settings::current().onboarded);
    Window* w = open_guide();
    EXPECT_EQ(w->windowTitle(), "Welcome to Tolvane");
    EXPECT_EQ(w->size(), QSize(920, 640));
    EXPECT_TRUE(settings::current().onboarded);
    EXPECT_TRUE(saved_file()["onboarded"].toBool());

    click(w, "next");
    // Opened again while open: the same window, its step kept, no settings write.
    settings::update([](settings::Settings& s) { s.onboarded = false; });
    open();
    EXPECT_EQ(open_window(), w);
    EXPECT_EQ(w->nav().step, 1u);
    EXPECT_FALSE(settings::current().onboarded);

    w->close();
    ASSERT_TRUE(wait_for([] { return open_window() == nullptr; }));
    Window* again = open_guide();
    EXPECT_EQ(again->nav().step, 0u);
    EXPECT_FALSE(again->do_not_disturb().has_value());
}

TEST_F(OnboardingWindow, FooterWalksTheStepsAndTheLastButtonFinishes) {
    Window* w = open_guide();
    auto* back = find<QPushButton>(w, "back");
    auto* next = find<QPushButton>(w, "next");
    EXPECT_FALSE(back->isVisibleTo(w));
    EXPECT_EQ(next->text(), "Get Started");
    EXPECT_EQ(find<QWidget>(w, "dot0")->minimumWidth(), 24);
    EXPECT_EQ(find<QWidget>(w, "dot1")->minimumWidth(), 8);

    click(w, "next");
    EXPECT_EQ(w->nav().step, 1u);
    EXPECT_TRUE(back->isVisibleTo(w));
    EXPECT_EQ(next->text(), "Continue");
    EXPECT_NE(find<QWidget>(w->content(), "permission0"), nullptr);

    click(w, "dot3");
    EXPECT_EQ(w->nav().step, 3u);
    EXPECT_EQ(w->nav().previous_step, 1u);
    EXPECT_EQ(find<QWidget>(w, "dot3")->minimumWidth(), 24);
    QWidget* shown = w->content();
    click(w, "dot3");  // the step shown: nothing changes, nothing is rebuilt
    EXPECT_EQ(w->nav().previous_step, 1u);
    EXPECT_EQ(w->content(), shown);

    click(w, "back");
    EXPECT_EQ(w->nav().step, 2u);
    // Return goes on like the footer's button.
    QTest::keyClick(w, Qt::Key_Return);
    EXPECT_EQ(w->nav().step, 3u);
    click(w, "dot4");
    EXPECT_EQ(next->text(), "Start Using Tolvane");
    EXPECT_EQ(fake_.ensured, 0);
    click(w, "next");
    EXPECT_TRUE(wait_for([] { return open_window() == nullptr; }));
    EXPECT_TRUE(wait_for([&] { return fake_.ensured == 1; }));
}

TEST_F(OnboardingWindow, ClosingWithTheTitleBarAlsoEnsuresAWindow) {
    Window* w = open_guide();
    w->close();
    EXPECT_TRUE(wait_for([&] { return fake_.ensured == 1; }));
    EXPECT_TRUE(settings::current().onboarded);
}

TEST_F(OnboardingWindow, PermissionRowsShowLinuxStatesAndFollowChanges) {
    // Full Disk Access and Accessibility granted, Screen Recording not on this
    // system, the clipboard available but off.
    fake_.allowed_mask = 0b0011;
    fake_.available_mask = 0b1011;
    Window* w = open_guide();
    click(w, "dot1");
    ASSERT_TRUE(wait_for([&] { return find<QWidget>(w->content(), "done") != nullptr; }));
    for (const char* granted : {"permission0", "permission1"}) {
        SCOPED_TRACE(granted);
        auto* done = find<QWidget>(find<QWidget>(w->content(), granted), "done");
        ASSERT_NE(done, nullptr);
        EXPECT_EQ(done->property("label").toString(), "Allowed");
    }
    QWidget* recording = find<QWidget>(w->content(), "permission2");
    EXPECT_NE(find<QWidget>(recording, "unavailable"), nullptr);
    EXPECT_EQ(find<QPushButton>(recording, "allow2"), nullptr);  // nothing to open
    EXPECT_TRUE(label(w, "permission2", "hint").contains("X11"));
    EXPECT_EQ(find<QLabel>(w->content(), "footnote")->text(), "2 of 4 allowed. This updates as you allow them.");

    // Available but off: the row says what to do here, from the shared table.
    EXPECT_EQ(label(w, "permission3", "hint"), QString::fromUtf8(permissions::text(Permission::Pasteboard).hint));
    click(w->content(), "allow3");
    EXPECT_EQ(fake_.asked, std::vector<Permission>{Permission::Pasteboard});

    fake_.allowed_mask = 0b1111;
    fake_.available_mask = 0b1111;
    ASSERT_TRUE(wait_for([&] {
        auto* line = find<QLabel>(w->content(), "footnote");
        return line && line->text() == "All set: every part of Tolvane can work.";
    }));
    EXPECT_EQ(find<QLabel>(w->content(), "hint"), nullptr);
}

TEST_F(OnboardingWindow, YourDayLooksForTheNotificationSwitchOnlyOnItsStep) {
    fake_.dnd_release = false;
    fake_.dnd = true;
    fake_.allowed_mask = 0;
    fake_.available_mask = 0;  // no Evolution Data Server
    Window* w = open_guide();
    click(w, "dot2");
    ASSERT_NE(find<QWidget>(w->content(), "looking"), nullptr);
    EXPECT_EQ(label(w, "dnd", "looking"), "Looking\u2026");
    fake_.dnd_release = true;
    ASSERT_TRUE(wait_for([&] { return find<QWidget>(find<QWidget>(w->content(), "dnd"), "done") != nullptr; }));
    ASSERT_TRUE(wait_for([&] { return find<QWidget>(w->content(), "unavailable") != nullptr; }));
    EXPECT_TRUE(label(w, "permission4", "hint").contains("Evolution Data Server"));

    // Away from the step the answer stays; the desktop changing is seen on return.
    click(w, "next");
    fake_.dnd = false;
    EXPECT_EQ(w->do_not_disturb(), std::optional<bool>(true));
    click(w, "back");
    ASSERT_TRUE(wait_for([&] { return w->do_not_disturb() == std::optional<bool>(false); }));
    EXPECT_NE(find<QWidget>(find<QWidget>(w->content(), "dnd"), "unavailable"), nullptr);
}

// With the data server missing the calendar rows carry a hint line too: the
// typed examples under them keep their full height inside the window.
TEST_F(OnboardingWindow, YourDayExamplesAreNeverSqueezed) {
    fake_.available_mask = 0;
    fake_.dnd = false;
    Window* w = open_guide();
    w->show();
    click(w, "dot2");
    ASSERT_TRUE(wait_for([&] { return find<QWidget>(w->content(), "unavailable") != nullptr; }));
    ASSERT_FALSE(label(w, "permission4", "hint").startsWith("<no"));
    QCoreApplication::processEvents();
    const auto chips = w->content()->findChildren<QLabel*>("typed");
    ASSERT_GE(chips.size(), 6);
    for (QLabel* chip : chips) {
        SCOPED_TRACE(chip->text().toStdString());
        // Whole inside every widget that holds it, and above the footer.
        for (QWidget* holder = chip->parentWidget(); holder && holder != w; holder = holder->parentWidget()) {
            const QRect in(chip->mapTo(holder, QPoint(0, 0)), chip->size());
            EXPECT_TRUE(holder->rect().contains(in)) << holder->objectName().toStdString();
        }
        EXPECT_LE(chip->mapTo(w, QPoint(0, chip->height())).y(), w->height() - 84);
    }
}

TEST_F(OnboardingWindow, KeysStepChoicesWriteTheSettings) {
    settings::update([](settings::Settings& s) {
        s.quick_open_shortcut = "off";
        s.shots.area = std::nullopt;
        s.shots.screen = std::nullopt;
        s.shots.text = std::nullopt;
        s.window_shortcuts = {{"left-half", "cmd-f3"}};
    });
    Window* w = open_guide();
    click(w, "dot3");
    QWidget* c = w->content();
    EXPECT_TRUE(find<QPushButton>(c, "qo-off")->property("selected").toBool());
    EXPECT_EQ(label(w, "quick-open", "subtitle"), "No shortcut: pick one, or open it from the status icon.");
    EXPECT_EQ(find<QWidget>(find<QWidget>(c, "quick-open"), "done"), nullptr);
    EXPECT_EQ(label(w, "screenshots", "subtitle"), "No shortcuts yet: Settings \u203A Screenshots records them.");
    EXPECT_TRUE(label(w, "windows", "subtitle").startsWith("Your own shortcuts"));
    for (const char* id : {"w-rectangle", "w-spectacle", "w-none"})
        EXPECT_FALSE(find<QPushButton>(c, id)->property("selected").toBool()) << id;

    click(c, "qo-alt-space");
    ASSERT_TRUE(wait_for([&] {
        auto* p = find<QPushButton>(w->content(), "qo-alt-space");
        return p && p->property("selected").toBool();
    }));
    EXPECT_EQ(find<QPushButton>(w->content(), "qo-alt-space")->text(), "Alt+Space");
    EXPECT_EQ(label(w, "quick-open", "subtitle"),
              "Alt+Space opens it, in any app. Or record your own in Settings \u203A Quick Open.");
    EXPECT_EQ(saved_file()["quick_open_shortcut"].toString(), "alt-space");

    click(w->content(), "w-rectangle");
    ASSERT_TRUE(wait_for([&] {
        auto* p = find<QPushButton>(w->content(), "w-rectangle");
        return p && p->property("selected").toBool();
    }));
    EXPECT_EQ(settings::current().window_shortcuts, preset_shortcuts(Preset::Rectangle));
    EXPECT_EQ(label(w, "windows", "subtitle"),
              "Rectangle's shortcuts, in any app: change them in Settings \u203A Windows.");

    // Changed elsewhere: the row follows without a click.
    settings::update([](settings::Settings& s) { s.window_shortcuts["left-half"] = "cmd-f9"; });
    ASSERT_TRUE(wait_for([&] { return label(w, "windows", "subtitle").startsWith("Your own"); }));

    click(w->content(), "w-none");
    ASSERT_TRUE(wait_for([&] {
        auto* p = find<QPushButton>(w->content(), "w-none");
        return p && p->property("selected").toBool();
    }));
    EXPECT_TRUE(settings::current().window_shortcuts.empty());
    EXPECT_EQ(label(w, "windows", "subtitle"),
              "Halves, thirds and the next display, from the keyboard: pick a set you know.");
    EXPECT_TRUE(saved_file()["window_shortcuts"].toObject().isEmpty());
}

// The guide by keys alone: Return walks to the keys step, Tab shows where it
// is on the footer's button and on a choice, Space chooses, and the choice
// drawn anew keeps the keyboard.
TEST_F(OnboardingWindow, KeysShowTheFocusAndKeepItWhenAChoiceIsDrawnAnew) {
    settings::update([](settings::Settings& s) { s.quick_open_shortcut = "off"; });
    Window* w = open_guide();
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    auto press = [w](Qt::Key key) { press_in(w, key); };
    for (int i = 0; i < 3; ++i)
        press(Qt::Key_Return);
    ASSERT_EQ(w->nav().step, 3u);

    auto* next = find<QPushButton>(w, "next");
    if (focused() == "next")
        press(Qt::Key_Tab);  // its look without the ring first
    ASSERT_NE(focused(), "next");
    const QImage next_plain = next->grab().toImage();
    for (int i = 0; i < 20 && focused() != "next"; ++i)
        press(Qt::Key_Tab);
    ASSERT_EQ(focused(), "next");
    EXPECT_GT(testing_support::ring_share(next_plain, next->grab().toImage()), 0.5) << "the ring on Continue";

    // The step's rows are built anew when an answer about the keys comes in,
    // so the choice is looked up again after every key.
    auto choice = [&] { return find<QPushButton>(w->content(), "qo-alt-space"); };
    ASSERT_NE(choice(), nullptr);
    const QImage choice_plain = choice()->grab().toImage();
    for (int i = 0; i < 8 && focused() != "qo-alt-space"; ++i)
        press(Qt::Key_Tab);
    ASSERT_EQ(focused(), "qo-alt-space") << "Tab reaches the step's choices, not the page dots";
    EXPECT_GT(testing_support::ring_share(choice_plain, choice()->grab().toImage()), 0.5) << "the ring on Alt+Space";

    press(Qt::Key_Space);
    ASSERT_TRUE(wait_for([&] {
        auto* p = find<QPushButton>(w->content(), "qo-alt-space");
        return p && p->property("selected").toBool();
    }));
    EXPECT_EQ(settings::current().quick_open_shortcut, "alt-space");
    EXPECT_EQ(focused(), "qo-alt-space") << "the choice drawn anew has the keyboard";
    EXPECT_EQ(QApplication::focusWidget(), find<QPushButton>(w->content(), "qo-alt-space"));
    press(Qt::Key_Tab);
    EXPECT_EQ(focused(), "qo-ctrl-alt-space") << "Tab goes on from the choice";

    // Round the whole step: every stop is a control, never the step's scroll area.
    for (int i = 0; i < 16; ++i) {
        press(Qt::Key_Tab);
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        EXPECT_NE(focused(), "step-scroll") << "an invisible Tab stop after " << i << " presses";
    }
}

// The keyboard focus is the ring alone: inside it the button looks as it
// does without the focus, with no box of the style's own over its label.
TEST_F(OnboardingWindow, FocusedButtonsShowTheRingAndNothingElse) {
    settings::update([](settings::Settings& s) { s.quick_open_shortcut = "off"; });
    Window* w = open_guide();
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    auto press = [w](Qt::Key key) { press_in(w, key); };
    // The pixels well inside the edge (clear of the ring and its rounded
    // corners) that differ between the two pictures.
    auto inside_changed = [](const QImage& a, const QImage& b) {
        int changed = 0;
        for (int y = 4; y < a.height() - 4; ++y)
            for (int x = a.height() / 2; x < a.width() - a.height() / 2; ++x) {
                const QColor p = a.pixelColor(x, y), q = b.pixelColor(x, y);
                changed +=
                    std::abs(p.red() - q.red()) + std::abs(p.green() - q.green()) + std::abs(p.blue() - q.blue()) > 12;
            }
        return changed;
    };
    const struct {
        std::uint64_t step;
        const char* button;
    } cases[] = {{0, "next"}, {3, "next"}, {3, "back"}, {3, "qo-alt-space"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        while (w->nav().step < c.step)
            press(Qt::Key_Return);
        ASSERT_EQ(w->nav().step, c.step);
        // Looked up after every key: the step's rows can be built anew meanwhile.
        auto button = [&] {
            auto* in_step = find<QPushButton>(w->content(), c.button);
            return in_step ? in_step : find<QPushButton>(w, c.button);
        };
        ASSERT_NE(button(), nullptr);
        if (focused() == c.button)
            button()->clearFocus();  // its look without the focus first
        ASSERT_NE(focused(), c.button);
        const QImage plain = button()->grab().toImage();
        for (int i = 0; i < 20 && focused() != c.button; ++i)
            press(Qt::Key_Tab);
        ASSERT_EQ(focused(), c.button);
        const QImage ringed = button()->grab().toImage();
        ASSERT_EQ(plain.size(), ringed.size());
        EXPECT_GT(testing_support::ring_share(plain, ringed), 0.5) << "the ring";
        EXPECT_EQ(inside_changed(plain, ringed), 0) << "the inside changed with the focus";
    }
}

// Keys another client holds are named in their row, with the button to the
// desktop's shortcut settings in place of the ready mark, until they're free.
TEST_F(OnboardingWindow, KeysStepNamesKeysThatOthersHold) {
    settings::update([](settings::Settings& s) {
        s.quick_open_shortcut = "cmd-space";
        s.shots.area = "shift-cmd-4";
    });
    static std::atomic<bool> held{true};
    held = true;
    system().keys_held = [](const settings::Settings&) {
        return held ? StepInput::KeysHeld{true, {"Shift+Super+4"}} : StepInput::KeysHeld{};
    };
    system().shortcut_settings = [] { return std::optional<std::vector<std::string>>({"true"}); };
    Window* w = open_guide();
    click(w, "dot3");
    ASSERT_TRUE(wait_for([&] { return find<QLabel>(w->content(), "quick-open-held") != nullptr; }));
    QWidget* quick_open = find<QWidget>(w->content(), "quick-open");
    EXPECT_EQ(find<QLabel>(quick_open, "quick-open-held")->text(),
              "Super+Space belongs to another app or the desktop: pick another, or free it in Settings \u203A "
              "Keyboard \u203A Keyboard Shortcuts.");
    EXPECT_NE(find<QPushButton>(quick_open, "spotlight"), nullptr);
    EXPECT_EQ(find<QWidget>(quick_open, "done"), nullptr);
    QWidget* shots = find<QWidget>(w->content(), "screenshots");
    ASSERT_NE(find<QLabel>(shots, "shots-held"), nullptr);
    EXPECT_EQ(find<QLabel>(shots, "shots-held")->text(),
              "The desktop still has Shift+Super+4 for its own screenshots: turn those off in Settings \u203A "
              "Keyboard \u203A Keyboard Shortcuts \u203A Screenshots.");
    EXPECT_NE(find<QPushButton>(shots, "held"), nullptr);

    held = false;  // freed in the desktop's settings: the next look shows the rows ready
    ASSERT_TRUE(wait_for([&] {
        QWidget* row = find<QWidget>(w->content(), "quick-open");
        return row && find<QWidget>(row, "done") != nullptr;
    }));
    EXPECT_EQ(find<QLabel>(w->content(), "quick-open-held"), nullptr);
    EXPECT_EQ(find<QLabel>(w->content(), "shots-held"), nullptr);
    EXPECT_NE(find<QWidget>(find<QWidget>(w->content(), "screenshots"), "done"), nullptr);
}

// The button to the desktop's shortcut settings says so when they don't start.
TEST_F(OnboardingWindow, AShortcutSettingsProgramThatDoesNotStartIsTold) {
    settings::update([](settings::Settings& s) { s.shots.area = "shift-cmd-4"; });
    system().keys_held = [](const settings::Settings&) { return StepInput::KeysHeld{false, {"Shift+Super+4"}}; };
    std::vector<std::string> told;
    const auto saved_notice = startup::hooks().notice;
    startup::hooks().notice = [&](const std::string& title, const std::string& detail) {
        told.push_back(title + " | " + detail);
    };
    const struct {
        std::string program;
        std::vector<std::string> told;
    } cases[] = {
        {"true", {}},
        {"/nonexistent/keyboard-settings", {"Couldn't Open It | The desktop's keyboard settings didn't start."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program);
        told.clear();
        system().shortcut_settings = [program = c.program] {
            return std::optional<std::vector<std::string>>({program, "keyboard"});
        };
        Window* w = open_guide();
        click(w, "dot3");
        ASSERT_TRUE(wait_for([&] { return find<QPushButton>(w->content(), "held") != nullptr; }));
        find<QPushButton>(w->content(), "held")->click();
        EXPECT_EQ(told, c.told);
        w->close();
        ASSERT_TRUE(wait_for([] { return open_window() == nullptr; }));
    }
    startup::hooks().notice = saved_notice;
}

TEST_F(OnboardingWindow, LoginRowRegistersTheAutostartEntry) {
    // The real login item, in the test's own config folder.
    system().login_on = saved_.login_on;
    system().set_login = saved_.set_login;
    const QString entry = qEnvironmentVariable("XDG_CONFIG_HOME") + "/autostart/org.tolvane.Tolvane.desktop";
    QFile::remove(entry);
    Window* w = open_guide();
    click(w, "dot4");
    auto switch_on = [&] { return find<QWidget>(w->content(), "switch")->property("on").toBool(); };
    ASSERT_TRUE(wait_for([&] { return find<QWidget>(w->content(), "switch") != nullptr; }));
    EXPECT_FALSE(switch_on());

    click(w->content(), "login");
    EXPECT_TRUE(QFile::exists(entry));
    ASSERT_TRUE(wait_for(switch_on));

    click(w->content(), "login");
    EXPECT_FALSE(QFile::exists(entry));
    ASSERT_TRUE(wait_for([&] { return !switch_on(); }));
}

TEST_F(OnboardingWindow, WelcomeAndFinishingShowTheirFixedContent) {
    Window* w = open_guide();
    EXPECT_EQ(w->content()->findChildren<QWidget*>("feature").size(), 6);
    EXPECT_EQ(find<QLabel>(w->content(), "version")->text(), QString(TOLVANE_VERSION));
    click(w, "dot4");
    const auto examples = w->content()->findChildren<QWidget*>("example");
    ASSERT_EQ(examples.size(), 6);
    QStringList caps;
    for (auto* cap : examples[4]->findChildren<QLabel*>("cap"))
        caps << cap->text();
    EXPECT_EQ(caps, (QStringList{"Shift", "Super", "4"}));
    EXPECT_EQ(examples[1]->findChildren<QLabel*>("cap").size(), 0);
    EXPECT_EQ(examples[1]->findChild<QLabel*>("typed")->text(), "100 usd in eur");
}

// In the window a 1600 x 1000 screen at twice the scale leaves (800 x 500
// less the frame), and in a narrower one (a smaller screen or a larger
// scale), every step shows whole: the cards narrow and wrap their texts and
// choices, no text is cut by the widget holding it, nothing is wider than
// the window, so nothing scrolls sideways, and a step taller than its area
// scrolls down to its end.
TEST_F(OnboardingWindow, StepsFitASmallWindowWholeAndScroll) {
    Window* w = open_guide();
    w->show();
    for (const QSize size : {QSize(790, 460), QSize(600, 460), QSize(420, 460)}) {
        SCOPED_TRACE(::testing::Message() << size.width() << "x" << size.height());
        w->resize(size);
        for (int step = 0; step < 5; ++step) {
            SCOPED_TRACE(step);
            click(w, qPrintable(QStringLiteral("dot%1").arg(step)));
            ASSERT_TRUE(wait_for([&] { return w->content()->objectName() == QStringLiteral("step%1").arg(step); }));
            QCoreApplication::processEvents();
            auto* scroll = w->findChild<QScrollArea*>("step-scroll");
            ASSERT_NE(scroll, nullptr);
            QWidget* content = w->content();
            ASSERT_EQ(scroll->widget(), content);
            EXPECT_LE(content->width(), scroll->viewport()->width()) << "wider than the window";
            EXPECT_EQ(scroll->horizontalScrollBar()->maximum(), 0) << "scrolls sideways";
            for (QWidget* child : content->findChildren<QWidget*>()) {
                if (!child->isVisibleTo(content))
                    continue;
                const QRect r(child->mapTo(content, QPoint(0, 0)), child->size());
                EXPECT_LE(r.right(), content->width() - 1)
                    << child->objectName().toStdString() << " reaches out at the right";
            }
            for (QWidget* card : content->findChildren<QWidget*>("card")) {
                const QRect r(card->mapTo(content, QPoint(0, 0)), card->size());
                EXPECT_TRUE(content->rect().contains(r)) << "a card reaches out of the step";
            }
            for (QLabel* label : content->findChildren<QLabel*>()) {
                if (!label->isVisibleTo(content) || label->text().isEmpty())
                    continue;
                SCOPED_TRACE(label->text().toStdString());
                // The rows round their text widths to a pixel or two.
                for (QWidget* holder = label->parentWidget(); holder != content; holder = holder->parentWidget()) {
                    const QRect in(label->mapTo(holder, QPoint(0, 0)), label->size());
                    EXPECT_TRUE(holder->rect().adjusted(-3, -3, 3, 3).contains(in))
                        << "cut by " << holder->objectName().toStdString() << ": " << in.x() << "," << in.y() << " "
                        << in.width() << "x" << in.height() << " in " << holder->width() << "x" << holder->height();
                }
            }
            // What doesn't fit scrolls, down to the step's end.
            const int hidden = content->height() - scroll->viewport()->height();
            EXPECT_EQ(scroll->verticalScrollBar()->maximum(), std::max(0, hidden));
        }
    }
    click(w, "dot0");
    ASSERT_TRUE(wait_for([&] { return w->content()->objectName() == "step0"; }));
    EXPECT_EQ(w->content()->findChildren<QWidget*>("feature").size(), 6) << "every feature at any width";
}

// In a window too small for a step, the keys scroll the step area while the
// focus stays on the footer's buttons: the rows below the fold can be read
// without a mouse.
TEST_F(OnboardingWindow, KeysScrollAStepTallerThanTheWindow) {
    Window* w = open_guide();
    w->show();
    press_in(w, Qt::Key_Return);  // to the permissions, whose footnote ends the step
    ASSERT_TRUE(wait_for([&] { return w->content()->objectName() == "step1"; }));
    w->resize(790, 400);
    QCoreApplication::processEvents();
    auto* scroll = w->findChild<QScrollArea*>("step-scroll");
    ASSERT_NE(scroll, nullptr);
    QScrollBar* bar = scroll->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0) << "the step fits: nothing to scroll";
    auto* footnote = w->content()->findChild<QLabel*>("footnote");
    ASSERT_NE(footnote, nullptr);
    const auto footnote_shown = [&] {
        const QRect r(footnote->mapTo(scroll->viewport(), QPoint(0, 0)), footnote->size());
        return scroll->viewport()->rect().contains(r);
    };
    ASSERT_FALSE(footnote_shown());
    const QString focus = focused();
    const struct {
        Qt::Key key;
        bool down;
        bool whole;  // to the end (or the top) in one press
    } cases[] = {
        {Qt::Key_End, true, true},
        {Qt::Key_Home, false, true},
        {Qt::Key_PageDown, true, false},
        {Qt::Key_PageUp, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QTest::toString(QKeySequence(c.key)));
        bar->setValue(c.down ? 0 : bar->maximum());  // room to move
        const int from = bar->value();
        press_in(w, c.key);
        if (c.down) {
            EXPECT_GT(bar->value(), from);
        } else {
            EXPECT_LT(bar->value(), from);
        }
        if (c.whole) {
            EXPECT_EQ(bar->value(), c.down ? bar->maximum() : 0);
        }
        if (c.key == Qt::Key_End) {
            EXPECT_TRUE(footnote_shown()) << "the step's last line stays out of sight";
        }
        EXPECT_EQ(focused(), focus) << "scrolling took the focus";
        EXPECT_EQ(w->content()->objectName(), "step1") << "a scrolling key changed the step";
    }
}

// The real look for the notification switch: the desktop named by
// XDG_CURRENT_DESKTOP and its settings tool (stand-ins on PATH here).
TEST_F(OnboardingWindow, NotificationSwitchDependsOnTheDesktopAndItsTool) {
    testing_support::EnvGuard env;
    const struct {
        const char* name;
        const char* desktop;
        const char* program;
        int status;
        bool expected;
    } cases[] = {
        {"GNOME with banners to switch", "ubuntu:GNOME", "gsettings", 0, true},
        {"GNOME without the schema", "GNOME", "gsettings", 1, false},
        {"GNOME without gsettings", "GNOME", nullptr, 0, false},
        {"Xfce with xfconf", "XFCE", "xfconf-query", 0, true},
        {"a desktop without a switch", "KDE", "gsettings", 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::TempDir bin;
        if (c.program) {
            const std::string path = bin.write(c.program, "#!/bin/sh\nexit " + std::to_string(c.status) + "\n");
            ::chmod(path.c_str(), 0755);
        }
        env.set("PATH", bin.path());
        env.set("XDG_CURRENT_DESKTOP", c.desktop);
        EXPECT_EQ(saved_.do_not_disturb(), c.expected);
        env.restore();
    }
}

}  // namespace
}  // namespace onboarding
