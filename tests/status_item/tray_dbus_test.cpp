// The tray menu as a desktop's tray reads it: over D-Bus, through a stand-in
// StatusNotifierWatcher on a private session bus (the test runs under
// dbus-run-session). Fixed rows with their images, live rows and the title
// follow a fake clock through the tick loop, and a timer's ring reaches a
// private sound server.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QProcess>
#include <QStringList>
#include <cstdio>
#include <vector>

#include "macos/sound.h"
#include "native/tl_status.h"
#include "status_item/install.h"
#include "status_item/status_item.h"
#include "style/symbols.h"
#include "support/sound_server.h"
#include "support/wait_for.h"

namespace {

using namespace status_item;
using testing_support::SoundServer;
using testing_support::wait_for;

constexpr int64_t k17h = 1'700'000'000 - 1'700'000'000 % 86400 + 17 * 3600;

class Tray : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("TZ", "UTC", 1);
        ::setenv("LC_ALL", "en_GB.UTF-8", 1);
        watcher_.start("/usr/bin/python3", {SNI_WATCHER, "watch"});
        ASSERT_TRUE(wait_for([&] { return read_watcher().contains("ready"); }, 20000))
            << "the stand-in watcher didn't start";
    }
    void TearDown() override {
        watcher_.kill();
        watcher_.waitForFinished(5000);
    }
    QString read_watcher() {
        watcher_out_ += QString::fromUtf8(watcher_.readAllStandardOutput());
        return watcher_out_;
    }
    // The registered item's title and menu rows, read by another process.
    QStringList dump(bool icons = false) {
        const QStringList item = read_watcher().section("item ", 1).section('\n', 0, 0).split(' ');
        QProcess reader;
        QStringList args{SNI_WATCHER, "dump", item.value(0), item.value(1)};
        if (icons)
            args << "icons";
        reader.start("/usr/bin/python3", args);
        // The tray answers from this thread's event loop: wait by spinning it.
        EXPECT_TRUE(wait_for([&] { return reader.state() == QProcess::NotRunning; }, 20000));
        const QString err = QString::fromUtf8(reader.readAllStandardError());
        EXPECT_TRUE(err.isEmpty()) << err.toStdString();
        return QString::fromUtf8(reader.readAllStandardOutput()).trimmed().split('\n');
    }

    QProcess watcher_;
    QString watcher_out_;
};

TEST_F(Tray, MenuAndTitleFollowTheTickLoop) {
    SoundServer sound;
    const bool hearing = sound.start();
    int64_t now_ms = k17h * 1000;
    std::vector<Timer> timers;
    std::vector<int> waits;
    sources().now_ms = [&] { return now_ms; };
    sources().timers = [&] { return timers; };
    sources().take_due = [&](int64_t now) {
        std::vector<Timer> fired, kept;
        for (const auto& t : timers)
            (t.due > now ? kept : fired).push_back(t);
        timers = kept;
        return fired;
    };
    install();
    actions().schedule_turn = [&](int ms) { waits.push_back(ms); };
    ASSERT_TRUE(wait_for([&] { return read_watcher().contains("item "); }, 20000)) << "no item registered";
    EXPECT_TRUE(wait_for([] { return tl_status_item_shown() != 0; })) << "a desktop with a tray shows the icon";

    QStringList fixed = dump();
    ASSERT_FALSE(fixed.isEmpty());
    EXPECT_EQ(fixed.takeFirst(), "title: Tolvane");
    const char* home = ::getenv("HOME");
    const QString home_name = QString::fromUtf8(home).section('/', -1);
    const QStringList expected_fixed = {"New Tolvane Window",
                                        "Quick Open…",
                                        "Search This Computer…",
                                        "Disk Usage",
                                        "-",
                                        "Capture Area",
                                        "Capture Window",
                                        "Capture Screen",
                                        "Capture Text",
                                        "Scan QR Code",
                                        "Pick Color",
                                        "Record Screen",
                                        "Record Area",
                                        "Screenshot History…",
                                        "-",
                                        "Applications",
                                        "Desktop",
                                        "Documents",
                                        "Downloads",
                                        home_name,
                                        "-",
                                        "Settings…",
                                        "Welcome to Tolvane…",
                                        "About Tolvane",
                                        "Check for Updates…",
                                        "Open at Login",
                                        "-",
                                        "Quit Tolvane"};
    EXPECT_EQ(fixed, expected_fixed);

    // Rows whose symbol the symbol table draws carry it as their image; the
    // others have none.
    QStringList with_icons;
    int drawn = 0;
    for (const Row& row : fixed_rows(home)) {
        if (!row.title) {
            with_icons << "-";
            continue;
        }
        const bool image = row.symbol && style::symbol_file(*row.symbol);
        drawn += image;
        with_icons << QString::fromStdString(*row.title) + (image ? " +icon" : "");
    }
    EXPECT_GT(drawn, 10) << "the symbol table lacks the menu's symbols";
    QStringList shown = dump(true);
    shown.removeFirst();
    EXPECT_EQ(shown.join('\n').toStdString(), with_icons.join('\n').toStdString());

    // A five-minute timer starts: a live row above the fixed ones, and the clock.
    timers = {Timer{"Tea", 1, 300, k17h + 300, 0, false, 0}};
    refresh();
    QStringList live = dump();
    EXPECT_EQ(live.value(0), "title: Tolvane 5:00");
    EXPECT_EQ(live.mid(1, 2), (QStringList{"Cancel “Tea” Timer (Ends 17:05)", "-"}));
    EXPECT_EQ(live.mid(3), expected_fixed);

    // One tick later only the title moves.
    ASSERT_EQ(waits.size(), 1u);
    now_ms += waits.back();
    turn();
    EXPECT_EQ(dump().value(0), "title: Tolvane 4:59");

    // At its due second the timer rings and its row goes.
    now_ms = (k17h + 300) * 1000;
    sound.restart_clock();
    turn();
    QStringList after = dump();
    EXPECT_EQ(after.value(0), "title: Tolvane");
    EXPECT_EQ(after.mid(1), expected_fixed);
    EXPECT_FALSE(ticking());

    // The ring is the sound theme's "complete" three times, 1.5 s apart (a
    // timer never fires early, so the third can't come before 3 s).
    if (hearing) {
        EXPECT_TRUE(wait_for([&] { return sound.streams().size() >= 3; })) << "the ring wasn't heard";
        EXPECT_FALSE(wait_for([&] { return sound.streams().size() > 3; }, 2000));
        ASSERT_EQ(sound.streams().size(), 3u);
        EXPECT_GE(sound.streams()[2], 2990);  // milliseconds rounded

        // A name the theme map doesn't know plays nothing; the next one does.
        macos::play_sound("Basso", 2);
        macos::play_sound("Purr", 1);
        EXPECT_TRUE(wait_for([&] { return sound.streams().size() >= 4; }));
        EXPECT_FALSE(wait_for([&] { return sound.streams().size() > 4; }, 2000));
    } else {
        std::fprintf(stderr, "no PulseAudio: the ring's sound is left unchecked\n");
    }
    sources() = {};
    actions() = {};
}

}  // namespace
