// The real program on a private X server (with openbox) and a private session
// bus, with take_finder_windows on: other applications' FileManager1 requests
// sent with dbus-send open its windows. ShowItems opens the item's folder
// with the item selected (Get Info from the keyboard names it), ShowFolders
// opens a folder, ShowItemProperties opens Get Info. ShowItems with many
// files of one folder opens one window with all of them selected, and a path
// longer than PATH_MAX opens nothing. With the setting off the name stays
// free.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <filesystem>
#include <string>

#include "main/urls.h"
#include "support/wait_for.h"
#include "support/x_program.h"

namespace {

using testing_support::active_title;
using testing_support::wait_for;

class X11Takeover : public testing_support::XProgramTest {
protected:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            GTEST_SKIP() << "needs a private session bus (dbus-run-session)";
        set_up_x(true, {"xdotool", "dbus-send", "xprop"});
    }

    static bool window_named(const std::string& title) {
        return !testing_support::visible_window(QString::fromStdString(title)).isEmpty();
    }

    void start(bool take_over, const std::string& folder) {
        dir_.write("data/settings.json", std::string("{\"onboarded\": true, \"take_finder_windows\": ") +
                                             (take_over ? "true" : "false") + "}\n");
        app_.setProcessChannelMode(QProcess::ForwardedChannels);
        ASSERT_NO_FATAL_FAILURE(XProgramTest::start({QString::fromStdString(folder)}));
        const std::string name = std::filesystem::path(folder).filename();
        ASSERT_TRUE(wait_for([&] { return window_named(name); }, 60000)) << "no window " << name;
    }

    bool name_owned() {
        return run_tool("dbus-send",
                        {"--session", "--print-reply", "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                         "org.freedesktop.DBus.NameHasOwner", "string:org.freedesktop.FileManager1"})
            .contains("boolean true");
    }

    // Sends a FileManager1 request as other applications do.
    bool send(const char* method, const std::vector<std::string>& paths) {
        QString list = "array:string:";
        for (size_t i = 0; i < paths.size(); ++i)
            list += (i ? "," : "") + QString::fromStdString(startup::file_url(paths[i]));
        QProcess tool;
        tool.setProcessEnvironment(env_);
        tool.start("dbus-send", {"--session", "--print-reply", "--dest=org.freedesktop.FileManager1",
                                 "/org/freedesktop/FileManager1", QString("org.freedesktop.FileManager1.") + method,
                                 list, "string:"});
        tool.waitForFinished(30000);
        return tool.exitCode() == 0;
    }

    static void keys(const QStringList& presses) { testing_support::press_keys(presses); }

    // The mapped windows titled exactly `title`.
    static int windows_named(const std::string& title) {
        const QString ids = testing_support::xdotool(
            {"search", "--onlyvisible", "--name", "^" + QString::fromStdString(title) + "$"});
        return ids.isEmpty() ? 0 : static_cast<int>(ids.count('\n')) + 1;
    }
};

TEST_F(X11Takeover, ShowItemsSelectsTheItemInItsFolder) {
    const std::string home = dir_.mkdir("start-here");
    const std::string folder = dir_.mkdir("reports");
    for (const char* name : {"april.txt", "june.txt", "may.txt"})
        dir_.write(std::string("reports/") + name, name);
    start(true, home);
    ASSERT_TRUE(wait_for([&] { return name_owned(); }, 60000)) << "the application didn't take the name";

    ASSERT_TRUE(send("ShowItems", {folder + "/june.txt"}));
    ASSERT_TRUE(wait_for([&] { return active_title() == "reports"; }, 60000))
        << "no active window on the item's folder: " << active_title();
    // The selection is june.txt: Get Info from the keyboard names it (the
    // listing runs in the background, so ask until the window shows).
    EXPECT_TRUE(wait_for(
        [&] {
            keys({"ctrl+i"});
            return wait_for([&] { return window_named("june.txt Info"); }, 3000);
        },
        60000))
        << "the item wasn't selected";
    EXPECT_FALSE(window_named("april.txt Info"));
    EXPECT_EQ(app_.state(), QProcess::Running);
}

TEST_F(X11Takeover, ShowItemsWithManyFilesOfOneFolderOpensOneWindow) {
    const std::string home = dir_.mkdir("start-here");
    const std::string folder = dir_.mkdir("ledger");
    std::vector<std::string> files;
    for (int i = 0; i < 30; ++i)
        files.push_back(dir_.write("ledger/entry-" + std::to_string(i) + ".txt", "x"));
    dir_.write("ledger/not-asked.txt", "x");
    start(true, home);
    ASSERT_TRUE(wait_for([&] { return name_owned(); }, 60000)) << "the application didn't take the name";

    ASSERT_TRUE(send("ShowItems", files));
    ASSERT_TRUE(wait_for([&] { return active_title() == "ledger"; }, 60000))
        << "no active window on the folder: " << active_title();
    // Get Info on the selection: one window for all thirty once it is shown.
    EXPECT_TRUE(wait_for(
        [&] {
            keys({"ctrl+i"});
            return wait_for([&] { return window_named("30 items Info"); }, 3000);
        },
        60000))
        << "the thirty items weren't selected";
    EXPECT_EQ(windows_named("ledger"), 1) << "one window for the folder";

    // A path longer than PATH_MAX is refused at once (requests are served in
    // order, so the next one's window shows it was passed over).
    std::string deep = folder;
    for (int i = 0; i < 3000; ++i)
        deep += "/y";
    ASSERT_TRUE(send("ShowFolders", {deep}));
    ASSERT_TRUE(send("ShowFolders", {home}));
    EXPECT_TRUE(wait_for([&] { return windows_named("start-here") == 2; }, 60000));
    EXPECT_EQ(windows_named("y"), 0) << "a window opened on the long path";
    EXPECT_EQ(windows_named("ledger"), 1);
    EXPECT_EQ(app_.state(), QProcess::Running);
}

TEST_F(X11Takeover, ShowFoldersAndShowItemProperties) {
    const std::string home = dir_.mkdir("start-here");
    const std::string photos = dir_.mkdir("photos");
    const std::string note = dir_.write("notes.txt", "text");
    start(true, home);
    ASSERT_TRUE(wait_for([&] { return name_owned(); }, 60000));

    ASSERT_TRUE(send("ShowFolders", {photos}));
    EXPECT_TRUE(wait_for([&] { return window_named("photos"); }, 60000)) << "ShowFolders opened no window";

    ASSERT_TRUE(send("ShowItemProperties", {note}));
    EXPECT_TRUE(wait_for([&] { return window_named("notes.txt Info"); }, 60000)) << "no Get Info window";

    // Requests for other machines' files do nothing and don't disturb the application.
    QProcess tool;
    tool.setProcessEnvironment(env_);
    tool.start("dbus-send", {"--session", "--print-reply", "--dest=org.freedesktop.FileManager1",
                             "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1.ShowFolders",
                             "array:string:file://elsewhere/etc,sftp://host/x", "string:"});
    tool.waitForFinished(30000);
    EXPECT_EQ(tool.exitCode(), 0);
    EXPECT_EQ(app_.state(), QProcess::Running);
}

TEST_F(X11Takeover, SettingOffLeavesTheNameFree) {
    const std::string home = dir_.mkdir("start-here");
    start(false, home);
    // The window is up, so start-up has passed the takeover step.
    EXPECT_FALSE(name_owned());
}

}  // namespace
